#pragma once

// Fixture items for the query tests: a handful of files as the index would hold them, with the
// attribute values the tag store, the extractor and the type layer give them.

#include "platform/mdindex/query/MDQuery.h"

#include <QString>
#include <QStringList>

#include <map>
#include <set>

namespace MDQueryFixture {

// The evaluation's "now"; dates of the items are set relative to it.
constexpr double kNow = 1'800'000'000.0;

class Items {
public:
    explicit Items(MDAttributeRegistry& registry);

    // Names of the items the query matches, or {"<error: message>"} when it does not compile.
    std::set<QString> matching(const QString& query, double now = kNow) const;

    const std::map<QString, MDItemValues>& all() const { return _items; }

private:
    MDItemValues& item(const QString& name) { return _items[name]; }
    void text(const QString& item, const QString& attribute, const QString& value);
    void list(const QString& item, const QString& attribute, const QStringList& values);
    void value(const QString& item, const QString& attribute, MDValue value);

    MDAttributeRegistry& _registry;
    std::map<QString, MDItemValues> _items;
};

} // namespace MDQueryFixture
