#include "platform/mdindex/queries/MDItemSet.h"

#include "platform/threads/PagedIn.h"

namespace {

constexpr std::size_t kMinSlots = 16;

// Slots for count items at most 3/4 full.
std::size_t slotsFor(std::size_t count)
{
    return std::bit_ceil(std::max(kMinSlots, count + count / 3 + 1));
}

} // namespace

std::size_t MDItemSet::slotOf(const MDItem* item) const
{
    const std::size_t mask = _slots.size() - 1;
    std::size_t slot = homeSlot(item, _shift);
    while (_slots[slot] && _slots[slot] != item)
        slot = (slot + 1) & mask;
    return slot;
}

bool MDItemSet::contains(const MDItem* item) const
{
    return item && !_slots.empty() && _slots[slotOf(item)] == item;
}

bool MDItemSet::insert(const MDItem* item)
{
    if (!item)
        return false;
    if (_slots.size() * 3 < (_count + 1) * 4)
        rehash(slotsFor(_count + 1));
    const std::size_t slot = slotOf(item);
    if (_slots[slot])
        return false;
    _slots[slot] = item;
    ++_count;
    return true;
}

bool MDItemSet::erase(const MDItem* item)
{
    if (!contains(item))
        return false;
    // Backward shift: each later entry of the run that may sit in the freed slot moves into it, so
    // lookups never stop early at a hole and no tombstones build up.
    const std::size_t mask = _slots.size() - 1;
    std::size_t hole = slotOf(item);
    for (std::size_t next = (hole + 1) & mask; _slots[next]; next = (next + 1) & mask) {
        const std::size_t home = homeSlot(_slots[next], _shift);
        // The entry may move back when its home is not in the cyclic range (hole, next].
        if (((next - home) & mask) >= ((next - hole) & mask)) {
            _slots[hole] = _slots[next];
            hole = next;
        }
    }
    _slots[hole] = nullptr;
    --_count;
    return true;
}

void MDItemSet::reserve(std::size_t count)
{
    const std::size_t slotCount = slotsFor(count);
    if (slotCount > _slots.size())
        rehash(slotCount);
}

void MDItemSet::clear()
{
    std::vector<const MDItem*>().swap(_slots);
    _count = 0;
    _shift = 64;
}

void MDItemSet::rehash(std::size_t slotCount)
{
    // The master's table of every image is megabytes of fresh memory: paged in by one call, not
    // a fault per page as it is cleared.
    std::vector<const MDItem*> old;
    old.reserve(slotCount);
    PagedIn::forWriting(old.data(), slotCount * sizeof(const MDItem*));
    old.resize(slotCount, nullptr);
    old.swap(_slots);
    _shift = 64 - std::countr_zero(slotCount);
    for (const MDItem* item : old) {
        if (item)
            _slots[slotOf(item)] = item;
    }
}
