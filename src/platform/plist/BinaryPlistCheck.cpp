/*
 * Vets the bytes of a binary property list before libplist is given them, returning an empty
 * string when they pass and otherwise a message naming the first fault. The check has two stages
 * that must run in this order: the trailer and offset table are bounded against the file size,
 * then the object graph is walked from the top object. The walk relies on the first stage for each
 * table read and each object's first byte, and itself checks payload lengths, references,
 * dictionary keys, cycles, nesting depth and the size the list would have with its shared objects
 * written out.
 */
#include "platform/plist/BinaryPlistCheck.h"

#include "platform/plist/PlistLimits.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace PropertyList::detail {

namespace {

constexpr qsizetype kHeaderSize = 8;
constexpr qsizetype kTrailerSize = 32;
constexpr quint64 kNodeCost = kExpansionNodeCost;
// Below this, any expansion is cheap enough to allow: a 4 KB attribute of one long string
// referenced from every slot stays well under it.
constexpr quint64 kMinExpansionLimit = quint64(64) << 20;

bool isValidIntSize(int size)
{
    return size >= 1 && size <= 8;
}

// libplist keeps a date as 32-bit seconds from 2001; a value outside that is no date it can hold.
bool isDateInRange(double seconds)
{
    // The upper bound is the maximum plus one, exclusive, so fractions within the last second
    // pass: 2147483647.5 is accepted and 2147483648.0 is not.
    return std::isfinite(seconds) && seconds >= double(std::numeric_limits<int32_t>::min())
           && seconds < double(std::numeric_limits<int32_t>::max()) + 1.0;
}

// Walks the object graph from the top object once, remembering each object's expanded cost and
// height, so a graph that shares objects costs its number of references, not its expansion.
class GraphWalk {
public:
    // Expects a trailer that checkBinaryOffsets has accepted: the three vectors get one element
    // per object, and only that check ties the count to the size of the file.
    GraphWalk(const uchar* data, const BinaryTrailer& trailer, quint64 limit)
        : _data(data), _trailer(trailer), _limit(limit), _cost(trailer.objectCount, 0),
          _height(trailer.objectCount, 0), _state(trailer.objectCount, State::Unvisited)
    {
    }

    QString run()
    {
        visit(_trailer.topObject, 0);
        return _error;
    }

private:
    // Open marks an object whose children are still being walked, so meeting it again means a
    // cycle; Done means its cost and height are final.
    enum class State : uchar { Unvisited, Open, Done };

    bool fail(const QString& message)
    {
        // Keeps the first message, and returns false so that callers can report and leave in one
        // statement.
        if (_error.isEmpty())
            _error = message;
        return false;
    }

    // The object number must be below objectCount. The result then needs no further check, since
    // checkBinaryOffsets has placed every offset between the header and the table.
    uint64_t offsetOf(uint64_t object) const
    {
        const uchar* entry = _data + _trailer.tableOffset + object * uint64_t(_trailer.offsetSize);
        return readBigEndian(entry, _trailer.offsetSize);
    }

    // The length that follows a marker: its low nibble, or for 0xF an integer object after it.
    bool readLength(uint64_t& pos, uchar info, uint64_t& length)
    {
        // Moves pos past the marker and any length integer, leaving it on the first payload byte.
        // With a low nibble of 0xF and an integer marker whose own nibble is 1, the length takes 2
        // bytes and pos advances by 4 in all.
        ++pos;
        if (info != 0xF) {
            length = info;
            return true;
        }
        if (pos >= _trailer.tableOffset || (_data[pos] >> 4) != kInteger)
            return fail(QStringLiteral("bad length at byte %1").arg(pos));
        const int size = 1 << (_data[pos] & 0xF);
        // A length wider than 8 bytes would not fit the 64-bit result, so it is refused even
        // though integers of 16 bytes are accepted as values.
        if (size > 8 || pos + 1 + uint64_t(size) > _trailer.tableOffset)
            return fail(QStringLiteral("bad length at byte %1").arg(pos));
        length = readBigEndian(_data + pos + 1, size);
        pos += 1 + uint64_t(size);
        return true;
    }

    // Whether count items of unit bytes lie between pos and the offset table. Dividing the room
    // avoids overflow from a huge count in the file: with 10 bytes left and a unit of 4, a count
    // of 2 fits and 3 does not. The clamp keeps the subtraction from wrapping.
    bool fits(uint64_t pos, uint64_t count, uint64_t unit) const
    {
        const uint64_t room = _trailer.tableOffset - std::min(pos, _trailer.tableOffset);
        return count <= room / unit;
    }

    // Sets the cost of a leaf, or the position and number of references of a container.
    bool parse(uint64_t object, quint64& leafCost, uint64_t& refsAt, uint64_t& refCount)
    {
        uint64_t pos = offsetOf(object);
        const uchar marker = _data[pos];
        const uchar kind = marker >> 4;
        const uchar info = marker & 0xF;
        uint64_t length = 0;
        leafCost = kNodeCost;
        refCount = 0;
        switch (kind) {
        case kSimple:
            return true;
        case kInteger:
        case kReal:
            // Integers of 16 bytes are legal (unsigned 64-bit values); reals have 4 or 8.
            if (info > (kind == kInteger ? 4 : 3) || !fits(pos + 1, uint64_t(1) << info, 1))
                return fail(QStringLiteral("object %1 runs past the object data").arg(object));
            return true;
        case kDate: {
            if (info != 3 || !fits(pos + 1, 8, 1))
                return fail(QStringLiteral("object %1 is a malformed date").arg(object));
            // The bytes are first assembled into an integer in the machine's own order, and its
            // bits then copied into the double.
            const quint64 bits = readBigEndian(_data + pos + 1, 8);
            double seconds = 0;
            std::memcpy(&seconds, &bits, sizeof seconds);
            if (!isDateInRange(seconds))
                return fail(QStringLiteral("object %1 is a date outside 1933 to 2069").arg(object));
            return true;
        }
        case kUid:
            // A UID's nibble holds its byte count less one, so 0 stands for one byte.
            if (!fits(pos + 1, uint64_t(info) + 1, 1))
                return fail(QStringLiteral("object %1 runs past the object data").arg(object));
            return true;
        case kData:
        case kAscii:
        case kUtf16: {
            if (!readLength(pos, info, length))
                return false;
            const uint64_t unit = kind == kUtf16 ? 2 : 1;
            if (!fits(pos, length, unit))
                return fail(QStringLiteral("object %1 runs past the object data").arg(object));
            // The product cannot overflow, because fits() has just shown that this many bytes are
            // present in the file.
            leafCost = saturatingAdd(kNodeCost, length * unit);
            return true;
        }
        case kArray:
        case kSet:
        case kDict: {
            if (!readLength(pos, info, length))
                return false;
            const uint64_t perEntry = kind == kDict ? 2 : 1;
            // A dictionary has two references per entry: 3 entries with 2-byte references need 3 *
            // 4 = 12 bytes and give a refCount of 6.
            if (!fits(pos, length, perEntry * uint64_t(_trailer.refSize)))
                return fail(QStringLiteral("object %1 runs past the object data").arg(object));
            refsAt = pos;
            refCount = length * perEntry;
            return true;
        }
        default:
            return fail(QStringLiteral("object %1 is of an unknown kind").arg(object));
        }
    }

    // libplist asserts (ending the process) on a dictionary key that holds a NUL, and takes keys
    // of any other kind than text for a malformed list anyway.
    bool checkKey(uint64_t object)
    {
        uint64_t pos = offsetOf(object);
        const uchar kind = _data[pos] >> 4;
        uint64_t length = 0;
        if ((kind != kAscii && kind != kUtf16) || !readLength(pos, _data[pos] & 0xF, length))
            return fail(QStringLiteral("object %1 is a dictionary key but no text").arg(object));
        const uint64_t unit = kind == kUtf16 ? 2 : 1;
        if (!fits(pos, length, unit))
            return fail(QStringLiteral("object %1 runs past the object data").arg(object));
        for (uint64_t i = 0; i < length; ++i) {
            const uchar* at = _data + pos + i * unit;
            // A UTF-16 unit is NUL only when both of its bytes are zero; plain Latin letters have
            // one zero byte and must pass.
            if (at[0] == 0 && (unit == 1 || at[1] == 0))
                return fail(QStringLiteral("dictionary key %1 holds a NUL").arg(object));
        }
        return true;
    }

    // Depth-first walk that returns false once _error is set, which unwinds the whole recursion.
    // The caller must have checked that object is below objectCount.
    bool visit(uint64_t object, int depth)
    {
        if (_state[object] == State::Open)
            return fail(QStringLiteral("object %1 contains itself").arg(object));
        if (_state[object] == State::Done) {
            // A shared object is not walked again, but it may now sit deeper than at first. Its
            // stored height tells how far its lowest descendant reaches: one of height 3 met at
            // depth kMaxDepth - 2 would end one level too deep.
            if (depth + _height[object] > kMaxDepth)
                return fail(QStringLiteral("nested too deeply"));
            return true;
        }
        // Tested before going further down, so the recursion, and with it the stack used, stays
        // bounded whatever the file holds.
        if (depth > kMaxDepth)
            return fail(QStringLiteral("nested too deeply"));
        _state[object] = State::Open;
        quint64 cost = 0;
        uint64_t refsAt = 0;
        uint64_t refCount = 0;
        if (!parse(object, cost, refsAt, refCount))
            return false;
        const bool isDict = (_data[offsetOf(object)] >> 4) == kDict;
        int height = 0;
        for (uint64_t i = 0; i < refCount; ++i) {
            const uint64_t child = readBigEndian(_data + refsAt + i * uint64_t(_trailer.refSize), _trailer.refSize);
            if (child >= _trailer.objectCount)
                return fail(QStringLiteral("object %1 refers to a missing object").arg(object));
            // All keys come before all values, so with 6 references numbers 0 to 2 are keys. Each
            // is checked as text before it is visited like any other child.
            if (isDict && i < refCount / 2 && !checkKey(child))
                return false;
            if (!visit(child, depth + 1))
                return false;
            height = std::max(height, _height[child] + 1);
            // The child's full cost is added for every reference to it, as if copied: an array
            // naming one string of cost c twice costs kNodeCost + 2c. Arrays nested this way
            // double at each level, hence the saturating sum and the limit test inside the loop.
            cost = saturatingAdd(cost, _cost[child]);
            if (cost > _limit)
                return fail(QStringLiteral("objects shared so often that the list would expand beyond %1 KB")
                                .arg(_limit >> 10));
        }
        _cost[object] = cost;
        _height[object] = height;
        _state[object] = State::Done;
        return true;
    }

    const uchar* _data;
    BinaryTrailer _trailer;
    quint64 _limit;
    std::vector<quint64> _cost;
    std::vector<int> _height;
    std::vector<State> _state;
    QString _error;
};

} // namespace

// Needs at least kTrailerSize bytes, which the caller must have checked. The first six trailer
// bytes are skipped.
BinaryTrailer trailerOf(const QByteArray& bytes)
{
    const uchar* end = reinterpret_cast<const uchar*>(bytes.constData()) + bytes.size() - kTrailerSize;
    BinaryTrailer trailer;
    trailer.offsetSize = end[6];
    trailer.refSize = end[7];
    trailer.objectCount = readBigEndian(end + 8, 8);
    trailer.topObject = readBigEndian(end + 16, 8);
    trailer.tableOffset = readBigEndian(end + 24, 8);
    return trailer;
}

bool looksBinary(const QByteArray& bytes)
{
    return bytes.startsWith("bplist");
}

quint64 expansionLimit(qsizetype byteCount, ExpansionBound bound)
{
    // A 4096-byte list gets 256 KB under OwnSize, while the other bound raises that to the 64 MB
    // floor; from 1 MB of input upwards both give the same limit.
    const quint64 ownSize = quint64(byteCount) * 64;
    return bound == ExpansionBound::OwnSize ? ownSize : std::max(kMinExpansionLimit, ownSize);
}

QString checkBinaryFrame(const QByteArray& bytes, quint64 limit)
{
    BinaryTrailer trailer;
    const QString error = checkBinaryOffsets(bytes, trailer);
    if (!error.isEmpty())
        return error;
    return GraphWalk(reinterpret_cast<const uchar*>(bytes.constData()), trailer, limit).run();
}

QString checkBinaryFrame(const QByteArray& bytes)
{
    return checkBinaryFrame(bytes, expansionLimit(bytes.size()));
}

QString checkBinaryOffsets(const QByteArray& bytes, BinaryTrailer& trailer)
{
    if (!bytes.startsWith("bplist00"))
        return QStringLiteral("not a binary property list of version 00");
    const qsizetype size = bytes.size();
    // Room for the header, one byte and the trailer, 41 bytes in all; it must be tested before
    // trailerOf, which reads back from the end.
    if (size < kHeaderSize + 1 + kTrailerSize)
        return QStringLiteral("binary property list too short");

    const auto* data = reinterpret_cast<const uchar*>(bytes.constData());
    trailer = trailerOf(bytes);

    if (!isValidIntSize(trailer.offsetSize) || !isValidIntSize(trailer.refSize))
        return QStringLiteral("bad integer sizes in the trailer");
    if (trailer.objectCount == 0 || trailer.topObject >= trailer.objectCount)
        return QStringLiteral("bad object count or top object in the trailer");
    // One-byte references can name 256 objects, so a count of 257 is refused. Size 8 is left out
    // because shifting a 64-bit value by 64 is undefined.
    if (trailer.refSize < 8 && trailer.objectCount > (uint64_t(1) << (8 * trailer.refSize)))
        return QStringLiteral("more objects than references can name");
    const uint64_t objectsEnd = uint64_t(size - kTrailerSize);
    // Also keeps the subtraction in the next check from wrapping, so this test has to come first.
    if (trailer.tableOffset < uint64_t(kHeaderSize) || trailer.tableOffset >= objectsEnd)
        return QStringLiteral("offset table outside the data");
    // Divide rather than multiply: the count comes from the file and may be huge.
    if (trailer.objectCount > (objectsEnd - trailer.tableOffset) / uint64_t(trailer.offsetSize))
        return QStringLiteral("offset table runs past the trailer");

    const uchar* table = data + trailer.tableOffset;
    for (uint64_t i = 0; i < trailer.objectCount; ++i) {
        const uint64_t offset = readBigEndian(table + i * uint64_t(trailer.offsetSize), trailer.offsetSize);
        // Offsets must point between the header and the table, so the walk can read any object's
        // marker byte without a test of its own.
        if (offset < uint64_t(kHeaderSize) || offset >= trailer.tableOffset)
            return QStringLiteral("object %1 lies outside the object data").arg(i);
    }
    return QString();
}

} // namespace PropertyList::detail
