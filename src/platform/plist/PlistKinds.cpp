/*
 * Sorts QVariant values into property-list kinds by their exact type id, without converting them
 * or looking inside. A writer asks for the kind first, then calls integerOf() for an Integer or
 * unholdableValue() for a value it must refuse. Nothing is kept between calls.
 */
#include "platform/plist/PlistKinds.h"

#include <limits>

namespace PropertyList::detail {

PlistKind plistKindOf(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        return PlistKind::Boolean;
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::SChar:
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::UShort:
    case QMetaType::UChar:
        return PlistKind::Integer;
    case QMetaType::Double:
    case QMetaType::Float:
        return PlistKind::Real;
    case QMetaType::QString:
        return PlistKind::Text;
    case QMetaType::QByteArray:
        return PlistKind::Data;
    case QMetaType::QDateTime:
        return PlistKind::Date;
    case QMetaType::QVariantList:
        return PlistKind::Array;
    case QMetaType::QStringList:
        return PlistKind::TextArray;
    case QMetaType::QVariantMap:
        return PlistKind::Dictionary;
    case QMetaType::QVariantHash:
        return PlistKind::HashDictionary;
    default:
        return PlistKind::Other;
    }
}

std::optional<qint64> integerOf(const QVariant& value, QString* error)
{
    switch (value.typeId()) {
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::UShort:
    case QMetaType::UChar: {
        const quint64 unsignedValue = value.toULongLong();
        // 9223372036854775807 still passes; one more would turn negative as a qint64, so it is
        // refused.
        if (unsignedValue <= quint64(std::numeric_limits<qint64>::max()))
            return qint64(unsignedValue);
        // A message already there stays, so the first failure is the one reported.
        if (error && error->isEmpty())
            *error = QStringLiteral("integer above the 64-bit signed range");
        return std::nullopt;
    }
    // The signed types fit as they are. The kind is not checked here, so callers ask plistKindOf()
    // first.
    default:
        return value.toLongLong();
    }
}

QString unholdableValue(const QVariant& value)
{
    // An invalid QVariant has no type name: name() is null and the message says "invalid".
    const char* type = value.metaType().name();
    return QStringLiteral("a property list cannot hold a value of type %1").arg(QString::fromLatin1(type ? type : "invalid"));
}

} // namespace PropertyList::detail
