#pragma once

// Typed attribute values of indexed items, in the form queries evaluate without allocating.
//
// MDValue holds one attribute value in 16 bytes: text and text lists point to their MDTextForms,
// shared by every copy, integers and booleans hold a qint64, reals a double, dates seconds since
// 1970-01-01 UTC as a double. MDItemValues is the small
// table of one item's values by attribute id that MDQuery::matches reads. Both are plain value
// types: the owner (the index's item table) decides which thread may change them.

#include "platform/mdindex/query/MDAttributeRegistry.h"
#include "platform/mdindex/query/MDTextForms.h"

#include <QList>
#include <QStringList>
#include <QVariant>

#include <atomic>
#include <optional>
#include <span>
#include <vector>

class MDValue {
public:
    enum class Type : quint8 { Text, TextList, Integer, Real, Date, Boolean };

    static MDValue text(const QString& text);
    static MDValue textList(const QStringList& texts);
    // From forms the caller already holds: the index interns the forms of repeated texts (tags,
    // types, kinds) so each is folded once and its characters are shared by every item.
    static MDValue text(const MDTextForms& forms);
    static MDValue textListOfForms(QList<MDTextForms> forms);
    static MDValue integer(qint64 value);
    static MDValue real(double value);
    static MDValue date(double secondsSinceEpoch);
    static MDValue boolean(bool value);

    // From a decoded property-list value: a string, a list of strings (a list holding anything
    // else gives nothing), an integer, a real, a boolean or a valid QDateTime. Anything else
    // gives nothing.
    static std::optional<MDValue> fromVariant(const QVariant& value);

    Type type() const { return _type; }
    bool isText() const { return _type == Type::Text || _type == Type::TextList; }
    // One element for Text, every element for TextList, none for the other types.
    std::span<const MDTextForms> texts() const;
    // Integer, Real, Date (seconds since the epoch) and Boolean (0 or 1); 0 for texts.
    double number() const
    {
        if (_type == Type::Integer || _type == Type::Boolean)
            return double(_integer);
        return _type == Type::Real || _type == Type::Date ? _number : 0.0;
    }
    qint64 integerValue() const;
    // The block a text or list shares with its copies (null for the other types): equal for two
    // copies of one value, and never reused while a copy lives.
    const void* sharedBlock() const
    {
        if (_type == Type::Text)
            return _text;
        return _type == Type::TextList ? static_cast<const void*>(_list) : nullptr;
    }

    // Makes the block of a text or list last as long as the process: copies then share it without
    // counting, so threads that copy a value thousands of items hold (a type, its tree, a kind) do
    // not take turns at the one cache line of its count. For values kept for good, such as the
    // interned ones; the caller must hold the only copy. Nothing for the other types.
    void makePermanent();
    // Whether makePermanent was called on this value's block (false for the other types).
    bool isPermanent() const;

    // For a text, the characterSetOf() every form of it; for a list, of every element's; 0 for the
    // other types. Kept in the value itself, so a scan rules a text out without reaching its block.
    quint64 characterSet() const { return quint64(_setLow) | quint64(_setHigh) << 16; }

    // The value as the index hands it out: QString (NFD), QStringList, qint64, double,
    // QDateTime (UTC) or bool.
    QVariant toVariant() const;

    MDValue(const MDValue& other) { takeFrom(other); }
    MDValue(MDValue&& other) noexcept { takeFrom(std::move(other)); }
    MDValue& operator=(const MDValue& other);
    MDValue& operator=(MDValue&& other) noexcept;
    ~MDValue() { destroy(); }

private:
    // Texts and lists live in a block of their own that copies share: an item holds a dozen
    // values, and the types, kinds, type trees and tags among them are the same for thousands of
    // items, so each copy costs a pointer rather than the forms themselves.
    struct TextBlock;
    struct ListBlock;

    MDValue() : _integer(0) {}
    void setCharacterSet(quint64 set)
    {
        _setLow = quint16(set);
        _setHigh = quint32(set >> 16);
    }
    void destroy();
    void takeFrom(const MDValue& other);
    void takeFrom(MDValue&& other);

    Type _type = Type::Integer;
    // The character set, in the room the type leaves before the 8-byte member.
    quint16 _setLow = 0;
    quint32 _setHigh = 0;
    union {
        double _number;             // Real, Date
        qint64 _integer;            // Integer, Boolean
        const TextBlock* _text;     // Text
        const ListBlock* _list;     // TextList
    };
};

// The count of a block made permanent: no number of copies reaches it.
constexpr quint32 kMDValuePermanent = 0x80000000u;

struct MDValue::TextBlock {
    mutable std::atomic<quint32> references{1};   // kMDValuePermanent once permanent
    bool inArena = false;   // taken from MDArena rather than the heap
    MDTextForms forms;
};

struct MDValue::ListBlock {
    mutable std::atomic<quint32> references{1};   // kMDValuePermanent once permanent
    QList<MDTextForms> forms;
};

inline bool MDValue::isPermanent() const
{
    if (_type == Type::Text)
        return _text->references.load(std::memory_order_relaxed) == kMDValuePermanent;
    if (_type == Type::TextList)
        return _list->references.load(std::memory_order_relaxed) == kMDValuePermanent;
    return false;
}

inline std::span<const MDTextForms> MDValue::texts() const
{
    if (_type == Type::Text)
        return {&_text->forms, 1};
    if (_type == Type::TextList)
        return {_list->forms.constData(), size_t(_list->forms.size())};
    return {};
}

class MDItemValues {
public:
    MDItemValues() = default;
    MDItemValues(const MDItemValues& other);
    MDItemValues(MDItemValues&& other) noexcept { swap(other); }
    MDItemValues& operator=(const MDItemValues& other);
    MDItemValues& operator=(MDItemValues&& other) noexcept;
    ~MDItemValues();

    // Replaces any earlier value of the attribute.
    void set(MDAttributeId attribute, MDValue value);
    // False when the item had no value for it.
    bool remove(MDAttributeId attribute);
    // Room for count values, so an item built attribute by attribute allocates its values once.
    void reserve(qsizetype count);
    // The values moved out into a block of their own size; this table is left empty with its
    // room, for the next item to be built in.
    MDItemValues takeValues();
    // Null when the item has no value for the attribute.
    const MDValue* value(MDAttributeId attribute) const;

    // The item's attributes in ascending order, and their values in the same order.
    std::span<const MDAttributeId> attributes() const { return {ids(), _size}; }
    std::span<const MDValue> values() const { return {_values, _size}; }

private:
    void swap(MDItemValues& other) noexcept;
    // Moves the values to a block with room for capacity (at least the count held).
    void reallocate(quint32 capacity);
    quint32 capacity() const { return _capacity & ~kInArena; }
    MDAttributeId* ids() const { return reinterpret_cast<MDAttributeId*>(_values + capacity()); }
    // Frees the block, wherever it came from.
    void freeBlock();

    // Set in _capacity when the block was taken from MDArena rather than the heap.
    static constexpr quint32 kInArena = quint32(1) << 31;

    // One block per item: the values, then the ids of the same places, so an item costs one
    // allocation beside its own record and a lookup scans ids packed apart from the values.
    MDValue* _values = nullptr;
    quint32 _size = 0;
    quint32 _capacity = 0;
};

// One item's values as a query reads them: ascending attribute ids beside their values, taken
// either from the item's own table or gathered by an evaluator from columns it keeps apart, so
// one evaluation serves both. Holds pointers only: valid while what it was made from lives.
class MDValuesView {
public:
    // Implicit: wherever a view is read, an item's own table can be given.
    MDValuesView(const MDItemValues& values)
        : _ids(values.attributes()), _values(values.values().data())
    {
    }
    // values[i] is the value of ids[i].
    MDValuesView(std::span<const MDAttributeId> ids, const MDValue* const* values) : _ids(ids), _scattered(values) {}

    std::span<const MDAttributeId> attributes() const { return _ids; }
    const MDValue& at(size_t i) const { return _values ? _values[i] : *_scattered[i]; }
    // Null when the item has no value for the attribute.
    const MDValue* value(MDAttributeId attribute) const
    {
        for (size_t i = 0; i < _ids.size(); ++i) {
            if (_ids[i] == attribute)
                return &at(i);
            if (_ids[i] > attribute)
                return nullptr;
        }
        return nullptr;
    }

private:
    std::span<const MDAttributeId> _ids;
    const MDValue* _values = nullptr;
    const MDValue* const* _scattered = nullptr;
};
