#include "platform/plist/BinaryPlistReader.h"

#include "platform/plist/BinaryPlistCheck.h"
#include "platform/plist/BinaryPlistTexts.h"
#include "platform/plist/PlistKeptTexts.h"
#include "platform/plist/PlistLimits.h"
#include "platform/plist/PlistMapShape.h"
#include "platform/plist/PlistWidths.h"

#include <QVariantList>
#include <QVariantMap>
#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <deque>
#include <map>
#include <span>
#include <vector>

namespace PropertyList::detail {

namespace {

constexpr quint8 kFalse = 0x08;
constexpr quint8 kTrue = 0x09;

// What the reading knows of one object: what the frame check's walk of the object graph knows
// (its expanded cost and its height, once it is read; whether it is being read, which refuses a
// list that contains itself), and for a text the reading holds (a key, or a value met again), where
// it holds it, read once however many references share it. An entry belongs to the reading whose
// mark it carries, so a new reading starts without clearing the table.
struct ObjectMemo {
    enum State : uchar { Unread, Open, Done };
    quint64 cost = 0;
    quint32 mark = 0;
    quint32 text = 0;     // for a text held: its place among the reading's texts
    quint16 height = 0;   // at most kMaxDepth + 1
    // A key first read, when the process does not keep its text yet, is held as read: it is kept
    // once the reading meets it again (a reply's keys, which every item names), not for a key met
    // only once (a file of paths keyed by path would fill the kept texts with its own).
    enum Hold : uchar { NotHeld, Held, HeldUnkept };
    State state = Unread;
    bool isText = false;
    Hold hold = NotHeld;
};
static_assert(kMaxDepth < 0xFFFF);

// Kept per thread between readings (a reply's few thousand objects each time): made anew, the
// table went back to the system after each reply and was faulted in again. The texts are let go
// after each reading, so the thread holds none of a value's texts.
struct ReadingTables {
    std::vector<ObjectMemo> memo;
    std::vector<QString> texts;
    std::deque<std::vector<QVariant>> items;   // by depth; growing keeps the others in place
    std::vector<uint64_t> refs;                 // the references of the containers being read
    quint32 mark = 0;
};
thread_local ReadingTables tTables;
constexpr size_t kKeptMemo = size_t(1) << 16;
constexpr size_t kKeptItemDepths = 16;

// Numbers of width bytes each, big-endian, one after another, read into numbers.
void loadNumbers(const uchar* at, int width, std::span<uint64_t> numbers)
{
    const bool usual = withWidthType(width, [&]<typename Unsigned>() {
        for (uint64_t& number : numbers) {
            number = qFromBigEndian<Unsigned>(at);
            at += sizeof(Unsigned);
        }
    });
    if (usual)
        return;
    for (uint64_t& number : numbers) {
        number = readBigEndian(at, width);
        at += width;
    }
}

// The offset table was checked before this runs; every object's contents, references and lengths
// are checked here as they are read, as the frame check's walk checks them.
class BinaryReader : private BinaryFrame {
public:
    BinaryReader(const uchar* data, const BinaryTrailer& trailer, quint64 limit, ReadingTables& tables)
        : BinaryFrame(data, trailer)
        , _limit(limit)
        , _memo(tables.memo.data())
        , _texts(tables.texts)
        , _items(tables.items)
        , _refs(tables.refs)
        , _mark(tables.mark)
    {
    }

    using Stats = ExpansionStats;

    // False when the list is unsound or the object is one left to libplist. A key (no value asked
    // for) must be a text, which its memo then holds. The object's cost and height are added to
    // its container's (parent, when there is one), as the frame check's walk adds them.
    bool read(uint64_t object, int depth, QVariant* value, Stats* parent)
    {
        // A text read before (most keys, and the values many items share) is taken as it was read,
        // here rather than in a call of its own: it is most of a reply's references.
        const ObjectMemo& memo = _memo[object];
        if (memo.mark == _mark && memo.isText && memo.state == ObjectMemo::Done) {
            if (depth > kMaxDepth)
                return false;
            if (memo.hold != ObjectMemo::Held) [[unlikely]]
                holdText(object, value ? TextUse::SharedValue : TextUse::Key);
            if (value)
                *value = QVariant(_texts[memo.text]);
            return addTo(parent, memo);
        }
        return readOther(object, depth, value, parent);
    }

    uint64_t top() const { return _trailer.topObject; }

private:
    // A text met a second time, read the first time as a value that took it whole or as a key
    // the process did not keep, is shared (most likely by every item of the list): the reading
    // holds it from now on, kept for the process when there is room, else read again.
    Q_NEVER_INLINE void holdText(uint64_t object, TextUse use)
    {
        QString text;
        readText(offsetOf(object), text, nullptr, use);   // read and checked before
        ObjectMemo& memo = _memo[object];
        if (memo.hold == ObjectMemo::HeldUnkept) {
            _texts[memo.text] = std::move(text);
        } else {
            memo.text = quint32(_texts.size());
            _texts.push_back(std::move(text));
        }
        memo.hold = ObjectMemo::Held;
    }

    // read() for any object but a text read before.
    Q_NEVER_INLINE bool readOther(uint64_t object, int depth, QVariant* value, Stats* parent)
    {
        ObjectMemo& memo = _memo[object];
        if (memo.mark != _mark)
            memo = ObjectMemo{0, _mark, 0, 0, ObjectMemo::Unread, false, ObjectMemo::NotHeld};
        if (memo.state == ObjectMemo::Done) {
            // Met again and no text: read again (its checks and cost are known), once its cost is
            // known to fit; counted after the reading, a list whose every level names the one
            // below twice was read whole before it was refused.
            if (depth + memo.height > kMaxDepth || !addTo(parent, memo))
                return false;
            return readObject(object, depth, value, nullptr);
        }
        if (memo.state == ObjectMemo::Open || depth > kMaxDepth)
            return false;
        memo.state = ObjectMemo::Open;
        Stats stats;
        if (!readObject(object, depth, value, &stats))
            return false;
        memo.cost = stats.cost;
        memo.height = quint16(stats.height);
        memo.state = ObjectMemo::Done;
        return addTo(parent, memo);
    }

    // A child's cost and height added to its container's, within the expansion allowed.
    bool addTo(Stats* stats, const ObjectMemo& child) const
    {
        return !stats || stats->add(child.cost, int(child.height), _limit);
    }

    // Reads the object; stats, on its first reading, receives its cost and height.
    bool readObject(uint64_t object, int depth, QVariant* value, Stats* stats)
    {
        uint64_t pos = offsetOf(object);
        const uchar kind = _data[pos] >> 4;
        const uchar info = _data[pos] & 0xF;
        if (!value && kind != kAscii && kind != kUtf16)
            return false;
        switch (kind) {
        case kSimple:
            if (info != (kTrue & 0xF) && info != (kFalse & 0xF))
                return false;
            *value = QVariant(info == (kTrue & 0xF));
            return true;
        case kInteger:
            if (info > 3 || !fits(pos + 1, uint64_t(1) << info, 1))
                return false;
            *value = QVariant(qint64(readBigEndian(_data + pos + 1, 1 << info)));
            return true;
        case kReal:
            return readReal(pos, info, *value);
        case kData: {
            uint64_t length = 0;
            if (!readLength(pos, length) || !fits(pos, length, 1))
                return false;
            if (stats)
                stats->cost = saturatingAdd(kExpansionNodeCost, length);
            *value = QVariant(QByteArray(reinterpret_cast<const char*>(_data + pos), qsizetype(length)));
            return true;
        }
        case kAscii:
        case kUtf16: {
            // A value takes its text whole, and most are met only once (a path, a name); a key is
            // held by the reading, and its copies are made of a kept text once it is met again.
            QString text;
            bool kept = false;
            if (!readText(pos, text, stats, value ? std::nullopt : std::optional(TextUse::Key), &kept))
                return false;
            ObjectMemo& memo = _memo[object];
            memo.isText = true;
            if (value) {
                *value = QVariant(QString());
                value->setValue(std::move(text));
                return true;
            }
            memo.hold = kept ? ObjectMemo::Held : ObjectMemo::HeldUnkept;
            memo.text = quint32(_texts.size());
            _texts.push_back(std::move(text));
            return true;
        }
        case kArray:
            return readArray(pos, depth, *value, stats);
        case kDict:
            return readDict(pos, depth, *value, stats);
        default:
            return false;
        }
    }

    bool readReal(uint64_t pos, uchar info, QVariant& value) const
    {
        if ((info != 2 && info != 3) || !fits(pos + 1, uint64_t(1) << info, 1))
            return false;
        if (info == 2) {
            const quint32 bits = qFromBigEndian<quint32>(_data + pos + 1);
            float real = 0;
            std::memcpy(&real, &bits, sizeof real);
            value = QVariant(double(real));
            return true;
        }
        const quint64 bits = qFromBigEndian<quint64>(_data + pos + 1);
        double real = 0;
        std::memcpy(&real, &bits, sizeof real);
        value = QVariant(real);
        return true;
    }

    // A text to keep is taken from the texts the process keeps when it is there (those bytes
    // were read and checked before) and kept when there is room, unless only looked up (found
    // then says whether it was there); any other text is made anew.
    bool readText(uint64_t pos, QString& text, Stats* stats, std::optional<TextUse> keep, bool* found = nullptr) const
    {
        const bool ascii = (_data[pos] >> 4) == kAscii;
        const uint64_t unit = ascii ? 1 : 2;
        uint64_t length = 0;
        if (!readLength(pos, length) || !fits(pos, length, unit))
            return false;
        if (stats)
            stats->cost = saturatingAdd(kExpansionNodeCost, length * unit);
        const uchar* at = _data + pos;
        if (keep) {
            text = keptText(at, qsizetype(length), ascii);
            if (found)
                *found = !text.isNull();
            if (!text.isNull())
                return true;
        }
        if (ascii) {
            if (!isPlainAscii(at, length))
                return false;
            text = QString::fromLatin1(reinterpret_cast<const char*>(at), qsizetype(length));
        } else {
            text.resize(qsizetype(length));
            qFromBigEndian<quint16>(at, qsizetype(length), text.data());
            if (text.contains(QChar(0)) || !text.isValidUtf16())
                return false;
        }
        if (keep && !found)
            text = keepText(at, qsizetype(length), ascii, std::move(text), *keep);
        return true;
    }

    // A container's references, perEntry to each of its entries, read once onto the end of the
    // reading's references, where they begin at first: false unless they all lie within the data and
    // every one names an object of the list. The container takes them off again once it is read.
    bool readReferences(uint64_t& pos, uint64_t perEntry, uint64_t& count, size_t& first) const
    {
        if (!readLength(pos, count) || !fits(pos, count, perEntry * uint64_t(_trailer.refSize)))
            return false;
        first = _refs.size();
        _refs.resize(first + size_t(count * perEntry));
        const std::span<uint64_t> refs(_refs.data() + first, size_t(count * perEntry));
        loadNumbers(_data + pos, _trailer.refSize, refs);
        return std::all_of(refs.begin(), refs.end(), [&](uint64_t ref) { return ref < _trailer.objectCount; });
    }

    bool readArray(uint64_t pos, int depth, QVariant& value, Stats* stats)
    {
        uint64_t count = 0;
        size_t first = 0;
        if (!readReferences(pos, 1, count, first))
            return false;
        // The items are read into a list of this depth kept between readings, and the array's own
        // storage is taken once they are all read: taken first, a page's list of a few hundred
        // items was an allocation large enough that the allocator first merged every small block
        // the previous page had freed, and each of the page's few thousand small allocations then
        // had to be cut from the merged blocks rather than reusing a freed one as it was.
        if (_items.size() <= size_t(depth))
            _items.resize(size_t(depth) + 1);
        std::vector<QVariant>& items = _items[size_t(depth)];
        items.resize(size_t(count));
        bool read = true;
        for (uint64_t i = 0; i < count && read; ++i)
            read = this->read(_refs[first + i], depth + 1, &items[i], stats);
        if (read) {
            QVariantList list;
            list.reserve(qsizetype(count));
            for (QVariant& item : items)
                list.append(std::move(item));
            value = QVariant(std::move(list));
        }
        items.clear();
        _refs.resize(first);
        return read;
    }

    bool readDict(uint64_t pos, int depth, QVariant& value, Stats* stats)
    {
        uint64_t count = 0;
        size_t first = 0;
        if (!readReferences(pos, 2, count, first))
            return false;
        const auto keys = [&] { return std::span<const uint64_t>(_refs.data() + first, size_t(count)); };
        if (_shape.fits(keys()))
            return readDictOfShape(first, count, depth, value, stats);
        // Built as the map QVariantMap wraps, so that keys and values move in rather than being
        // copied, and handed over whole.
        std::map<QString, QVariant> map;
        for (uint64_t i = 0; i < count; ++i) {
            const uint64_t keyObject = _refs[first + i];
            const uint64_t valueObject = _refs[first + count + i];
            QVariant item;
            if (!read(keyObject, depth + 1, nullptr, stats) || !read(valueObject, depth + 1, &item, stats))
                return false;
            const size_t before = map.size();
            // Writers keep keys in order, so the end is the place to look first.
            map.emplace_hint(map.end(), keyText(keyObject), std::move(item));
            if (map.size() == before)
                return false;
        }
        if (_shape.repeats(keys()))
            _shape.adopt(keys(), map, [&](size_t i) { return keyText(_refs[first + i]); });
        value = QVariant(QVariantMap(std::move(map)));
        _refs.resize(first);
        return true;
    }

    // A dictionary whose keys are those of the shape: its keys are read as any dictionary's are
    // (their checks and cost), its values into the list of its depth, and the map made from the shape.
    bool readDictOfShape(size_t first, uint64_t count, int depth, QVariant& value, Stats* stats)
    {
        if (_items.size() <= size_t(depth))
            _items.resize(size_t(depth) + 1);
        std::vector<QVariant>& values = _items[size_t(depth)];
        values.resize(size_t(count));
        const MapShape::Use use(_shape);
        bool read = true;
        for (uint64_t i = 0; i < count && read; ++i) {
            read = this->read(_refs[first + i], depth + 1, nullptr, stats)
                && this->read(_refs[first + count + i], depth + 1, &values[i], stats);
        }
        if (read)
            value = QVariant(QVariantMap(_shape.make(values)));
        values.clear();
        _refs.resize(first);
        return read;
    }

    const QString& keyText(uint64_t keyObject) const { return _texts[_memo[keyObject].text]; }

    const quint64 _limit;
    ObjectMemo* const _memo;
    std::vector<QString>& _texts;
    std::deque<std::vector<QVariant>>& _items;
    std::vector<uint64_t>& _refs;
    const quint32 _mark;
    MapShape _shape;
};

} // namespace

std::optional<QVariant> readBinaryPlist(const QByteArray& bytes, quint64 limit)
{
    BinaryTrailer trailer;
    if (!checkBinaryOffsets(bytes, trailer).isEmpty())
        return std::nullopt;
    ReadingTables& tables = tTables;
    if (tables.memo.size() < trailer.objectCount)
        tables.memo.resize(size_t(trailer.objectCount));
    if (++tables.mark == 0) {
        std::fill(tables.memo.begin(), tables.memo.end(), ObjectMemo{});
        tables.mark = 1;
    }
    BinaryReader reader(reinterpret_cast<const uchar*>(bytes.constData()), trailer, limit, tables);
    QVariant value;
    const bool read = reader.read(reader.top(), 0, &value, nullptr);
    tables.texts.clear();
    tables.refs.clear();   // a reading that failed leaves its containers' references
    if (tables.refs.capacity() > kKeptMemo)
        tables.refs = std::vector<uint64_t>();
    if (tables.memo.size() > kKeptMemo) {
        tables.memo = std::vector<ObjectMemo>();
        tables.texts = std::vector<QString>();
    }
    if (tables.items.size() > kKeptItemDepths)
        tables.items.resize(kKeptItemDepths);
    for (std::vector<QVariant>& items : tables.items) {
        if (items.capacity() > kKeptMemo)
            items = std::vector<QVariant>();
    }
    if (!read)
        return std::nullopt;
    return value;
}

std::optional<QVariant> readBinaryPlist(const QByteArray& bytes)
{
    return readBinaryPlist(bytes, expansionLimit(bytes.size()));
}

} // namespace PropertyList::detail
