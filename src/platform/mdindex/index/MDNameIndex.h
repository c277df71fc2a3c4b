#pragma once

// Finds entries of a folder by name: positions in the owner's own array, open-addressed by the
// name's hash, which the index keeps so that growing or erasing never reads a name again. The
// owner keeps its entries in one array and answers the name at a position; a folder's record then
// costs two allocations rather than a node per entry. Not thread-safe: the owner guards it.

#include <QHash>
#include <QStringView>

#include <algorithm>
#include <optional>
#include <vector>

class MDNameIndex {
public:
    size_t size() const { return _count; }

    // Room for count names without growing.
    void reserve(size_t count)
    {
        if (count * 2 <= _slots.size())
            return;
        size_t capacity = 16;
        while (capacity < count * 2)
            capacity *= 2;
        std::vector<Slot> old(capacity);
        old.swap(_slots);
        for (const Slot& slot : old) {
            if (slot.position != 0)
                _slots[freePlace(slot.hash)] = slot;
        }
    }

    // Keeps the room, for the next folder's names.
    void clear()
    {
        std::fill(_slots.begin(), _slots.end(), Slot{});
        _count = 0;
    }

    // The position of name; nameAt(position) answers the name the owner holds there.
    template <typename NameAt>
    std::optional<quint32> find(QStringView name, const NameAt& nameAt) const
    {
        if (_count == 0)
            return std::nullopt;
        const quint32 hash = hashOf(name);
        for (size_t i = home(hash);; i = next(i)) {
            const Slot& slot = _slots[i];
            if (slot.position == 0)
                return std::nullopt;
            if (slot.hash == hash && nameAt(slot.position - 1) == name)
                return slot.position - 1;
        }
    }

    // Adds a name the index does not hold yet.
    void insert(QStringView name, quint32 position)
    {
        reserve(_count + 1);
        const quint32 hash = hashOf(name);
        _slots[freePlace(hash)] = Slot{hash, position + 1};
        ++_count;
    }

    // The entry at position, named name, has moved to another position (or gone, with erase()).
    void move(QStringView name, quint32 from, quint32 to) { _slots[placeOf(name, from)].position = to + 1; }

    void erase(QStringView name, quint32 position)
    {
        // Backward shift: each later slot of the run moves into the hole when its home allows,
        // so no lookup ever stops short at an emptied slot.
        size_t hole = placeOf(name, position);
        for (size_t i = next(hole); _slots[i].position != 0; i = next(i)) {
            const size_t wanted = home(_slots[i].hash);
            const bool between = hole <= i ? (hole < wanted && wanted <= i) : (hole < wanted || wanted <= i);
            if (!between) {
                _slots[hole] = _slots[i];
                hole = i;
            }
        }
        _slots[hole] = Slot{};
        --_count;
    }

private:
    struct Slot {
        quint32 hash = 0;
        quint32 position = 0;   // the owner's position plus one; 0: empty
    };

    static quint32 hashOf(QStringView name) { return quint32(qHash(name)); }
    size_t home(quint32 hash) const { return hash & (_slots.size() - 1); }
    size_t next(size_t i) const { return (i + 1) & (_slots.size() - 1); }

    size_t freePlace(quint32 hash) const
    {
        size_t i = home(hash);
        while (_slots[i].position != 0)
            i = next(i);
        return i;
    }

    size_t placeOf(QStringView name, quint32 position) const
    {
        size_t i = home(hashOf(name));
        while (_slots[i].position != position + 1)
            i = next(i);
        return i;
    }

    std::vector<Slot> _slots;   // a power of two long, at most half full
    size_t _count = 0;
};
