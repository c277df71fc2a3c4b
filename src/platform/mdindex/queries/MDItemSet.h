#pragma once

// A set of index items by address, for a query's membership tests. The master query holds every
// image of the index, hundreds of thousands of them, for the life of the process: an
// open-addressed table of bare addresses, kept at most 3/4 full, costs 11 to 21 bytes per item
// where a node-based set costs a node, its allocation and a bucket (some 45 bytes).
//
// Items are identified by address only; whoever fills the set keeps the items alive while they
// are in it. Not thread-safe.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

class MDItem;

class MDItemSet {
public:
    // Where a multiplicative hash puts an address in a table of 2^(64 - shift) slots. Items are
    // allocated a few dozen bytes apart; the hash spreads their addresses over the whole table.
    static std::size_t homeSlot(const void* address, int shift)
    {
        return std::size_t((std::uint64_t(reinterpret_cast<std::uintptr_t>(address)) * 0x9E3779B97F4A7C15ull) >> shift);
    }

    std::size_t size() const { return _count; }
    bool empty() const { return _count == 0; }
    bool contains(const MDItem* item) const;
    // True when item was not in the set yet; null is never held.
    bool insert(const MDItem* item);
    // True when item was in the set.
    bool erase(const MDItem* item);
    // Room for count items without growing.
    void reserve(std::size_t count);
    // Empty, its table given back.
    void clear();

private:
    // The slot holding item, or the empty slot where it would go. The table must not be empty.
    std::size_t slotOf(const MDItem* item) const;
    void rehash(std::size_t slotCount);

    std::vector<const MDItem*> _slots;   // a power of two in size, or empty
    std::size_t _count = 0;
    int _shift = 64;
};
