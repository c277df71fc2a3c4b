#pragma once

// The keys that dictionaries of one binary list name again and again (every item of a page of
// results names the same ten or so), as a map that each such dictionary is made from: a copy of
// the map takes its nodes' places as they are, and the values are then put in the map's order.
// Built entry by entry, every entry of every item compared its key with the others and rebalanced
// the tree. Only dictionaries whose keys are the very same objects of the list, in the same order,
// share a shape, so a copy names the keys the dictionary names. Private to the binary reader; one
// per reading, on its thread.

#include <QString>
#include <QVariant>

#include <algorithm>
#include <cstdint>
#include <map>
#include <span>
#include <vector>

namespace PropertyList::detail {

class MapShape {
public:
    using Map = std::map<QString, QVariant>;

    // Fewer keys than this are cheap enough to place one by one; more than the most, rare.
    static constexpr size_t kFewestKeys = 4;
    static constexpr size_t kMostKeys = 64;

    // Whether a dictionary naming these key objects (in the list's order) can be made from the shape.
    bool fits(std::span<const uint64_t> keys) const
    {
        return keys.size() == _keys.size() && !_keys.empty() && std::equal(keys.begin(), keys.end(), _keys.begin());
    }

    // After a dictionary of these key objects was built entry by entry as built: true when the one
    // built before it named the same objects, which then become the shape (adopt()). Never while a
    // dictionary of the shape is being read (its values may hold dictionaries of other keys): it
    // is made from the shape once they are read.
    bool repeats(std::span<const uint64_t> keys)
    {
        if (keys.size() < kFewestKeys || keys.size() > kMostKeys || _inUse > 0)
            return false;
        if (keys.size() == _lastKeys.size() && std::equal(keys.begin(), keys.end(), _lastKeys.begin()))
            return true;
        _lastKeys.assign(keys.begin(), keys.end());
        return false;
    }

    // The shape of built, whose keys are the objects keys; keyAt(i) is the text of the i-th of them.
    template <typename KeyAt>
    void adopt(std::span<const uint64_t> keys, const Map& built, KeyAt keyAt)
    {
        _keys.assign(keys.begin(), keys.end());
        _map.clear();
        for (const auto& entry : built)
            _map.emplace_hint(_map.end(), entry.first, QVariant());
        _listPlaceOf.assign(keys.size(), 0);
        for (size_t i = 0; i < keys.size(); ++i)
            _listPlaceOf[size_t(std::distance(_map.begin(), _map.find(keyAt(i))))] = quint32(i);
    }

    // Marks a dictionary of the shape as being read, from its first value until it is made.
    class Use {
    public:
        explicit Use(MapShape& shape) : _shape(shape) { ++_shape._inUse; }
        ~Use() { --_shape._inUse; }
        Use(const Use&) = delete;
        Use& operator=(const Use&) = delete;

    private:
        MapShape& _shape;
    };

    // A dictionary of the shape whose values, in the list's order of its keys, are values (taken).
    Map make(std::span<QVariant> values) const
    {
        Map map(_map);
        const quint32* place = _listPlaceOf.data();
        for (auto& entry : map)
            entry.second.swap(values[*place++]);
        return map;
    }

private:
    std::vector<uint64_t> _lastKeys;   // the key objects of the dictionary built last
    std::vector<uint64_t> _keys;       // the shape's key objects, in the list's order
    Map _map;                          // the shape's keys, with null values
    std::vector<quint32> _listPlaceOf; // for each key in the map's order, its place in the list
    int _inUse = 0;                    // dictionaries of the shape being read, one inside another
};

} // namespace PropertyList::detail
