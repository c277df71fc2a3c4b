/*
 * Builds, copies, converts and releases typed attribute values whose texts live in
 * reference-counted blocks. The factories make a block with a count of one, copying adds to that
 * count, and destroy() drops it and frees the block when the last reference goes. A text and its
 * characters share one allocation from the arena or the heap, and the block records which, so that
 * it is given back to the right place. Numbers, dates and booleans sit in the value itself and
 * need no counting.
 */
#include "platform/mdindex/query/MDValue.h"

#include "platform/mdindex/query/MDArena.h"

#include <QDateTime>
#include <QTimeZone>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <limits>

namespace {

// The check and the increment are separate steps. They agree as long as makePermanent runs while a
// single copy exists, since no other thread can then be copying the value.
void addReference(std::atomic<quint32>& references)
{
    // A permanent count is never written, so the line holding it stays shared between cores.
    if (references.load(std::memory_order_relaxed) != kMDValuePermanent)
        references.fetch_add(1, std::memory_order_relaxed);
}

// True when the caller dropped the last reference and frees the block.
bool dropReference(std::atomic<quint32>& references)
{
    // The last copy frees the block; acquire-release so its reader's accesses come before.
    return references.load(std::memory_order_relaxed) != kMDValuePermanent
           && references.fetch_sub(1, std::memory_order_acq_rel) == 1;
}

} // namespace

// Gives up this value's reference and leaves an Integer 0, which owns no block, so a destructor
// running afterwards drops nothing a second time.
void MDValue::destroy()
{
    if (_type == Type::Text) {
        if (dropReference(_text->references)) {
            // The flag lives inside the block, so it is read before the destructor ends the
            // block's life.
            const bool inArena = _text->inArena;
            _text->~TextBlock();
            if (inArena)
                MDArena::release(const_cast<TextBlock*>(_text));
            else
                ::operator delete(const_cast<TextBlock*>(_text));
        }
    } else if (_type == Type::TextList) {
        if (dropReference(_list->references))
            delete _list;
    }
    _type = Type::Integer;
    setCharacterSet(0);
    _integer = 0;
}

// Overwrites the payload without releasing it, so the value must hold no counted block on entry:
// it is either being constructed or has just been through destroy().
void MDValue::takeFrom(const MDValue& other)
{
    _type = other._type;
    _setLow = other._setLow;
    _setHigh = other._setHigh;
    // Copies the eight payload bytes whichever union member is in use; the type copied above says
    // how to read them.
    std::memcpy(static_cast<void*>(&_integer), static_cast<const void*>(&other._integer), sizeof _integer);
    if (_type == Type::Text)
        addReference(_text->references);
    else if (_type == Type::TextList)
        addReference(_list->references);
}

void MDValue::takeFrom(MDValue&& other)
{
    _type = other._type;
    _setLow = other._setLow;
    _setHigh = other._setHigh;
    std::memcpy(static_cast<void*>(&_integer), static_cast<const void*>(&other._integer), sizeof _integer);
    // The reference travels with the pointer, so the count stays unchanged. Were the source not
    // reset, its destructor would drop a reference that now belongs to this value.
    other._type = Type::Integer;
    other.setCharacterSet(0);
    other._integer = 0;
}

MDValue& MDValue::operator=(const MDValue& other)
{
    // Self-assignment would otherwise destroy the value before copying it. Two separate values
    // sharing one block need no such check, because other keeps its own reference while this one
    // is dropped.
    if (this != &other) {
        destroy();
        takeFrom(other);
    }
    return *this;
}

MDValue& MDValue::operator=(MDValue&& other) noexcept
{
    if (this != &other) {
        destroy();
        takeFrom(std::move(other));
    }
    return *this;
}

// The store replaces the count outright, and from then on addReference and dropReference leave it
// alone, so destroying the last copy no longer frees the block.
void MDValue::makePermanent()
{
    if (_type == Type::Text)
        _text->references.store(kMDValuePermanent, std::memory_order_relaxed);
    else if (_type == Type::TextList)
        _list->references.store(kMDValuePermanent, std::memory_order_relaxed);
}

MDValue MDValue::text(const QString& text)
{
    return MDValue::text(makeTextForms(text));
}

MDValue MDValue::text(const MDTextForms& forms)
{
    // The characters follow the block in one allocation: a scan that reaches the block has its
    // text beside it, rather than at the end of one more pointer to wait for.
    const size_t bytes = sizeof(TextBlock) + size_t(forms.storageSize()) * sizeof(char16_t);
    // The choice is stored in the block, because destroy() must free it the same way even if a
    // later call to enabled() answers differently.
    const bool inArena = bytes <= MDArena::kLargest && MDArena::enabled();
    void* memory = inArena ? MDArena::allocate(bytes) : ::operator new(bytes);
    auto* characters = reinterpret_cast<char16_t*>(static_cast<char*>(memory) + sizeof(TextBlock));
    MDValue v;
    v._type = Type::Text;
    // The initial count of one belongs to v. The forms are rebuilt over the room behind the block,
    // so forms with a storageSize() of 10 take 20 bytes there.
    v._text = new (memory) TextBlock{{1}, inArena, forms.placedIn(characters)};
    v.setCharacterSet(forms.characterSet());
    return v;
}

MDValue MDValue::textListOfForms(QList<MDTextForms> forms)
{
    quint64 set = 0;
    // The union of the elements' sets: a class missing from it is missing from each element, so
    // one test can rule out the whole list.
    for (const MDTextForms& element : forms)
        set |= element.characterSet();
    MDValue v;
    v._type = Type::TextList;
    v.setCharacterSet(set);
    v._list = new ListBlock{{1}, std::move(forms)};
    return v;
}

MDValue MDValue::textList(const QStringList& texts)
{
    QList<MDTextForms> forms;
    forms.reserve(texts.size());
    for (const QString& t : texts)
        forms.append(makeTextForms(t));
    return textListOfForms(std::move(forms));
}

MDValue MDValue::integer(qint64 value)
{
    MDValue v;
    v._type = Type::Integer;
    v._integer = value;
    return v;
}

MDValue MDValue::real(double value)
{
    MDValue v;
    v._type = Type::Real;
    v._number = value;
    return v;
}

MDValue MDValue::date(double secondsSinceEpoch)
{
    MDValue v = real(secondsSinceEpoch);
    v._type = Type::Date;
    return v;
}

MDValue MDValue::boolean(bool value)
{
    MDValue v = integer(value ? 1 : 0);
    v._type = Type::Boolean;
    return v;
}

std::optional<MDValue> MDValue::fromVariant(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::QString:
        return text(value.toString());
    case QMetaType::QStringList:
        return textList(value.toStringList());
    case QMetaType::QVariantList: {
        QStringList texts;
        for (const QVariant& element : value.toList()) {
            // One element that is not a string rejects the whole list rather than being dropped
            // from it; an empty list passes and becomes an empty text list.
            if (element.typeId() != QMetaType::QString)
                return std::nullopt;
            texts.append(element.toString());
        }
        return textList(texts);
    }
    case QMetaType::Bool:
        return boolean(value.toBool());
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return integer(value.toLongLong());
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        // Values beyond the signed range would turn negative as a qint64, so 9223372036854775808
        // is kept as a Real, at the cost of a double's precision, while 9223372036854775807 stays
        // an Integer.
        if (value.toULongLong() > quint64(std::numeric_limits<qint64>::max()))
            return real(value.toDouble());
        return integer(value.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        return real(value.toDouble());
    case QMetaType::QDateTime: {
        const QDateTime when = value.toDateTime();
        if (!when.isValid())
            return std::nullopt;
        // Dates keep their milliseconds as a fraction: 1500 ms becomes 1.5 seconds.
        return date(double(when.toMSecsSinceEpoch()) / 1000.0);
    }
    default:
        return std::nullopt;
    }
}

// The reverse of fromVariant for the types it accepts, though texts come back decomposed and an
// integer comes back as qint64 whatever its width was. Strings are copied out, so the result does
// not depend on the block.
QVariant MDValue::toVariant() const
{
    switch (_type) {
    case Type::Text:
        return _text->forms.original().toString();
    case Type::TextList: {
        QStringList list;
        list.reserve(_list->forms.size());
        for (const MDTextForms& t : _list->forms)
            list.append(t.original().toString());
        return list;
    }
    case Type::Integer:
        return _integer;
    case Type::Real:
        return _number;
    case Type::Date:
        // Rounds because a fraction such as 0.001 has no exact double, and cutting off a product
        // just below a whole number would lose a millisecond; 1.5 gives 1500.
        return QDateTime::fromMSecsSinceEpoch(qint64(std::llround(_number * 1000.0)), QTimeZone::utc());
    case Type::Boolean:
        return _integer != 0;
    }
    return {};
}

qint64 MDValue::integerValue() const
{
    if (_type == Type::Integer || _type == Type::Boolean)
        return _integer;
    // The cast cuts towards zero, so 2.9 gives 2 and -2.9 gives -2; NaN and the infinities give 0.
    if (_type == Type::Real || _type == Type::Date)
        return std::isfinite(_number) ? qint64(_number) : 0;
    return 0;
}

// One byte of type, one of padding, two and four of character set and eight of payload make 16, so
// a 64-byte line holds four; a new field would break this.
static_assert(sizeof(MDValue) == 16, "four values per cache line");
