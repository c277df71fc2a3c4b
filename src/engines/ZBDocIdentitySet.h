#pragma once

// A set of documents by identity for one pass over a query's items: open addressing over the
// documents' addresses in one block, so a pass of 100,000 items makes no record per item. Only
// inserts; sized once for the pass (it grows if more come).
//
// Threads: one thread at a time, except for placeShared: once reserve has made room, several
// threads may place documents side by side (a pass shared out among helpers), and nothing else
// runs meanwhile.
//
// The block is room of the kind the attribute caches' maps use: for a pass of 100,000 items it is
// 2 MB, which in 4 KB pages, each a fault of some tens of microseconds on a virtual machine, cost
// the window's first search 20-40 ms before it looked at a single item; in huge pages it is
// faulted in at once.

#include "documents/ZBAttributeMapRoom.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>

class ZBDoc;

class ZBDocIdentitySet {
public:
    explicit ZBDocIdentitySet(size_t expected) : _table(capacityFor(expected)) {}

    // False when the document was already in the set.
    bool insert(const ZBDoc* doc)
    {
        if ((_count + 1) * 2 > _table.capacity)
            grow();
        if (!place(_table, doc))
            return false;
        ++_count;
        return true;
    }

    // Room for more inserts than the set holds now, made at once (it grows only here or in insert).
    void reserve(size_t more)
    {
        while ((_count + more) * 2 > _table.capacity)
            grow();
    }
    // Places the document when it is not in the set yet, as insert does, but from any of several
    // threads at once, within the room reserve made: of threads placing the same document at the
    // same time, exactly one is told true. Placements are counted once told (countPlaced).
    bool placeShared(const ZBDoc* doc)
    {
        const ZBDoc** entries = _table.entries();
        const size_t mask = _table.capacity - 1;
        for (size_t slot = homeSlot(_table, doc);; slot = (slot + 1) & mask) {
            std::atomic_ref<const ZBDoc*> entry(entries[slot]);
            const ZBDoc* held = entry.load(std::memory_order_relaxed);
            if (!held && entry.compare_exchange_strong(held, doc, std::memory_order_relaxed))
                return true;
            if (held == doc)
                return false;
        }
    }
    void countPlaced(size_t placed) { _count += placed; }

    // Starts loading the document's slot ahead of its insert: a pass's inserts land all over the
    // table, each otherwise a wait for memory (a third of the index half's pass went there).
    void prefetch(const ZBDoc* doc) const { __builtin_prefetch(_table.entries() + homeSlot(_table, doc)); }

    size_t size() const { return _count; }
    // Empty again, keeping its room: a pass that starts over fills it anew.
    void clear()
    {
        std::fill_n(_table.entries(), _table.capacity, nullptr);
        _count = 0;
    }

private:
    struct Table {
        explicit Table(size_t capacity)
            : capacity(capacity), room(capacity * sizeof(const ZBDoc*), ZBAttributeMapRoom::Fill::Zeroed)
        {
        }
        // Zeroed room holds null addresses.
        const ZBDoc** entries() const { return static_cast<const ZBDoc**>(room.data()); }

        size_t capacity;   // a power of two
        ZBAttributeMapRoom room;
    };

    static size_t capacityFor(size_t expected)
    {
        size_t capacity = 16;
        while (capacity < expected * 2)
            capacity *= 2;
        return capacity;
    }

    // Addresses are aligned and close together: the multiply spreads them over the table.
    static size_t homeSlot(const Table& table, const ZBDoc* doc)
    {
        return size_t((uint64_t(reinterpret_cast<uintptr_t>(doc)) * 0x9E3779B97F4A7C15ull) >> 20) & (table.capacity - 1);
    }

    static bool place(const Table& table, const ZBDoc* doc)
    {
        const ZBDoc** entries = table.entries();
        const size_t mask = table.capacity - 1;
        size_t slot = homeSlot(table, doc);
        while (entries[slot]) {
            if (entries[slot] == doc)
                return false;
            slot = (slot + 1) & mask;
        }
        entries[slot] = doc;
        return true;
    }

    void grow()
    {
        Table larger(_table.capacity * 2);
        std::for_each(_table.entries(), _table.entries() + _table.capacity, [&](const ZBDoc* doc) {
            if (doc)
                place(larger, doc);
        });
        _table = std::move(larger);
    }

    Table _table;
    size_t _count = 0;
};
