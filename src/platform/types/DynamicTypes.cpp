/*
 * Turns a filename extension or MIME type into a "dyn." identifier and back. Both directions share
 * one base-32 alphabet and a tag letter, so decode() returns text only to the accessor whose
 * letter matches, and null otherwise.
 */
#include "platform/types/DynamicTypes.h"

#include "platform/strings/TextFromBytes.h"

#include <QByteArray>

namespace DynamicTypes {

namespace {

constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz234567";
constexpr QLatin1String kPrefix{"dyn."};
constexpr QChar kExtensionTag{u'e'};
constexpr QChar kMimeTypeTag{u'm'};

QString encode(QChar tag, const QString& text)
{
    // Lower-casing first gives "JPG" and "jpg" the same identifier.
    const QByteArray bytes = text.toLower().toUtf8();
    QString out = kPrefix + tag;
    out.reserve(out.size() + (bytes.size() * 8 + 4) / 5);
    quint32 buffer = 0;
    int bits = 0;
    for (char c : bytes) {
        buffer = (buffer << 8) | quint8(c);
        bits += 8;
        // At most 4 bits wait from the previous byte, so 12 is the peak; older bits left higher in
        // buffer are masked off. "txt" with tag "e" becomes "dyn.eor4hi".
        while (bits >= 5) {
            bits -= 5;
            out += QLatin1Char(kAlphabet[(buffer >> bits) & 31]);
        }
    }
    if (bits > 0)
        out += QLatin1Char(kAlphabet[(buffer << (5 - bits)) & 31]);
    return out;
}

int valueOf(QChar c)
{
    // The inverse of kAlphabet: letters are 0 to 25, digits 26 to 31. Capitals give -1, which
    // makes decode() reject the text.
    if (c >= u'a' && c <= u'z')
        return c.unicode() - u'a';
    if (c >= u'2' && c <= u'7')
        return c.unicode() - u'2' + 26;
    return -1;
}

QString decode(QChar tag, const QString& type)
{
    if (!isDynamic(type) || type.size() <= kPrefix.size() + 1 || type.at(kPrefix.size()) != tag)
        return QString();
    QByteArray bytes;
    quint32 buffer = 0;
    int bits = 0;
    for (qsizetype i = kPrefix.size() + 1; i < type.size(); ++i) {
        const int v = valueOf(type.at(i));
        if (v < 0)
            return QString();
        buffer = (buffer << 5) | quint32(v);
        bits += 5;
        if (bits >= 8) {
            bits -= 8;
            bytes += char((buffer >> bits) & 0xff);
        }
    }
    // Leftover bits must be the zero padding encode() writes, or the text was not made here.
    if (bits >= 5 || (buffer & ((1u << bits) - 1)) != 0)
        return QString();
    return TextFromBytes::fromUtf8(bytes);
}

} // namespace

bool isDynamic(const QString& type)
{
    return type.startsWith(kPrefix);
}

QString forExtension(const QString& extension)
{
    return extension.isEmpty() ? QString() : encode(kExtensionTag, extension);
}

QString forMimeType(const QString& mimeType)
{
    return mimeType.isEmpty() ? QString() : encode(kMimeTypeTag, mimeType);
}

QString extensionOf(const QString& type)
{
    return decode(kExtensionTag, type);
}

QString mimeTypeOf(const QString& type)
{
    return decode(kMimeTypeTag, type);
}

} // namespace DynamicTypes
