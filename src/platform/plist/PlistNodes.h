#pragma once

// Conversion between QVariant values and libplist's node trees. Private to the codec.

#include <QDateTime>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include <plist/plist.h>

namespace PropertyList::detail {

struct NodeDeleter {
    void operator()(void* node) const;
};
using NodePtr = std::unique_ptr<void, NodeDeleter>;

enum class DatePrecision { Microseconds, WholeSeconds };

// Text both writers refuse: a NUL, or an unpaired surrogate.
bool isWritableText(const QString& text);
QString unwritableText();

// A date as the file keeps it: whole seconds from 2001 (rounded towards the past) and the
// microseconds past them. Null (and *error set) for an invalid date or one outside 1933-2069.
struct DateParts {
    int32_t seconds = 0;
    int32_t microseconds = 0;
};
std::optional<DateParts> datePartsOf(const QDateTime& date, DatePrecision precision, QString* error);

// A new tree for value, or null (and *error set) when value holds something a property list
// cannot; XML keeps dates to the second, so those are cut down (towards the past) beforehand.
NodePtr nodeFromVariant(const QVariant& value, DatePrecision precision, QString* error);

// Calls fn with each key and value of a dictionary node in order, until fn returns false; the
// result is false when fn stopped the walk.
bool forEachDictEntry(plist_t dict, const std::function<bool(const char* key, plist_t value)>& fn);

// The value of a tree; invalid (and *error set) for kinds this codec does not carry (UIDs).
QVariant variantFromNode(plist_t node, QString* error);

} // namespace PropertyList::detail
