#pragma once

// An attribute cache's map from index item to its entry. Entries are never removed (a forgotten
// value becomes a marker), so the map is an open-addressed table of (item, position) pairs, at
// most 3/4 full, beside the entries kept in order of arrival in blocks of a fixed size: a lookup
// costs one probe of a compact table and one read of the entry, where a node-based map walked a
// bucket, the node before it and the node. The entries never move: a folder listed outside the
// index adds thousands at once, and one growing array moved every entry held (and faulted in
// room for all of them again) each time it doubled. The key's item must outlive its entry (the
// entry holds it).
//
// Not thread-safe: the cache guards it with its lock. An entry's address holds for the map's life.

#include "platform/mdindex/index/MDItem.h"
#include "platform/mdindex/queries/MDItemSet.h"

#include <bit>
#include <cstdint>
#include <memory>
#include <vector>

template <typename Entry>
class ZBAttributeValueMap {
public:
    ZBAttributeValueMap() { rehash(16); }

    const Entry* find(const MDItem* item) const
    {
        const Slot& slot = _slots[slotOf(item)];
        return slot.item ? &entryAt(slot.position) : nullptr;
    }
    Entry* find(const MDItem* item)
    {
        const Slot& slot = _slots[slotOf(item)];
        return slot.item ? &entryAt(slot.position) : nullptr;
    }
    // The item's entry, made empty when missing.
    Entry& operator[](const MDItem* item)
    {
        if ((_size + 1) * 4 > _slots.size() * 3)
            rehash(_slots.size() * 2);
        Slot& slot = _slots[slotOf(item)];
        if (!slot.item) {
            if (_size == _blocks.size() * kBlock)
                _blocks.push_back(std::make_unique<Entry[]>(kBlock));
            slot = {item, uint32_t(_size++)};
        }
        return entryAt(slot.position);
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
            __builtin_prefetch(&entryAt(slot.position));
        return slot.item != nullptr;
    }
    std::size_t size() const { return _size; }
    // Room in the table for count entries, so that filing them does not rehash it on the way.
    void reserve(std::size_t count)
    {
        const std::size_t wanted = std::bit_ceil(count + count / 3 + 1);
        if (wanted > _slots.size())
            rehash(wanted);
    }
    // The same for more entries beside those held: a batch of insertions rehashes the table once
    // ahead rather than at each doubling it passes.
    void makeRoomFor(std::size_t more) { reserve(_size + more); }

private:
    static constexpr std::size_t kBlockShift = 10;
    static constexpr std::size_t kBlock = std::size_t(1) << kBlockShift;

    struct Slot {
        const MDItem* item = nullptr;
        uint32_t position = 0;
    };

    Entry& entryAt(uint32_t position) const { return _blocks[position >> kBlockShift][position & (kBlock - 1)]; }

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
    std::vector<std::unique_ptr<Entry[]>> _blocks;   // kBlock entries each, the last one filling
    std::size_t _size = 0;
    int _shift = 0;             // 64 - log2(size of _slots)
};
