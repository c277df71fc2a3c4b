#pragma once

// An attribute cache's map from index item to its entry. Entries are never removed (a forgotten
// value becomes a marker), so the map is an open-addressed table of (item, position) pairs, at
// most 3/4 full, beside the entries kept densely in order of arrival: a lookup costs one probe of
// a compact table and one read of the entry, where a node-based map walked a bucket, the node
// before it and the node. The key's item must outlive its entry (the entry holds it).
//
// Not thread-safe: the cache guards it with its lock. An entry's address holds until the next
// insertion.

#include "platform/mdindex/index/MDItem.h"
#include "platform/mdindex/queries/MDItemSet.h"

#include <bit>
#include <cstdint>
#include <vector>

template <typename Entry>
class ZBAttributeValueMap {
public:
    ZBAttributeValueMap() { rehash(16); }

    const Entry* find(const MDItem* item) const
    {
        const Slot& slot = _slots[slotOf(item)];
        return slot.item ? &_entries[slot.position] : nullptr;
    }
    Entry* find(const MDItem* item)
    {
        const Slot& slot = _slots[slotOf(item)];
        return slot.item ? &_entries[slot.position] : nullptr;
    }
    // The item's entry, made empty when missing.
    Entry& operator[](const MDItem* item)
    {
        if ((_entries.size() + 1) * 4 > _slots.size() * 3)
            rehash(_slots.size() * 2);
        Slot& slot = _slots[slotOf(item)];
        if (!slot.item) {
            slot = {item, uint32_t(_entries.size())};
            _entries.emplace_back();
        }
        return _entries[slot.position];
    }
    bool contains(const MDItem* item) const { return find(item) != nullptr; }
    // Asks the processor for the item's home slot ahead of its find: a pass over many items has
    // the next few on their way while it reads this one.
    void prefetch(const MDItem* item) const { __builtin_prefetch(&_slots[MDItemSet::homeSlot(item, _shift)]); }
    // The next step of such a look-ahead, once the slot asked for has come: asks for the entry;
    // false when the item has none.
    bool prefetchEntry(const MDItem* item) const
    {
        const Slot& slot = _slots[slotOf(item)];
        if (slot.item)
            __builtin_prefetch(&_entries[slot.position]);
        return slot.item != nullptr;
    }
    std::size_t size() const { return _entries.size(); }
    void reserve(std::size_t count)
    {
        _entries.reserve(count);
        const std::size_t wanted = std::bit_ceil(count + count / 3 + 1);
        if (wanted > _slots.size())
            rehash(wanted);
    }

private:
    struct Slot {
        const MDItem* item = nullptr;
        uint32_t position = 0;
    };

    std::size_t slotOf(const MDItem* item) const
    {
        std::size_t slot = MDItemSet::homeSlot(item, _shift);
        const std::size_t mask = _slots.size() - 1;
        while (_slots[slot].item && _slots[slot].item != item)
            slot = (slot + 1) & mask;
        return slot;
    }

    void rehash(std::size_t size)
    {
        std::vector<Slot> old(size);
        old.swap(_slots);
        _shift = 64 - std::countr_zero(size);
        for (const Slot& slot : old) {
            if (slot.item)
                _slots[slotOf(slot.item)] = slot;
        }
    }

    std::vector<Slot> _slots;   // a power of two in size
    std::vector<Entry> _entries;
    int _shift = 0;             // 64 - log2(size of _slots)
};
