#pragma once

// Which property-list value a QVariant is written as: the one rule both writers (the binary one and
// libplist's trees) follow, so a value one of them takes the other takes too. Private to the codec.

#include <QString>
#include <QVariant>

#include <optional>

namespace PropertyList::detail {

enum class PlistKind {
    Boolean,
    Integer,            // any of Qt's signed or unsigned integer types; see integerOf
    Real,               // double or float
    Text,               // QString
    Data,               // QByteArray
    Date,               // QDateTime
    Array,              // QVariantList
    TextArray,          // QStringList, an array of texts
    Dictionary,         // QVariantMap
    HashDictionary,     // QVariantHash, a dictionary too
    Other,              // nothing a property list holds (a writer's own kinds of value are its to know)
};

PlistKind plistKindOf(const QVariant& value);

// An Integer's value as the file holds it (64 bits, signed); nothing (and *error set, if empty)
// for an unsigned value above that range.
std::optional<qint64> integerOf(const QVariant& value, QString* error);

// Why a value of kind Other cannot be written.
QString unholdableValue(const QVariant& value);

} // namespace PropertyList::detail
