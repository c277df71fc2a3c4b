/*
 * Decides whether a binary property list holds only sound objects of the kinds the reader takes,
 * without building a value. The frame is checked first, then a depth-first walk from the top
 * object checks lengths, references, texts and dictionary keys. Cost and height pass from child to
 * container, and a table kept per thread remembers them, so an object met again is added up rather
 * than walked again. The first refusal ends the whole scan.
 */
#include "platform/plist/BinaryPlistScan.h"

#include "platform/plist/BinaryPlistTexts.h"
#include "platform/plist/PlistLimits.h"

#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <vector>

namespace PropertyList::detail {

namespace {

// What the scan knows of one object: as the reader's memo, its expanded cost and height once
// walked, and whether it is being walked (a list that contains itself). An entry belongs to the
// scan whose mark it carries, so a new scan starts without clearing the table.
struct ScanMemo {
    enum State : uchar { Unseen, Open, Done };
    quint64 cost = 0;
    quint32 mark = 0;
    quint16 height = 0;
    State state = Unseen;
};

struct ScanTables {
    // Indexed by object number. A new entry carries mark 0, which no scan uses as its own.
    std::vector<ScanMemo> memo;
    std::vector<uint64_t> lastKeys;   // the key objects of the dictionary checked last
    quint32 mark = 0;
};
thread_local ScanTables tScanTables;
constexpr size_t kKeptScanMemo = size_t(1) << 16;

// UTF-16 units, big-endian, holding no NUL and no unpaired surrogate.
bool isSoundUtf16(const uchar* at, uint64_t length)
{
    for (uint64_t i = 0; i < length; ++i) {
        const quint16 unit = qFromBigEndian<quint16>(at + 2 * i);
        if (unit == 0)
            return false;
        if (QChar::isLowSurrogate(unit))
            return false;
        if (!QChar::isHighSurrogate(unit))
            continue;
        // The low half is consumed here with its high half: for D83D DE00, i goes from 0 to 1 and
        // the loop then moves on to 2. A high half at the very end makes i equal to length and is
        // refused before anything is read past the text.
        if (++i == length || !QChar::isLowSurrogate(qFromBigEndian<quint16>(at + 2 * i)))
            return false;
    }
    return true;
}

class BinaryScan : private BinaryFrame {
public:
    // Holds a bare pointer into the memo table, so the table must have its full size before this
    // is made and must not be resized while the scan runs.
    BinaryScan(const uchar* data, const BinaryTrailer& trailer, quint64 limit, ScanTables& tables)
        : BinaryFrame(data, trailer), _limit(limit), _memo(tables.memo.data()), _lastKeys(tables.lastKeys),
          _mark(tables.mark)
    {
    }

    bool run() { return visit(_trailer.topObject, 0, nullptr); }

private:
    using Stats = ExpansionStats;

    bool addTo(Stats* stats, const ScanMemo& child) const
    {
        // The top object has no container, so its stats are null and nothing is added.
        return !stats || stats->add(child.cost, int(child.height), _limit);
    }

    bool visit(uint64_t object, int depth, Stats* parent)
    {
        ScanMemo& memo = _memo[object];
        if (memo.mark != _mark)
            memo = ScanMemo{0, _mark, 0, ScanMemo::Unseen};
        // An object walked at one depth may be met again deeper, so its height is tested anew. Its
        // cost counts for each reference: with a leaf of 16 and levels naming the one below twice,
        // costs run 16, 48, 112, while each object is walked once.
        if (memo.state == ScanMemo::Done)
            return depth + memo.height <= kMaxDepth && addTo(parent, memo);
        // An open object is one of those now being walked above this one, so meeting it means a
        // cycle.
        if (memo.state == ScanMemo::Open || depth > kMaxDepth)
            return false;
        memo.state = ScanMemo::Open;
        Stats stats;
        if (!visitObject(offsetOf(object), depth, stats))
            return false;
        ScanMemo& done = _memo[object];
        done.cost = stats.cost;
        // Fits 16 bits: each descendant passed the depth test, so the height cannot exceed
        // kMaxDepth.
        done.height = quint16(stats.height);
        done.state = ScanMemo::Done;
        return addTo(parent, done);
    }

    bool isText(uint64_t object) const
    {
        const uchar kind = _data[offsetOf(object)] >> 4;
        return kind == kAscii || kind == kUtf16;
    }

    bool visitObject(uint64_t pos, int depth, Stats& stats)
    {
        const uchar kind = _data[pos] >> 4;
        const uchar info = _data[pos] & 0xF;
        switch (kind) {
        case kSimple:
            return info == 0x8 || info == 0x9;
        case kInteger:
            // The low nibble is the power of two of the byte count, so 3 means 8 bytes after the
            // marker.
            return info <= 3 && fits(pos + 1, uint64_t(1) << info, 1);
        case kReal:
            return (info == 2 || info == 3) && fits(pos + 1, uint64_t(1) << info, 1);
        case kData:
        case kAscii:
        case kUtf16: {
            uint64_t length = 0;
            const uint64_t unit = kind == kUtf16 ? 2 : 1;
            if (!readLength(pos, length) || !fits(pos, length, unit))
                return false;
            // Cannot wrap in the product, since fits has bounded it. A UTF-16 text of 10 units
            // costs 16 + 20 = 36.
            stats.cost = saturatingAdd(kExpansionNodeCost, length * unit);
            if (kind == kAscii)
                return isPlainAscii(_data + pos, length);
            return kind == kData || isSoundUtf16(_data + pos, length);
        }
        case kArray:
        case kDict:
            return visitContainer(pos, depth, kind == kDict, stats);
        default:
            return false;
        }
    }

    bool visitContainer(uint64_t pos, int depth, bool dictionary, Stats& stats)
    {
        uint64_t count = 0;
        const uint64_t perEntry = dictionary ? 2 : 1;
        const int refSize = _trailer.refSize;
        if (!readLength(pos, count) || !fits(pos, count, perEntry * uint64_t(refSize)))
            return false;
        const uchar* refs = _data + pos;
        const auto ref = [&](uint64_t i) { return readBigEndian(refs + i * uint64_t(refSize), refSize); };
        // A dictionary's key references all come before its values: with 3 entries, 0 to 2 are
        // keys and 3 to 5 values. The range test must come first, as isText looks the child up in
        // the offset table.
        for (uint64_t i = 0; i < count * perEntry; ++i) {
            const uint64_t child = ref(i);
            if (child >= _trailer.objectCount || (dictionary && i < count && !isText(child)))
                return false;
            if (!visit(child, depth + 1, &stats))
                return false;
        }
        // Comes after the loop because keyBytes relies on the keys' lengths having been checked.
        return !dictionary || namesEachKeyOnce(refs, count);
    }

    // The text of a key object as the file holds it: its marker's kind and its characters' bytes.
    QByteArrayView keyBytes(uint64_t object, bool& ascii) const
    {
        uint64_t pos = offsetOf(object);
        ascii = (_data[pos] >> 4) == kAscii;
        uint64_t length = 0;
        readLength(pos, length);   // walked before
        return QByteArrayView(_data + pos, qsizetype(length * (ascii ? 1 : 2)));
    }

    // Whether a dictionary's keys (texts, walked) are all different texts. Dictionaries of a page name
    // the same key objects as the one before them, which was found sound.
    bool namesEachKeyOnce(const uchar* refs, uint64_t count)
    {
        const int refSize = _trailer.refSize;
        const auto keyAt = [&](uint64_t i) { return readBigEndian(refs + i * uint64_t(refSize), refSize); };
        uint64_t same = 0;
        while (same < count && same < _lastKeys.size() && keyAt(same) == _lastKeys[same])
            ++same;
        // Equal object numbers in the same order and count need no text compared; any other list
        // of keys is compared in full.
        if (same == count && count == _lastKeys.size())
            return true;
        std::vector<uint64_t> keys(count);
        for (uint64_t i = 0; i < count; ++i)
            keys[i] = keyAt(i);
        for (uint64_t i = 0; i < count; ++i) {
            bool asciiI = false;
            const QByteArrayView textI = keyBytes(keys[i], asciiI);
            for (uint64_t j = 0; j < i; ++j) {
                if (keys[j] == keys[i])
                    return false;
                bool asciiJ = false;
                const QByteArrayView textJ = keyBytes(keys[j], asciiJ);
                // Two different objects can still hold the same text, so differing numbers prove
                // nothing.
                if (sameText(textI, asciiI, textJ, asciiJ))
                    return false;
            }
        }
        _lastKeys = std::move(keys);
        return true;
    }

    // ASCII against UTF-16 compared unit by unit: writers choose UTF-16 only for other characters,
    // but a file may hold either.
    static bool sameText(QByteArrayView a, bool asciiA, QByteArrayView b, bool asciiB)
    {
        if (asciiA == asciiB)
            return a == b;
        const QByteArrayView ascii = asciiA ? a : b;
        const QByteArrayView utf16 = asciiA ? b : a;
        if (utf16.size() != 2 * ascii.size())
            return false;
        for (qsizetype i = 0; i < ascii.size(); ++i) {
            // Going through uchar keeps a byte from being sign-extended before it is widened to 16
            // bits.
            if (qFromBigEndian<quint16>(utf16.data() + 2 * i) != quint16(uchar(ascii[i])))
                return false;
        }
        return true;
    }

    const quint64 _limit;
    ScanMemo* const _memo;
    std::vector<uint64_t>& _lastKeys;
    const quint32 _mark;
};

} // namespace

bool scanBinaryPlist(const QByteArray& bytes, quint64 limit, BinaryTrailer& trailer)
{
    if (!checkBinaryOffsets(bytes, trailer).isEmpty())
        return false;
    ScanTables& tables = tScanTables;
    if (tables.memo.size() < trailer.objectCount)
        tables.memo.resize(size_t(trailer.objectCount));
    // When the mark wraps to 0, old entries could match a mark used again, so the table is cleared
    // and marks restart at 1.
    if (++tables.mark == 0) {
        std::fill(tables.memo.begin(), tables.memo.end(), ScanMemo{});
        tables.mark = 1;
    }
    // Object numbers mean something only within one list, so keys found sound in the previous one
    // must not carry over.
    tables.lastKeys.clear();
    const bool sound = BinaryScan(reinterpret_cast<const uchar*>(bytes.constData()), trailer, limit, tables).run();
    // A table grown past 65536 entries by a large list is given back rather than held by the
    // thread.
    if (tables.memo.size() > kKeptScanMemo)
        tables.memo = std::vector<ScanMemo>();
    return sound;
}

} // namespace PropertyList::detail
