#pragma once

// Checks a binary property list before libplist sees it. libplist 2.2 trusts the trailer's sizes
// and offsets more than it should, and it builds a separate node for every reference it follows:
// a few hundred bytes whose objects each name the next one twice expand to 2^depth nodes. So the
// frame (header, trailer, offset table) is checked, and then the object graph is walked once,
// each object's expanded size remembered, refusing cycles, nesting deeper than readers allow, an
// expansion far beyond the file's own size, and dates outside the range a reader can hold.
// Objects shared the way writers share equal strings and numbers stay legal. Private to the codec.

#include <QByteArray>
#include <QString>
#include <QtEndian>

#include <algorithm>
#include <cstdint>
#include <limits>

namespace PropertyList::detail {

// Object kinds by the high nibble of an object's marker byte.
enum BinaryKind : uchar {
    kSimple = 0x0, kInteger = 0x1, kReal = 0x2, kDate = 0x3, kData = 0x4, kAscii = 0x5,
    kUtf16 = 0x6, kUid = 0x8, kArray = 0xA, kSet = 0xC, kDict = 0xD,
};

// The sizes and places the file's last 32 bytes give.
struct BinaryTrailer {
    int offsetSize = 0;
    int refSize = 0;
    uint64_t objectCount = 0;
    uint64_t topObject = 0;
    uint64_t tableOffset = 0;
};

// A number of size bytes, big-endian. The widths a writer uses are read whole: every offset and
// reference of a list is read this way.
inline uint64_t readBigEndian(const uchar* bytes, int size)
{
    switch (size) {
    case 1:
        return bytes[0];
    case 2:
        return qFromBigEndian<quint16>(bytes);
    case 4:
        return qFromBigEndian<quint32>(bytes);
    case 8:
        return qFromBigEndian<quint64>(bytes);
    default: {
        uint64_t value = 0;
        for (int i = 0; i < size; ++i)
            value = (value << 8) | bytes[i];
        return value;
    }
    }
}

// The trailer as written, unchecked: bytes must hold at least the header and a trailer.
BinaryTrailer trailerOf(const QByteArray& bytes);

bool looksBinary(const QByteArray& bytes);

// Empty when the list is sound, else what is wrong with it; limit bounds its expansion (see
// expansionLimit).
QString checkBinaryFrame(const QByteArray& bytes, quint64 limit);
// The same within the expansion any list is allowed.
QString checkBinaryFrame(const QByteArray& bytes);
// The first part of that check: the header, the trailer and every entry of the offset table, not
// the objects. Empty when they are sound; trailer then holds what the file's trailer says.
QString checkBinaryOffsets(const QByteArray& bytes, BinaryTrailer& trailer);

// The cost of each node in the units of expansionLimit, and costs added without wrapping.
inline constexpr quint64 kExpansionNodeCost = 16;
inline quint64 saturatingAdd(quint64 a, quint64 b)
{
    return a > std::numeric_limits<quint64>::max() - b ? std::numeric_limits<quint64>::max() : a + b;
}

// The objects of a list whose offset table was checked (checkBinaryOffsets): where each lies, and
// the checks of lengths and ranges that every walk of its objects makes alike.
class BinaryFrame {
public:
    BinaryFrame(const uchar* data, const BinaryTrailer& trailer) : _data(data), _trailer(trailer) {}

    uint64_t offsetOf(uint64_t object) const
    {
        return readBigEndian(_data + _trailer.tableOffset + object * uint64_t(_trailer.offsetSize), _trailer.offsetSize);
    }

    // Whether count units of unit bytes from pos lie within the object data.
    bool fits(uint64_t pos, uint64_t count, uint64_t unit) const
    {
        const uint64_t room = _trailer.tableOffset - std::min(pos, _trailer.tableOffset);
        return count <= room / unit;
    }

    // The count after the marker at pos (its low nibble, or for 0xF the integer object that
    // follows), with pos moved to the contents.
    bool readLength(uint64_t& pos, uint64_t& length) const
    {
        const uchar info = _data[pos] & 0xF;
        ++pos;
        if (info != 0xF) {
            length = info;
            return true;
        }
        if (pos >= _trailer.tableOffset || (_data[pos] >> 4) != kInteger)
            return false;
        const int size = 1 << (_data[pos] & 0xF);
        if (size > 8 || pos + 1 + uint64_t(size) > _trailer.tableOffset)
            return false;
        length = readBigEndian(_data + pos + 1, size);
        pos += 1 + uint64_t(size);
        return true;
    }

protected:
    const uchar* const _data;
    const BinaryTrailer _trailer;
};

// An object's expanded cost and height, as a walk adds up those of what it holds.
struct ExpansionStats {
    quint64 cost = kExpansionNodeCost;
    int height = 0;

    // A child's cost and height added; false once the cost is past limit.
    bool add(quint64 childCost, int childHeight, quint64 limit)
    {
        height = std::max(height, childHeight + 1);
        cost = saturatingAdd(cost, childCost);
        return cost <= limit;
    }
};

// The expansion allowed for a list of byteCount bytes, in the units of the walk: 16 per node plus
// the bytes of every string and data value, counted once per reference to it. Any list may expand
// to 64 MB; a value read from a file attribute, which any program may have written and which
// the index reads for every file of a home, only to 64 times its own size.
enum class ExpansionBound { AnyList, OwnSize };
quint64 expansionLimit(qsizetype byteCount, ExpansionBound bound = ExpansionBound::AnyList);

} // namespace PropertyList::detail
