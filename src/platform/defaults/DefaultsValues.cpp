/*
 * Reads a stored value as the type a caller asks for, with a fallback of false, 0 or empty instead
 * of an error. The scalar converters look at the value's actual type, keep Bool apart from the
 * integers and trim text before parsing it as a number; canonical brings a value into the form it
 * has after being stored.
 */
#include "platform/defaults/DefaultsValues.h"

#include "platform/plist/PropertyList.h"

#include <cmath>
#include <limits>

namespace DefaultsValues {

namespace {

bool isNumber(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return true;
    default:
        return false;
    }
}

bool isReal(const QVariant& value)
{
    return value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float;
}

qint64 clampToInteger(double real)
{
    if (std::isnan(real))
        return 0;
    // The bound is 2 to the 63rd, one above the largest qint64, which a double cannot hold
    // exactly; casting a double outside the range is undefined, so both ends are cut off first.
    if (real >= 9.2233720368547758e18)
        return std::numeric_limits<qint64>::max();
    if (real <= -9.2233720368547758e18)
        return std::numeric_limits<qint64>::min();
    return qint64(real);
}

} // namespace

bool toBool(const QVariant& value)
{
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    if (isNumber(value))
        return value.toLongLong() != 0;
    if (isReal(value))
        return value.toDouble() != 0.0;
    if (value.typeId() != QMetaType::QString)
        return false;
    const QString text = value.toString().trimmed();
    if (text.compare(u"yes", Qt::CaseInsensitive) == 0 || text.compare(u"true", Qt::CaseInsensitive) == 0)
        return true;
    return text.toLongLong() != 0;
}

qint64 toInteger(const QVariant& value)
{
    if (value.typeId() == QMetaType::Bool)
        return value.toBool() ? 1 : 0;
    if (isNumber(value))
        return value.toLongLong();
    if (isReal(value))
        return clampToInteger(value.toDouble());
    if (value.typeId() != QMetaType::QString)
        return 0;
    // Whole numbers are parsed as such, since a double loses digits beyond 2 to the 53rd; other
    // text goes through a double, so "3.7" gives 3 and "abc" gives 0.
    bool ok = false;
    const qint64 number = value.toString().trimmed().toLongLong(&ok);
    return ok ? number : clampToInteger(value.toString().trimmed().toDouble());
}

double toDouble(const QVariant& value)
{
    if (value.typeId() == QMetaType::Bool)
        return value.toBool() ? 1.0 : 0.0;
    if (isNumber(value) || isReal(value))
        return value.toDouble();
    if (value.typeId() == QMetaType::QString)
        return value.toString().trimmed().toDouble();
    return 0.0;
}

QString toString(const QVariant& value)
{
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

QStringList toStringArray(const QVariant& value)
{
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList();
    if (value.typeId() != QMetaType::QVariantList)
        return {};
    QStringList strings;
    for (const QVariant& item : value.toList()) {
        // One item of another type voids the whole list, so callers never get a partial one.
        if (item.typeId() != QMetaType::QString)
            return {};
        strings.append(item.toString());
    }
    return strings;
}

QVariantList toArray(const QVariant& value)
{
    if (value.typeId() == QMetaType::QVariantList || value.typeId() == QMetaType::QStringList)
        return value.toList();
    return {};
}

QVariantMap toDictionary(const QVariant& value)
{
    return value.typeId() == QMetaType::QVariantMap ? value.toMap() : QVariantMap();
}

QVariant canonical(const QVariant& value)
{
    // The round trip gives a value set in memory the same types as one read from the file: a
    // QStringList returns as a QVariantList, which toStringArray accepts too.
    const QByteArray bytes = PropertyList::encode(value, PropertyList::Format::Binary);
    if (bytes.isEmpty())
        return {};
    return PropertyList::decode(bytes).value;
}

} // namespace DefaultsValues
