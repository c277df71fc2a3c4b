#pragma once

// Conversion between QVariant values and libplist's node trees. Private to the codec.

#include <QString>
#include <QVariant>

#include <functional>
#include <memory>

#include <plist/plist.h>

namespace PropertyList::detail {

struct NodeDeleter {
    void operator()(void* node) const;
};
using NodePtr = std::unique_ptr<void, NodeDeleter>;

enum class DatePrecision { Microseconds, WholeSeconds };

// A new tree for value, or null (and *error set) when value holds something a property list
// cannot; XML keeps dates to the second, so those are cut down (towards the past) beforehand.
NodePtr nodeFromVariant(const QVariant& value, DatePrecision precision, QString* error);

// Calls fn with each key and value of a dictionary node in order, until fn returns false; the
// result is false when fn stopped the walk.
bool forEachDictEntry(plist_t dict, const std::function<bool(const char* key, plist_t value)>& fn);

// The value of a tree; invalid (and *error set) for kinds this codec does not carry (UIDs).
QVariant variantFromNode(plist_t node, QString* error);

} // namespace PropertyList::detail
