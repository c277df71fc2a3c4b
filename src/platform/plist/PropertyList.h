#pragma once

// Property lists as QVariant values, encoded and decoded by libplist.
//
// Kinds: a dictionary is a QVariantMap, an array a QVariantList, text a QString, data a
// QByteArray, a date a QDateTime (UTC), a boolean bool; integers are qint64 (or quint64 above
// INT64_MAX) and reals double, and the two are never mixed up in either direction.

#include <QByteArray>
#include <QString>
#include <QVariant>

namespace PropertyList {

enum class Format { Binary, Xml };

struct DecodeResult {
    QVariant value;   // invalid when decoding failed
    QString error;    // empty on success
    bool ok() const { return error.isEmpty(); }
};

// Encodes value; a QVariant of a kind a property list cannot hold (or that holds such a value
// anywhere inside) gives an empty QByteArray and a warning.
QByteArray encode(const QVariant& value, Format format = Format::Binary);

// Decodes binary or XML bytes, whichever they are. Truncated or malformed bytes give an error,
// never a partial value.
DecodeResult decode(const QByteArray& bytes);

// Convenience for files: read and decode; encode and write atomically (temporary file, rename).
DecodeResult readFile(const QString& path);
bool writeFile(const QString& path, const QVariant& value, Format format = Format::Xml, QString* error = nullptr);

} // namespace PropertyList
