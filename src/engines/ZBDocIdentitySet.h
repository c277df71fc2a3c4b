#pragma once

// A set of documents by identity for one pass over a query's items: open addressing over the
// documents' addresses in one block, so a pass of 100,000 items makes no record per item. Only
// inserts; sized once for the pass (it grows if more come).

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

class ZBDoc;

class ZBDocIdentitySet {
public:
    explicit ZBDocIdentitySet(size_t expected) { _slots.resize(capacityFor(expected), nullptr); }

    // False when the document was already in the set.
    bool insert(const ZBDoc* doc)
    {
        if ((_count + 1) * 2 > _slots.size())
            grow();
        if (!place(_slots, doc))
            return false;
        ++_count;
        return true;
    }

    size_t size() const { return _count; }
    // Empty again, keeping its room: a pass that starts over fills it anew.
    void clear()
    {
        std::fill(_slots.begin(), _slots.end(), nullptr);
        _count = 0;
    }

private:
    static size_t capacityFor(size_t expected)
    {
        size_t capacity = 16;
        while (capacity < expected * 2)
            capacity *= 2;
        return capacity;
    }

    static bool place(std::vector<const ZBDoc*>& table, const ZBDoc* doc)
    {
        const size_t mask = table.size() - 1;
        // Addresses are aligned and close together: the multiply spreads them over the table.
        size_t slot = size_t((uint64_t(reinterpret_cast<uintptr_t>(doc)) * 0x9E3779B97F4A7C15ull) >> 20) & mask;
        while (table[slot]) {
            if (table[slot] == doc)
                return false;
            slot = (slot + 1) & mask;
        }
        table[slot] = doc;
        return true;
    }

    void grow()
    {
        std::vector<const ZBDoc*> larger(_slots.size() * 2, nullptr);
        for (const ZBDoc* doc : _slots) {
            if (doc)
                place(larger, doc);
        }
        _slots.swap(larger);
    }

    std::vector<const ZBDoc*> _slots;
    size_t _count = 0;
};
