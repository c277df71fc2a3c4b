#include "engines/ZBResultOrder.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <tuple>
#include <type_traits>

namespace {

constexpr uint32_t kSign32 = 0x80000000u;
constexpr uint64_t kSign64 = 0x8000000000000000ull;

// Whole numbers that compare as the values do, higher values first; -0 and 0 are one value.
uint32_t higherFirst(float value)
{
    const uint32_t bits = std::bit_cast<uint32_t>(value == 0 || std::isnan(value) ? 0.0f : value);
    return ~((bits & kSign32) ? ~bits : (bits | kSign32));
}

uint64_t higherFirst(double value)
{
    const uint64_t bits = std::bit_cast<uint64_t>(value == 0 || std::isnan(value) ? 0.0 : value);
    return ~((bits & kSign64) ? ~bits : (bits | kSign64));
}

uint64_t higherFirst(qsizetype value)
{
    return ~(uint64_t(value) ^ kSign64);
}

struct PackedKey {
    uint64_t colourAndRating;
    uint64_t tagCount;
    uint64_t area;
    uint32_t place;

    auto tied() const { return std::tie(colourAndRating, tagCount, area, place); }
    bool operator<(const PackedKey& other) const { return tied() < other.tied(); }
};

PackedKey packed(const ZBResultSortKey& key, uint32_t place)
{
    const uint64_t colour = uint32_t(key.colourPosition) ^ kSign32;
    return {(colour << 32) | higherFirst(key.rating), higherFirst(key.tagCount), higherFirst(key.area), place};
}

template <typename Key>
std::optional<std::vector<uint32_t>> sortedPlaces(std::vector<Key>& keys, bool inOrder)
{
    if (inOrder)
        return std::nullopt;
    std::sort(keys.begin(), keys.end());
    std::vector<uint32_t> order;
    order.reserve(keys.size());
    for (const Key& key : keys) {
        if constexpr (std::is_same_v<Key, PackedKey>)
            order.push_back(key.place);
        else
            order.push_back(uint32_t(key));
    }
    return order;
}

// The keys of a search's results nearly always fit one 128-bit number with the place in its
// lowest bits: a colour position of a palette, a tag count below millions and a whole pixel area.
// Sorting those takes a tenth of the time of the three words and the place.
constexpr uint64_t kNarrowTagCounts = uint64_t(1) << 24;
constexpr double kNarrowAreas = 4294967295.0;

std::optional<unsigned __int128> narrowed(const ZBResultSortKey& key, uint32_t place)
{
    if (key.colourPosition < 0 || key.colourPosition > 255 || key.tagCount < 0
        || uint64_t(key.tagCount) >= kNarrowTagCounts || !(key.area >= 0 && key.area <= kNarrowAreas)
        || key.area != std::floor(key.area))
        return std::nullopt;
    const uint64_t high = (uint64_t(key.colourPosition) << 56) | (uint64_t(higherFirst(key.rating)) << 24)
                          | (kNarrowTagCounts - 1 - uint64_t(key.tagCount));
    const uint64_t low = (uint64_t(0xFFFFFFFFu - uint32_t(key.area)) << 32) | place;
    return (static_cast<unsigned __int128>(high) << 64) | low;
}

} // namespace

std::optional<std::vector<uint32_t>> displayOrderOfKeys(const std::vector<ZBResultSortKey>& keys)
{
    // A folder listed before any of its facts are known has every key equal: a look while packing
    // shows the order is already right, where the sort would compare each result some fourteen
    // times.
    std::vector<unsigned __int128> narrowKeys;
    narrowKeys.reserve(keys.size());
    bool inOrder = true;
    for (uint32_t i = 0; i < keys.size(); ++i) {
        const std::optional<unsigned __int128> key = narrowed(keys[i], i);
        if (!key)
            break;
        narrowKeys.push_back(*key);
        inOrder = inOrder && (i == 0 || narrowKeys[i - 1] < narrowKeys[i]);
    }
    if (narrowKeys.size() == keys.size())
        return sortedPlaces(narrowKeys, inOrder);
    std::vector<PackedKey> packedKeys;
    packedKeys.reserve(keys.size());
    inOrder = true;
    for (uint32_t i = 0; i < keys.size(); ++i) {
        packedKeys.push_back(packed(keys[i], i));
        inOrder = inOrder && (i == 0 || packedKeys[i - 1] < packedKeys[i]);
    }
    return sortedPlaces(packedKeys, inOrder);
}
