/*
 * Keeps an item's values sorted by attribute id in a single block: room for the values first, then
 * the ids in the same order. Growth goes through reallocate(), which picks the arena or the heap
 * and records the choice as a flag inside _capacity, so that freeBlock() gives the block back to
 * where it came from. Whatever moves or changes a value must do the same to its id, or lookups
 * return the wrong value.
 */
#include "platform/mdindex/query/MDValue.h"

#include "platform/mdindex/query/MDArena.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

namespace {

constexpr size_t kPlaceBytes = sizeof(MDValue) + sizeof(MDAttributeId);
static_assert(alignof(MDValue) % alignof(MDAttributeId) == 0, "the ids follow the values in one block");

} // namespace

MDItemValues::MDItemValues(const MDItemValues& other)
{
    if (other._size == 0)
        return;
    // A copy takes a heap block of exactly the size in use, even inside an arena scope. _capacity
    // has to be set before ids() is used, since the ids start behind the room for values.
    _values = static_cast<MDValue*>(::operator new(other._size * kPlaceBytes));
    _capacity = other._size;
    std::uninitialized_copy_n(other._values, other._size, _values);
    _size = other._size;
    std::memcpy(ids(), other.ids(), _size * sizeof(MDAttributeId));
}

MDItemValues& MDItemValues::operator=(const MDItemValues& other)
{
    if (this != &other) {
        // The copy is finished before anything here changes, so a failed allocation leaves this
        // table as it was. The old block goes with the local after the swap.
        MDItemValues copy(other);
        swap(copy);
    }
    return *this;
}

MDItemValues& MDItemValues::operator=(MDItemValues&& other) noexcept
{
    if (this != &other) {
        MDItemValues taken(std::move(other));
        swap(taken);
    }
    return *this;
}

MDItemValues::~MDItemValues()
{
    std::destroy_n(_values, _size);
    freeBlock();
}

void MDItemValues::freeBlock()
{
    if (_capacity & kInArena)
        MDArena::release(_values);
    else
        ::operator delete(_values);
}

void MDItemValues::swap(MDItemValues& other) noexcept
{
    std::swap(_values, other._values);
    std::swap(_size, other._size);
    std::swap(_capacity, other._capacity);
}

void MDItemValues::reallocate(quint32 capacity)
{
    const size_t bytes = capacity * kPlaceBytes;
    const bool inArena = capacity > 0 && bytes <= MDArena::kLargest && MDArena::enabled();
    MDValue* moved = nullptr;
    if (capacity > 0)
        moved = static_cast<MDValue*>(inArena ? MDArena::allocate(bytes) : ::operator new(bytes));
    if (moved && _size > 0) {
        std::uninitialized_move_n(_values, _size, moved);
        // The ids start at a place that depends on the capacity, so they are copied separately.
        // ids() still finds the old ones because _values and _capacity are replaced last.
        std::memcpy(reinterpret_cast<MDAttributeId*>(moved + capacity), ids(), _size * sizeof(MDAttributeId));
    }
    std::destroy_n(_values, _size);
    freeBlock();
    _values = moved;
    _capacity = capacity | (inArena ? kInArena : 0);
}

void MDItemValues::reserve(qsizetype count)
{
    if (count > qsizetype(capacity()))
        reallocate(quint32(count));
}

MDItemValues MDItemValues::takeValues()
{
    MDItemValues taken;
    if (_size == 0)
        return taken;
    // The values move to a block of exact size, from the arena if a scope is active now. This
    // table keeps its own block and capacity, ready to be filled again.
    taken.reallocate(_size);
    std::uninitialized_move_n(_values, _size, taken._values);
    std::memcpy(taken.ids(), ids(), _size * sizeof(MDAttributeId));
    taken._size = _size;
    std::destroy_n(_values, _size);
    _size = 0;
    return taken;
}

void MDItemValues::set(MDAttributeId attribute, MDValue value)
{
    MDAttributeId* begin = ids();
    const auto index = quint32(std::lower_bound(begin, begin + _size, attribute) - begin);
    if (index < _size && begin[index] == attribute) {
        _values[index] = std::move(value);
        return;
    }
    // Capacity goes 0, 4, 8, 16. The block may be replaced here, so the ids are fetched again
    // below.
    if (_size == capacity())
        reallocate(std::max<quint32>(4, capacity() * 2));
    MDAttributeId* places = ids();
    if (index == _size) {
        new (_values + _size) MDValue(std::move(value));
    } else {
        // The slot past the end is raw memory and needs construction; the others take assignments.
        // Adding id 4 to {2, 5, 9} constructs the value of 9 in slot 3, moves that of 5 to slot 2
        // and assigns slot 1.
        new (_values + _size) MDValue(std::move(_values[_size - 1]));
        std::move_backward(_values + index, _values + _size - 1, _values + _size);
        _values[index] = std::move(value);
        std::memmove(places + index + 1, places + index, (_size - index) * sizeof(MDAttributeId));
    }
    places[index] = attribute;
    ++_size;
}

bool MDItemValues::remove(MDAttributeId attribute)
{
    MDAttributeId* places = ids();
    const auto index = quint32(std::lower_bound(places, places + _size, attribute) - places);
    if (index == _size || places[index] != attribute)
        return false;
    // Closing the gap leaves a moved-from value in the last slot, which is then destroyed. The
    // block does not shrink.
    std::move(_values + index + 1, _values + _size, _values + index);
    std::destroy_at(_values + _size - 1);
    std::memmove(places + index, places + index + 1, (_size - index - 1) * sizeof(MDAttributeId));
    --_size;
    return true;
}

const MDValue* MDItemValues::value(MDAttributeId attribute) const
{
    // Items hold a dozen or so attributes: a straight walk beats a binary search here.
    const MDAttributeId* places = ids();
    for (quint32 i = 0; i < _size; ++i) {
        if (places[i] == attribute)
            return &_values[i];
        if (places[i] > attribute)
            return nullptr;
    }
    return nullptr;
}
