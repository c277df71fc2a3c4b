#include "engines/ZBResultOrder.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <tuple>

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

} // namespace

std::optional<std::vector<uint32_t>> displayOrderOfKeys(const std::vector<ZBResultSortKey>& keys)
{
    std::vector<PackedKey> packedKeys;
    packedKeys.reserve(keys.size());
    bool inOrder = true;
    for (uint32_t i = 0; i < keys.size(); ++i) {
        packedKeys.push_back(packed(keys[i], i));
        inOrder = inOrder && (i == 0 || packedKeys[i - 1] < packedKeys[i]);
    }
    // A folder listed before any of its facts are known has every key equal: the look above shows
    // the order is already right, where the sort would compare each result some fourteen times.
    if (inOrder)
        return std::nullopt;
    std::sort(packedKeys.begin(), packedKeys.end());
    std::vector<uint32_t> order;
    order.reserve(packedKeys.size());
    for (const PackedKey& key : packedKeys)
        order.push_back(key.place);
    return order;
}
