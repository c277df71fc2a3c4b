/*
 * Turns a file's bytes into text by trying one decoder after another until one accepts every byte.
 * ReadFileIntoString settles how many bytes count and passes them to decodeText, whose helpers
 * answer nullopt to hand over to the next decoder. A null string means failure all the way up,
 * which is how ReadFileIntoLines tells an unreadable file from an empty one.
 */
#include "foundation/TextFiles.h"

#include <QFile>
#include <QStringDecoder>

#include <optional>

namespace {

// An empty file is text all the same: only a failure may give the null string.
QString nonNull(QString text)
{
    return text.isNull() ? QStringLiteral("") : text;
}

std::optional<QString> decodeStrictly(QStringDecoder decoder, const QByteArray& bytes)
{
    // A codec that this Qt build does not offer by name gives an invalid decoder; the caller then
    // tries the next one.
    if (!decoder.isValid())
        return std::nullopt;
    // decode() does its work only on conversion to QString, so hasError() means something only
    // after this line.
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return nonNull(text);
}

std::optional<QString> decodeUtf8(const QByteArray& bytes)
{
    // Stateless makes an unfinished sequence at the end an error; otherwise it would be held back
    // for a further call.
    return decodeStrictly(QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless), bytes);
}

std::optional<QString> decodeAscii(const QByteArray& bytes)
{
    for (char c : bytes) {
        if (static_cast<unsigned char>(c) > 0x7F)
            return std::nullopt;
    }
    return nonNull(QString::fromLatin1(bytes));
}

// The number of bytes at the end of bytes that begin a UTF-8 sequence without finishing it.
qsizetype incompleteUtf8Tail(const QByteArray& bytes)
{
    const qsizetype size = bytes.size();
    // Three bytes back is enough: the longest unfinished sequence is a four-byte one lacking its
    // last byte.
    for (qsizetype back = 1; back <= 3 && back <= size; ++back) {
        const auto byte = static_cast<unsigned char>(bytes[size - back]);
        if ((byte & 0xC0) == 0x80)
            continue; // a continuation byte: look further back for the lead byte
        // The euro sign is E2 82 AC. Cut after 82, the loop passes 82 and finds E2 at back 2,
        // needing 3, so 2 is returned; uncut, back is 3 and the result 0.
        const qsizetype needed = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
        return needed > back ? back : 0;
    }
    return 0;
}

QString decodeText(const QByteArray& bytes, bool cutByLimit)
{
    if (auto text = decodeUtf8(bytes))
        return *text;
    if (cutByLimit) {
        const qsizetype tail = incompleteUtf8Tail(bytes);
        if (tail > 0) {
            if (auto text = decodeUtf8(bytes.left(bytes.size() - tail)))
                return *text;
        }
    }
    // This must follow the UTF-8 attempts, since it would accept most UTF-8 text too, as wrong
    // letters.
    if (auto text = decodeStrictly(QStringDecoder("windows-1250", QStringDecoder::Flag::Stateless), bytes))
        return *text;
    if (auto text = decodeAscii(bytes))
        return *text;
    return QString();
}

} // namespace

QString ReadFileIntoString(const QString& path, qint64 maxBytes)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    if (maxBytes < 1) {
        const QByteArray bytes = file.readAll();
        if (file.error() != QFileDevice::NoError)
            return QString();
        return decodeText(bytes, false);
    }
    QByteArray bytes = file.read(maxBytes);
    if (file.error() != QFileDevice::NoError)
        return QString();
    // Taken before the truncation below, which shortens bytes.
    const bool cutByLimit = bytes.size() == maxBytes;
    const qsizetype zero = bytes.indexOf('\0');
    if (zero >= 0)
        bytes.truncate(zero);
    // After a zero byte the text ends there and not at the limit, so an unfinished sequence before
    // it is not forgiven as a cut.
    return decodeText(bytes, cutByLimit && zero < 0);
}

QStringList ReadFileIntoLines(const QString& path, qint64 maxBytes)
{
    const QString text = ReadFileIntoString(path, maxBytes);
    if (text.isNull())
        return QStringList();
    return text.split(QLatin1Char('\n'));
}
