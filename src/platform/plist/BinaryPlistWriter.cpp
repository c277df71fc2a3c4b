#include "platform/plist/BinaryPlistWriter.h"

#include "platform/plist/BinaryPlistObjects.h"
#include "platform/plist/BinaryPlistTexts.h"
#include "platform/plist/PlistKinds.h"
#include "platform/plist/PlistLimits.h"
#include "platform/plist/PlistNodes.h"
#include "platform/plist/PlistWidths.h"

#include <QVarLengthArray>
#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <memory>
#include <type_traits>
#include <vector>

namespace PropertyList::detail {

namespace {

// Object markers of the format: the high nibble is the kind, the low one a length below 15.
struct Mark {
    static constexpr quint8 False = 0x08;
    static constexpr quint8 True = 0x09;
    static constexpr quint8 Integer = 0x10;
    static constexpr quint8 Real = 0x20;
    static constexpr quint8 Date = 0x30;
    static constexpr quint8 Data = 0x40;
    static constexpr quint8 Ascii = 0x50;
    static constexpr quint8 Utf16 = 0x60;
    static constexpr quint8 Array = 0xA0;
    static constexpr quint8 Dict = 0xD0;
};

int bytesNeededFor(quint64 value)
{
    return value <= 0xFF ? 1 : value <= 0xFFFF ? 2 : value <= 0xFFFFFFFFull ? 4 : 8;
}

// Numbers one after another, each in width bytes, big-endian; the writer's widths are 1, 2, 4 and 8.
template <typename Number>
void storeRun(char* out, std::span<const Number> numbers, int width)
{
    withWidthType(width, [&]<typename Unsigned>() {
        // Narrow numbers go out a word at a time, gathered first number highest so that one swap
        // puts each in its place, high byte first: a page's references are mostly two bytes wide.
        constexpr size_t kPerWord = sizeof(quint64) / sizeof(Unsigned);
        size_t i = 0;
        if constexpr (kPerWord > 1) {
            for (; i + kPerWord <= numbers.size(); i += kPerWord) {
                quint64 word = 0;
                for (size_t k = 0; k < kPerWord; ++k)
                    word = (word << (8 * sizeof(Unsigned))) | Unsigned(numbers[i + k]);
                qToUnaligned(qToBigEndian(word), out);
                out += sizeof word;
            }
        }
        for (; i < numbers.size(); ++i) {
            qToUnaligned(qToBigEndian(Unsigned(numbers[i])), out);
            out += sizeof(Unsigned);
        }
    });
}

// How objectsIn counts a value that writes its own objects: as it counts itself exactly, or as it
// most likely counts itself, found without reading its parts.
enum class SourceCount { Exact, Likely };

qsizetype objectsIn(const QVariant& value, SourceCount sources);

// A dictionary's keys and the objects of its values.
template <typename Map>
qsizetype objectsInEntries(const Map& map, SourceCount sources)
{
    qsizetype count = map.size();
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        count += objectsIn(it.value(), sources);
    return count;
}

// Objects the value will be written as, at most (shared texts make it fewer): it sets the width
// of every reference before the first is written.
qsizetype objectsIn(const QVariant& value, SourceCount sources)
{
    switch (plistKindOf(value)) {
    case PlistKind::Array: {
        qsizetype count = 1;
        for (const QVariant& item : *static_cast<const QVariantList*>(value.constData()))
            count += objectsIn(item, sources);
        return count;
    }
    case PlistKind::TextArray:
        return 1 + static_cast<const QStringList*>(value.constData())->size();
    case PlistKind::Dictionary:
        return 1 + objectsInEntries(*static_cast<const QVariantMap*>(value.constData()), sources);
    case PlistKind::HashDictionary:
        return 1 + objectsInEntries(*static_cast<const QVariantHash*>(value.constData()), sources);
    case PlistKind::Other:
        if (value.metaType() == QMetaType::fromType<ObjectSourceRef>()) {
            const ObjectSourceRef& source = *static_cast<const ObjectSourceRef*>(value.constData());
            if (!source)
                return 1;
            return sources == SourceCount::Exact ? source->objectCount() : source->likelyObjectCount();
        }
        return 1;
    default:
        return 1;
    }
}

// The file as it is written: grown in place, never filled before it is written over.
class Output {
public:
    size_t size() const { return _size; }
    size_t capacity() const { return _capacity; }
    char* data() { return _bytes.get(); }
    void clear() { _size = 0; }
    // Back to an earlier size (a text found written before).
    void cut(size_t size) { _size = size; }
    void reserve(size_t capacity)
    {
        if (capacity <= _capacity)
            return;
        std::unique_ptr<char[]> bytes(new char[capacity]);
        if (_size)
            std::memcpy(bytes.get(), _bytes.get(), _size);
        _bytes = std::move(bytes);
        _capacity = capacity;
    }
    // Room for length more bytes at the end, to be filled in place.
    char* grow(size_t length)
    {
        if (_capacity - _size < length)
            reserve(std::max(_size + length, _capacity * 2));
        char* const at = _bytes.get() + _size;
        _size += length;
        return at;
    }
    void release()
    {
        _bytes.reset();
        _size = _capacity = 0;
    }

private:
    std::unique_ptr<char[]> _bytes;
    size_t _size = 0;
    size_t _capacity = 0;
};

// What a thread's writings reuse: the tables and the output grow to the largest value written and
// stay. The server writes a reply of some thousands of objects for every request; taken anew each
// time, this memory went back to the system between requests and was faulted in again. The file is
// then copied out into memory of its own size: written straight into the memory handed back,
// sized for the value's objects and shrunk after, a client holding many replies had their memory
// faulted in anew for every one; and even with room for the last reply's size, so that nothing
// was grown or shrunk, a results page took half as long again to write on the server's way (new
// memory for every reply, written a few bytes at a time) as written here and copied out whole.
struct Scratch {
    Output out;
    std::vector<quint64> offsets;
    TextTable texts;
};

// Beyond these a writing's tables are let go after it (a large file written once).
constexpr size_t kKeptOutputBytes = size_t(8) << 20;
constexpr size_t kKeptTextSlots = size_t(1) << 16;

thread_local Scratch tScratch;

class BinaryWriter final : public BinaryObjects {
public:
    BinaryWriter(Scratch& scratch, QString* error, qsizetype maxObjects)
        : _error(error)
        , _refBytes(bytesNeededFor(quint64(maxObjects)))
        , _out(scratch.out)
        , _offsets(scratch.offsets)
        , _texts(scratch.texts)
    {
        // Sized for the whole value up front: a reply of a few thousand objects would otherwise
        // grow the output and the offsets many times over.
        _texts.reset();
        _offsets.clear();
        _offsets.reserve(size_t(maxObjects));
        _out.clear();
        _out.reserve(4096 + size_t(maxObjects) * 16);
        append("bplist00", 8);
    }

    // The object's number, or -1 after a refusal.
    qint64 write(const QVariant& value, int depth);
    QByteArray finish(quint64 top);
    // The objects the value written counts, as objectsIn counts them exactly: one for the top
    // object and one for each reference a container holds, since a value is a tree of its objects
    // however many of them the file shares.
    qsizetype countedSoFar() const { return _counted; }

    qint64 text(const QString& text) override;
    qint64 uniqueText(const QString& text) override;
    qint64 real(double value) override
    {
        const qint64 index = begin();
        putReal(Mark::Real, value);
        return index;
    }
    qint64 array(std::span<const qint64> items) override { return container(Mark::Array, items, {}); }
    qint64 dictionary(std::span<const qint64> keys, std::span<const qint64> values) override
    {
        if (keys.size() != values.size())
            return fail(QStringLiteral("a dictionary of %1 keys and %2 values").arg(keys.size()).arg(values.size()));
        return container(Mark::Dict, keys, values);
    }

private:
    qint64 fail(const QString& message)
    {
        if (_error && _error->isEmpty())
            *_error = message;
        return -1;
    }
    // The number of an object that begins at (by default, next).
    qint64 begin() { return begin(_out.size()); }
    qint64 begin(size_t at)
    {
        _offsets.push_back(quint64(at));
        return qint64(_offsets.size() - 1);
    }
    void append(const char* bytes, size_t length) { std::memcpy(grow(length), bytes, length); }
    void append(char byte) { *grow(1) = byte; }
    char* grow(size_t length) { return _out.grow(length); }
    static void storeBigEndian(char* at, quint64 value, int bytes)
    {
        for (int i = bytes - 1; i >= 0; --i, value >>= 8)
            at[i] = char(value & 0xFF);
    }
    void putBigEndian(quint64 value, int bytes) { storeBigEndian(grow(size_t(bytes)), value, bytes); }
    // A text object at the end of the file; false (nothing written) for one no file may hold.
    bool putText(const QString& text);
    void putMarker(quint8 kind, quint64 length)
    {
        if (length < 15)
            return append(char(kind | length));
        append(char(kind | 0x0F));
        putInteger(length);
    }
    void putInteger(quint64 value)
    {
        // A negative number is written in eight bytes, as its two's complement.
        const int bytes = bytesNeededFor(value);
        append(char(Mark::Integer | (bytes == 1 ? 0 : bytes == 2 ? 1 : bytes == 4 ? 2 : 3)));
        putBigEndian(value, bytes);
    }
    void putReal(quint8 kind, double value)
    {
        // Marker and number in one stretch, the number stored whole: a page has a few reals per item.
        quint64 bits = 0;
        std::memcpy(&bits, &value, sizeof bits);
        char* const at = grow(1 + sizeof bits);
        at[0] = char(kind | 3);
        qToUnaligned(qToBigEndian(bits), at + 1);
    }
    qint64 integer(qint64 value)
    {
        const qint64 index = begin();
        putInteger(quint64(value));
        return index;
    }
    template <typename Items>
    qint64 array(const Items& items, int depth);
    template <typename Map>
    qint64 dict(const Map& map, int depth);
    // A container's marker counts its first references (a dictionary's keys); both runs follow it.
    qint64 container(quint8 kind, std::span<const qint64> first, std::span<const qint64> second);

    QString* _error;
    const int _refBytes;
    Output& _out;
    std::vector<quint64>& _offsets;
    TextTable& _texts;   // texts written so far, each written once
    qint64 _true = -1;
    qint64 _false = -1;
    qsizetype _counted = 1;
};

bool BinaryWriter::putText(const QString& text)
{
    const QChar* chars = text.constData();
    const qsizetype length = text.size();
    // Most texts are ASCII without a NUL, which copying them shows; only the others need the full
    // check, and are written again as UTF-16.
    const size_t at = _out.size();
    putMarker(Mark::Ascii, quint64(length));
    if (copyAscii(chars, length, grow(size_t(length))))
        return true;
    _out.cut(at);
    if (!isWritableText(text))
        return false;
    putMarker(Mark::Utf16, quint64(length));
    char* bytes = grow(size_t(length) * 2);
    for (qsizetype i = 0; i < length; ++i, bytes += 2)
        qToUnaligned(qToBigEndian(chars[i].unicode()), bytes);
    return true;
}

qint64 BinaryWriter::uniqueText(const QString& text)
{
    const size_t at = _out.size();
    if (!putText(text))
        return fail(unwritableText());
    return begin(at);
}

qint64 BinaryWriter::text(const QString& text)
{
    const QChar* chars = text.constData();
    const qsizetype length = text.size();
    if (const qint64 known = _texts.known(chars, length); known >= 0)
        return known;
    const size_t at = _out.size();
    if (!putText(text))
        return fail(unwritableText());
    qint64* const number = _texts.find(_out.data(), at, _out.size(), _offsets.data());
    if (*number >= 0) {
        // Written before: this copy goes, and where its characters lie is kept for its next meeting.
        _out.cut(at);
        _texts.remember(chars, length, *number);
        return *number;
    }
    *number = begin(at);
    return *number;
}

qint64 BinaryWriter::container(quint8 kind, std::span<const qint64> first, std::span<const qint64> second)
{
    // A refusal's -1 among the references shows in the sign of them all taken together.
    qint64 all = 0;
    for (const qint64 ref : first)
        all |= ref;
    for (const qint64 ref : second)
        all |= ref;
    if (all < 0)
        return fail(QStringLiteral("a container of an object that was not written"));
    const qint64 index = begin();
    _counted += qsizetype(first.size() + second.size());
    putMarker(kind, quint64(first.size()));
    char* out = grow((first.size() + second.size()) * size_t(_refBytes));
    storeRun(out, first, _refBytes);
    storeRun(out + first.size() * size_t(_refBytes), second, _refBytes);
    return index;
}

template <typename Items>
qint64 BinaryWriter::array(const Items& items, int depth)
{
    QVarLengthArray<qint64, 64> refs;
    refs.reserve(items.size());
    for (const auto& item : items) {
        qint64 ref = -1;
        if constexpr (std::is_same_v<typename Items::value_type, QString>)
            ref = depth + 1 > kMaxDepth ? fail(QStringLiteral("nested too deeply")) : text(item);
        else
            ref = write(item, depth + 1);
        if (ref < 0)
            return -1;
        refs.append(ref);
    }
    return container(Mark::Array, refs, {});
}

template <typename Map>
qint64 BinaryWriter::dict(const Map& map, int depth)
{
    // Keys first, then values, each in the map's order.
    QVarLengthArray<qint64, 64> refs;
    refs.resize(map.size() * 2);
    qsizetype i = 0;
    for (auto it = map.cbegin(); it != map.cend(); ++it, ++i) {
        const qint64 key = text(it.key());
        if (key < 0)
            return -1;
        const qint64 value = write(it.value(), depth + 1);
        if (value < 0)
            return -1;
        refs[i] = key;
        refs[map.size() + i] = value;
    }
    const std::span<const qint64> all(refs.constData(), size_t(refs.size()));
    return container(Mark::Dict, all.first(size_t(map.size())), all.last(size_t(map.size())));
}

qint64 BinaryWriter::write(const QVariant& value, int depth)
{
    if (depth > kMaxDepth)
        return fail(QStringLiteral("nested too deeply"));
    switch (plistKindOf(value)) {
    case PlistKind::Boolean: {
        qint64& shared = value.toBool() ? _true : _false;
        if (shared < 0) {
            shared = begin();
            append(char(value.toBool() ? Mark::True : Mark::False));
        }
        return shared;
    }
    case PlistKind::Integer: {
        const std::optional<qint64> number = integerOf(value, _error);
        return number ? integer(*number) : -1;
    }
    case PlistKind::Real:
        return real(value.toDouble());
    case PlistKind::Text:
        return text(*static_cast<const QString*>(value.constData()));
    case PlistKind::Data: {
        const QByteArray& bytes = *static_cast<const QByteArray*>(value.constData());
        const qint64 index = begin();
        putMarker(Mark::Data, quint64(bytes.size()));
        append(bytes.constData(), size_t(bytes.size()));
        return index;
    }
    case PlistKind::Date: {
        const std::optional<DateParts> parts = datePartsOf(value.toDateTime(), DatePrecision::Microseconds, _error);
        if (!parts)
            return -1;
        const qint64 index = begin();
        putReal(Mark::Date, double(parts->seconds) + double(parts->microseconds) / 1e6);
        return index;
    }
    case PlistKind::Array:
        return array(*static_cast<const QVariantList*>(value.constData()), depth);
    case PlistKind::TextArray:
        return array(*static_cast<const QStringList*>(value.constData()), depth);
    case PlistKind::Dictionary:
        return dict(*static_cast<const QVariantMap*>(value.constData()), depth);
    case PlistKind::HashDictionary:
        return dict(*static_cast<const QVariantHash*>(value.constData()), depth);
    case PlistKind::Other:
        break;
    }
    if (value.metaType() == QMetaType::fromType<ObjectSourceRef>()) {
        if (const ObjectSourceRef& source = *static_cast<const ObjectSourceRef*>(value.constData()))
            return source->writeObjects(*this);
    }
    return fail(unholdableValue(value));
}

QByteArray BinaryWriter::finish(quint64 top)
{
    const quint64 tableOffset = quint64(_out.size());
    const int offsetBytes = bytesNeededFor(tableOffset);
    // The offsets, then the trailer: six unused bytes, the two widths, the count of objects, the
    // top object and where the offsets begin.
    char* out = grow(_offsets.size() * size_t(offsetBytes) + 32);
    storeRun(out, std::span<const quint64>(_offsets), offsetBytes);
    out += _offsets.size() * size_t(offsetBytes);
    std::memset(out, 0, 6);
    out[6] = char(offsetBytes);
    out[7] = char(_refBytes);
    storeBigEndian(out + 8, _offsets.size(), 8);
    storeBigEndian(out + 16, top, 8);
    storeBigEndian(out + 24, tableOffset, 8);
    return QByteArray(_out.data(), qsizetype(_out.size()));
}

void release(Scratch& scratch)
{
    if (scratch.out.capacity() > kKeptOutputBytes) {
        scratch.out.release();
        scratch.offsets = std::vector<quint64>();
    }
    scratch.texts.trim(kKeptTextSlots);
}

QByteArray write(Scratch& scratch, const QVariant& value, QString* error)
{
    // A value that writes its own objects may only guess its count beforehand (counting exactly
    // would read all of it once more before writing it); the writing counts exactly as it goes,
    // and in the rare case the guess set another width, the value is written again with the count.
    const qsizetype likely = objectsIn(value, SourceCount::Likely);
    qsizetype counted = likely;
    for (bool again = false;; again = true) {
        BinaryWriter writer(scratch, error, counted);
        const qint64 top = writer.write(value, 0);
        if (top < 0)
            return QByteArray();
        counted = writer.countedSoFar();
        if (again || bytesNeededFor(quint64(counted)) == bytesNeededFor(quint64(likely)))
            return writer.finish(quint64(top));
    }
}

} // namespace

QByteArray writeBinaryPlist(const QVariant& value, QString* error)
{
    // Writing calls nothing outside this file, so a thread never writes two values at once.
    QByteArray bytes = write(tScratch, value, error);
    release(tScratch);
    return bytes;
}

} // namespace PropertyList::detail

qsizetype PropertyList::countedObjects(const QVariant& value)
{
    return detail::objectsIn(value, detail::SourceCount::Exact);
}
