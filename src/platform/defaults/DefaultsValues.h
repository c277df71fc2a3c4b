#pragma once

// How a stored default reads as each type: the lenient conversions a defaults store is expected
// to make (a number reads as a bool, "YES" as true, a real as an integer). Private to the layer.

#include <QStringList>
#include <QVariant>
#include <QVariantMap>

namespace DefaultsValues {

bool toBool(const QVariant& value);
qint64 toInteger(const QVariant& value);
double toDouble(const QVariant& value);
QString toString(const QVariant& value);
QStringList toStringArray(const QVariant& value);
QVariantList toArray(const QVariant& value);
QVariantMap toDictionary(const QVariant& value);

// value as it reads back from a property list (integers qint64, arrays QVariantList, ...);
// invalid when a property list cannot hold it.
QVariant canonical(const QVariant& value);

} // namespace DefaultsValues
