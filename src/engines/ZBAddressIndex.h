#pragma once

// Numbers the distinct addresses one pass over results meets (tag names, folders) in order of
// first sight: open addressing over the addresses in one block, so a pass counts what each of
// thousands of results points to without a node per entry or a look at the object pointed to.
// Only grows; owned by the one thread making the pass; no lock.

#include "platform/mdindex/queries/MDItemSet.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

template <typename T>
class ZBAddressIndex {
public:
    explicit ZBAddressIndex(size_t expected = 16) : _slots(capacityFor(expected)) {}

    // The number of address among the distinct addresses met so far (0 for the first); met, when
    // given, says whether it was met before. A null address is numbered like any other.
    uint32_t numberOf(const T* address, bool* met = nullptr)
    {
        if ((_count + 1) * 2 > _slots.size())
            grow();
        Slot& slot = find(_slots, address);
        const bool before = slot.number != kFree;
        if (!before) {
            slot = {address, uint32_t(_count)};
            ++_count;
        }
        if (met)
            *met = before;
        return slot.number;
    }

    size_t size() const { return _count; }

private:
    static constexpr uint32_t kFree = UINT32_MAX;
    struct Slot {
        const T* address = nullptr;
        uint32_t number = kFree;
    };

    static size_t capacityFor(size_t expected) { return std::bit_ceil(std::max<size_t>(16, expected * 2)); }

    static Slot& find(std::vector<Slot>& table, const T* address)
    {
        const size_t mask = table.size() - 1;
        // A power-of-two size, at least 16.
        size_t at = MDItemSet::homeSlot(address, 64 - std::countr_zero(table.size()));
        while (table[at].number != kFree && table[at].address != address)
            at = (at + 1) & mask;
        return table[at];
    }

    void grow()
    {
        std::vector<Slot> larger(_slots.size() * 2);
        for (const Slot& slot : _slots) {
            if (slot.number != kFree)
                find(larger, slot.address) = slot;
        }
        _slots.swap(larger);
    }

    std::vector<Slot> _slots;
    size_t _count = 0;
};
