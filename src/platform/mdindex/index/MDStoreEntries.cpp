/*
 * Writes a folder's entries end to end and walks them back in the same order: sized name,
 * fixed-width stamp, sized values. The blob holds no count or field tags, so append() and
 * Reader::next() must change together or stored rows are misread.
 */
#include "platform/mdindex/index/MDStoreEntries.h"

#include <QtEndian>

#include <cstring>

namespace {

// A name's and a value's size, then the five stamp fields; all little-endian.
constexpr qsizetype kSizeBytes = 4;
constexpr qsizetype kStampBytes = 5 * 8;

void appendNumber(QByteArray& blob, quint64 value)
{
    const quint64 le = qToLittleEndian(value);
    MDValueCodec::appendBytes(blob, &le, sizeof le);
}

// Appends a size, then what append adds to the blob, and sets the size to what it added.
template <typename Append>
void appendSized(QByteArray& blob, Append append)
{
    // Kept as an offset because append() grows the blob and may move its buffer. For a three-byte
    // name in an empty blob, the size becomes 7 - 0 - 4 = 3.
    const qsizetype at = blob.size();
    blob.resize(at + kSizeBytes);
    append();
    const quint32 le = qToLittleEndian(quint32(blob.size() - at - kSizeBytes));
    std::memcpy(blob.data() + at, &le, sizeof le);
}

} // namespace

namespace MDStoreEntries {

void append(QByteArray& blob, QStringView name, const MDFileStamp& stamp, MDValueCodec::Encoder& encoder,
            const MDItemValues& values)
{
    appendSized(blob, [&] { MDValueCodec::appendUtf8(blob, name); });
    for (const quint64 field : {quint64(stamp.size), quint64(stamp.mtime), quint64(stamp.ctime), stamp.device, stamp.inode})
        appendNumber(blob, field);
    appendSized(blob, [&] { encoder.encodeTo(blob, values); });
}

bool Reader::next(Entry& entry)
{
    const auto sized = [this](QByteArrayView& out) {
        if (_blob.size() - _at < kSizeBytes)
            return false;
        const qsizetype size = qFromLittleEndian<quint32>(_blob.data() + _at);
        // Subtracting avoids overflow from a huge stored size; with 10 bytes left, a size of 7 is
        // refused, as only 6 follow it.
        if (_blob.size() - _at - kSizeBytes < size)
            return false;
        out = _blob.sliced(_at + kSizeBytes, size);
        _at += kSizeBytes + size;
        return true;
    };
    // Only an end exactly between entries is clean; leftover bytes count as malformed.
    if (_at == _blob.size())
        return false;
    // One check covers all five fields read below.
    if (!sized(entry.name) || _blob.size() - _at < kStampBytes) {
        _malformed = true;
        return false;
    }
    quint64 fields[5];
    for (quint64& field : fields) {
        field = qFromLittleEndian<quint64>(_blob.data() + _at);
        _at += 8;
    }
    entry.stamp = {qint64(fields[0]), qint64(fields[1]), qint64(fields[2]), fields[3], fields[4]};
    if (!sized(entry.values)) {
        _malformed = true;
        return false;
    }
    return true;
}

} // namespace MDStoreEntries
