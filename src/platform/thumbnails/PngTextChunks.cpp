/*
 * Adds text chunks to a finished PNG and reads them back by walking its bytes, without decoding
 * the image. The public functions first have isPng confirm the signature and room for a whole
 * header chunk, which is what makes their fixed offsets valid. Writing builds uncompressed chunks
 * and inserts them behind the header; reading steps from chunk to chunk up to the image data and
 * passes the text ones to textOfChunk. No state is kept between calls.
 */
#include "platform/thumbnails/PngTextChunks.h"

#include <QtEndian>

#include <zlib.h>

namespace {

constexpr int kSignatureLength = 8;
constexpr int kHeaderChunkLength = 4 + 4 + 13 + 4; // length, type, IHDR data, CRC
constexpr int kMaxKeyLength = 79;
const QByteArray kSignature("\x89PNG\r\n\x1a\n", kSignatureLength);

bool isValidKey(const QByteArray& key)
{
    return !key.isEmpty() && key.size() <= kMaxKeyLength && !key.contains('\0');
}

void appendBigEndian(QByteArray& out, quint32 value)
{
    char bytes[4];
    qToBigEndian(value, bytes);
    out.append(bytes, 4);
}

// The body starts with the type because the CRC covers type and data, while the length counts the
// data alone. A 10-byte key with a 20-byte value makes a body of 4 + 10 + 1 + 20 = 35 bytes and a
// length field of 31.
QByteArray textChunk(const QByteArray& key, const QByteArray& value)
{
    QByteArray body = "tEXt" + key;
    body.append('\0');
    body.append(value);
    QByteArray chunk;
    appendBigEndian(chunk, quint32(body.size() - 4));
    chunk.append(body);
    const uLong crc = crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(body.constData()),
                            uInt(body.size()));
    appendBigEndian(chunk, quint32(crc));
    return chunk;
}

bool isPng(const QByteArray& png)
{
    return png.size() >= kSignatureLength + kHeaderChunkLength && png.startsWith(kSignature)
        && png.mid(kSignatureLength + 4, 4) == "IHDR";
}

// The caller must ensure that four bytes exist at offset.
quint32 bigEndianAt(const QByteArray& data, qsizetype offset)
{
    return qFromBigEndian<quint32>(data.constData() + offset);
}

// zlib data inflated; empty when it is damaged or would exceed a sane text size.
QByteArray inflated(const QByteArray& data)
{
    constexpr qsizetype kMaxText = 1 << 20;
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK)
        return QByteArray();
    QByteArray out;
    char buffer[4096];
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    stream.avail_in = uInt(data.size());
    int status = Z_OK;
    // Truncated data ends the loop with an error status once inflate can make no progress. A text
    // still unfinished at 1 MiB leaves the status at Z_OK. Only Z_STREAM_END counts as success, so
    // neither returns a partial text.
    while (status == Z_OK && out.size() < kMaxText) {
        stream.next_out = reinterpret_cast<Bytef*>(buffer);
        stream.avail_out = sizeof buffer;
        status = inflate(&stream, Z_NO_FLUSH);
        out.append(buffer, qsizetype(sizeof buffer - stream.avail_out));
    }
    inflateEnd(&stream);
    return status == Z_STREAM_END ? out : QByteArray();
}

// One text chunk's value by its kind; nullopt-like empty key when it cannot be read.
QPair<QByteArray, QByteArray> textOfChunk(const QByteArray& type, const QByteArray& body)
{
    const qsizetype keyEnd = body.indexOf('\0');
    if (keyEnd <= 0)
        return {};
    const QByteArray key = body.left(keyEnd);
    if (type == "tEXt")
        return {key, body.mid(keyEnd + 1)};
    if (type == "zTXt") // key, NUL, method, zlib data
        return {key, inflated(body.mid(keyEnd + 2))};
    // iTXt: key, NUL, compressed flag, method, language, NUL, translated key, NUL, text
    const qsizetype languageEnd = body.indexOf('\0', keyEnd + 3);
    const qsizetype translatedEnd = languageEnd < 0 ? -1 : body.indexOf('\0', languageEnd + 1);
    // Both NULs must be found, and the compressed flag at keyEnd + 1 must exist before it is read
    // below.
    if (translatedEnd < 0 || keyEnd + 2 >= body.size())
        return {};
    const QByteArray text = body.mid(translatedEnd + 1);
    return {key, body.at(keyEnd + 1) ? inflated(text) : text};
}

} // namespace

QSize pngSize(const QByteArray& png)
{
    if (!isPng(png))
        return QSize();
    // Width follows the 8-byte signature, the 4-byte length and the 4-byte type, hence offset 16;
    // height is the next four bytes.
    return QSize(int(bigEndianAt(png, 16)), int(bigEndianAt(png, 20)));
}

QHash<QByteArray, QByteArray> readTextChunks(const QByteArray& png)
{
    QHash<QByteArray, QByteArray> texts;
    if (!isPng(png))
        return texts;
    qsizetype offset = kSignatureLength;
    // A chunk without data still takes 12 bytes: length, type and CRC.
    while (offset + 12 <= png.size()) {
        const qsizetype length = bigEndianAt(png, offset);
        const QByteArray type = png.mid(offset + 4, 4);
        // Subtracting from the size keeps a huge declared length out of the sum; the loop
        // condition ensures the right side is not negative.
        if (type == "IDAT" || length > png.size() - offset - 12)
            break;
        if (type == "tEXt" || type == "zTXt" || type == "iTXt") {
            const auto [key, value] = textOfChunk(type, png.mid(offset + 8, length));
            // A key that occurs twice keeps its last value.
            if (!key.isEmpty())
                texts.insert(key, value);
        }
        offset += 12 + length;
    }
    return texts;
}

QByteArray withTextChunks(const QByteArray& png, const QList<QPair<QByteArray, QByteArray>>& texts)
{
    // The header must stay the first chunk, and text placed here comes before the image data,
    // where readTextChunks looks.
    const int headerEnd = kSignatureLength + kHeaderChunkLength;
    if (!isPng(png))
        return QByteArray();
    QByteArray chunks;
    for (const auto& [key, value] : texts) {
        // One bad key rejects the whole call, so no PNG comes back with just some of its texts.
        if (!isValidKey(key))
            return QByteArray();
        chunks.append(textChunk(key, value));
    }
    QByteArray result = png;
    result.insert(headerEnd, chunks);
    return result;
}
