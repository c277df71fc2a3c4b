#pragma once

// Property lists as QVariant values, encoded and decoded by libplist.
//
// Kinds: a dictionary is a QVariantMap, an array a QVariantList, text a QString, data a
// QByteArray, a date a QDateTime (UTC), a boolean bool; integers are qint64 and reals double, and
// the two are never mixed up in either direction (a real 3.0 stays a double).
//
// Limits of the format as libplist 2.2 keeps it: integers must fit 64 signed bits (a larger
// unsigned value is refused, not wrapped); dates must lie within 32-bit seconds of 2001-01-01
// (1933 to 2069), to the millisecond in binary and to the second in XML. UIDs (keyed archives)
// are refused when decoding. Binary is read by a reader of our own that checks the file as it reads
// it, or, where the list holds kinds ours leaves to it (dates, sets, UIDs), checked whole and read
// by libplist; XML is read by a strict reader of our own. Any thread.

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

// Encodes value (QStringList counts as an array, QVariantHash as a dictionary, the smaller integer
// types and float as integers and reals). A value of a kind a property list cannot hold, anywhere
// inside, gives an empty QByteArray and a warning; error (when given) receives why.
QByteArray encode(const QVariant& value, Format format = Format::Binary, QString* error = nullptr);

// Decodes binary or XML bytes, whichever they are. Truncated or malformed bytes give an error,
// never a partial value.
DecodeResult decode(const QByteArray& bytes);
// The same for a value read from a file attribute (a few KB, written by any program): its objects
// may expand to no more than 64 times its own size, so a crafted value costs what its size does.
DecodeResult decodeAttributeValue(const QByteArray& bytes);

// Convenience for files: read and decode; encode and write atomically (temporary file, rename).
DecodeResult readFile(const QString& path);
bool writeFile(const QString& path, const QVariant& value, Format format = Format::Xml, QString* error = nullptr);

} // namespace PropertyList
