#pragma once

// An attribute cache's map from index item to its entry. Entries are never removed (a forgotten
// value becomes a marker), so the map is an open-addressed table of (item, position) pairs, at
// most 3/4 full, beside the entries kept in order of arrival in runs of a fixed size: a lookup
// costs one probe of a compact table and one read of the entry, where a node-based map walked a
// bucket, the node before it and the node. The entries never move: a folder listed outside the
// index adds thousands at once, and one growing array moved every entry held (and faulted in
// room for all of them again) each time it doubled. Room made ahead for such a batch holds its
// entries together, and a large table or batch lies in huge pages (ZBAttributeMapRoom). The key's
// item must outlive its entry (the entry holds it).
//
// Not thread-safe: the cache guards it with its lock. An entry's address holds for the map's life.

#include "documents/ZBAttributeMapRoom.h"
#include "platform/mdindex/index/MDItem.h"
#include "platform/mdindex/queries/MDItemSet.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <type_traits>
#include <utility>
#include <vector>

template <typename Entry>
class ZBAttributeValueMap {
public:
    ZBAttributeValueMap() { rehash(16); }
    ~ZBAttributeValueMap()
    {
        for (std::size_t position = 0; position < _size; ++position)
            entryAt(uint32_t(position)).~Entry();
    }
    ZBAttributeValueMap(const ZBAttributeValueMap&) = delete;
    ZBAttributeValueMap& operator=(const ZBAttributeValueMap&) = delete;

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
    Entry& operator[](const MDItem* item) { return *emplace(item).first; }
    // The same, and whether it was made now: a store that depends on what the entry held looks
    // the item up once.
    std::pair<Entry*, bool> emplace(const MDItem* item)
    {
        if ((_size + 1) * 4 > _slotCount * 3)
            rehash(_slotCount * 2);
        Slot& slot = _slots[slotOf(item)];
        if (slot.item)
            return {&entryAt(slot.position), false};
        const auto position = uint32_t(_size);
        if ((position & (kRun - 1)) == 0)
            _runs.push_back(takeRun());
        new (&entryAt(position)) Entry();
        ++_size;
        slot = {item, position};
        return {&entryAt(position), true};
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
        if (wanted > _slotCount)
            rehash(wanted);
    }
    // The same for more entries beside those held, and room for their entries in one piece: a
    // batch of insertions rehashes the table once ahead rather than at each doubling it passes,
    // and takes its entries from room made once rather than a run at a time.
    void makeRoomFor(std::size_t more)
    {
        reserve(_size + more);
        const std::size_t inRun = (kRun - (_size & (kRun - 1))) & (kRun - 1);
        const std::size_t room = inRun + roomLeft();
        if (more > room)
            addRoom(roundedToRuns(more - room));
    }

private:
    static constexpr std::size_t kRunShift = 10;
    static constexpr std::size_t kRun = std::size_t(1) << kRunShift;

    struct Slot {
        const MDItem* item = nullptr;
        uint32_t position = 0;
    };
    static_assert(std::is_trivially_copyable_v<Slot>, "the table is taken zeroed, which is every slot empty");

    Entry& entryAt(uint32_t position) const { return _runs[position >> kRunShift][position & (kRun - 1)]; }

    std::size_t slotOf(const MDItem* item) const
    {
        std::size_t slot = MDItemSet::homeSlot(item, _shift);
        const std::size_t mask = _slotCount - 1;
        while (_slots[slot].item && _slots[slot].item != item)
            slot = (slot + 1) & mask;
        return slot;
    }

    void rehash(std::size_t size)
    {
        ZBAttributeMapRoom room(size * sizeof(Slot), ZBAttributeMapRoom::Fill::Zeroed);
        // Room in huge pages is taken whole: the larger table costs nothing more, and the map
        // need not grow again until it fills.
        size = std::bit_floor(room.usable() / sizeof(Slot));
        const ZBAttributeMapRoom old = std::exchange(_table, std::move(room));
        const Slot* oldSlots = _slots;
        const std::size_t oldCount = _slotCount;
        _slots = static_cast<Slot*>(_table.data());
        _slotCount = size;
        _shift = 64 - std::countr_zero(size);
        for (std::size_t i = 0; i < oldCount; ++i) {
            if (oldSlots[i].item)
                _slots[slotOf(oldSlots[i].item)] = oldSlots[i];
        }
    }

    static std::size_t roundedToRuns(std::size_t entries) { return (entries + kRun - 1) & ~(kRun - 1); }
    std::size_t roomLeft() const
    {
        std::size_t left = 0;
        for (std::size_t i = _nextRoom; i < _rooms.size(); ++i)
            left += _rooms[i].runs * kRun - (i == _nextRoom ? _takenInRoom : 0);
        return left;
    }
    // Room for entries runs at a time (count a whole number of runs).
    void addRoom(std::size_t count)
    {
        ZBAttributeMapRoom room(count * sizeof(Entry), ZBAttributeMapRoom::Fill::Unset);
        const std::size_t runs = room.usable() / sizeof(Entry) / kRun;
        _rooms.push_back({std::move(room), runs});
    }
    // The room of the next run of entries: from room made ahead, in order, else a run of its own.
    Entry* takeRun()
    {
        while (_nextRoom < _rooms.size() && _takenInRoom == _rooms[_nextRoom].runs * kRun) {
            ++_nextRoom;
            _takenInRoom = 0;
        }
        if (_nextRoom == _rooms.size())
            addRoom(kRun);
        Entry* run = static_cast<Entry*>(_rooms[_nextRoom].room.data()) + _takenInRoom;
        _takenInRoom += kRun;
        return run;
    }

    struct EntryRoom {
        ZBAttributeMapRoom room;
        std::size_t runs = 0;
    };

    ZBAttributeMapRoom _table;
    Slot* _slots = nullptr;            // _slotCount of them, in _table
    std::size_t _slotCount = 0;        // a power of two
    int _shift = 0;                    // 64 - log2(_slotCount)
    std::vector<EntryRoom> _rooms;     // room for entries, taken in order
    std::size_t _nextRoom = 0;         // the room the next run is taken from
    std::size_t _takenInRoom = 0;      // entries of it taken
    std::vector<Entry*> _runs;         // kRun entries each, the last one filling
    std::size_t _size = 0;
};
