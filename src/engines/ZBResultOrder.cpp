#include "engines/ZBResultOrder.h"

#include "engines/RadixSort.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <cmath>
#include <memory>
#include <tuple>
#include <vector>

namespace {

constexpr uint32_t kSign32 = 0x80000000u;
constexpr uint64_t kSign64 = 0x8000000000000000ull;

// Whole numbers that compare as the values do, lower values first.
uint64_t lowerFirst(int value)
{
    return uint32_t(value) ^ kSign32;
}

// Whole numbers that compare as the values do, higher values first; -0 and 0 are one value, and a
// value that is not a number is 0. Both are masked to 0 without a branch: most ratings are 0, in
// no order, and a branch on them was mispredicted about every third result.
uint64_t higherFirst(float value)
{
    uint32_t bits = std::bit_cast<uint32_t>(value);
    const uint32_t magnitude = bits & ~kSign32;
    bits &= -uint32_t((magnitude != 0) & (magnitude <= 0x7f800000u));
    return uint32_t(~(bits ^ (uint32_t(int32_t(bits) >> 31) | kSign32)));
}

uint64_t higherFirst(double value)
{
    uint64_t bits = std::bit_cast<uint64_t>(value);
    const uint64_t magnitude = bits & ~kSign64;
    bits &= -uint64_t((magnitude != 0) & (magnitude <= 0x7ff0000000000000ull));
    return ~(bits ^ (uint64_t(int64_t(bits) >> 63) | kSign64));
}

uint64_t higherFirst(qsizetype value)
{
    return ~(uint64_t(value) ^ kSign64);
}

// A key's four fields, each as a whole number of its own, in the order they decide.
constexpr size_t kFields = 4;
using FieldBits = std::array<uint64_t, kFields>;

// Inlined where it is called, so the fields stay in registers: returned through memory, the
// pass that gathers which bits differ waited on every key's store of them.
[[gnu::always_inline]] inline FieldBits fieldBitsOf(const ZBResultSortKey& key)
{
    return {lowerFirst(key.colourPosition), higherFirst(key.rating), higherFirst(key.tagCount), higherFirst(key.area)};
}

// The bits of a field that differ between some of the keys: bits outside them are the same in
// every key, so the field's order is that of the stretch between its lowest and highest such bit.
// Among a search's results most bits of every field are alike (a handful of ratings and tag
// counts, a colour position only in a colour search), so the stretches of all four and the place
// nearly always fit one 64-bit number, and a radix sort passes over only the bits that differ.
struct Stretch {
    int low = 0;
    int width = 0;
    uint64_t mask = 0;   // the differing bits, shifted down by low

    uint64_t of(uint64_t bits) const { return (bits >> low) & mask; }
};

struct Layout {
    std::array<Stretch, kFields> fields;
    int placeBits = 0;
    int keyBits = 0;
};

Layout layoutOf(std::span<const ZBResultSortKey> keys)
{
    FieldBits any{};
    FieldBits all{~uint64_t(0), ~uint64_t(0), ~uint64_t(0), ~uint64_t(0)};
    for (const ZBResultSortKey& key : keys) {
        const FieldBits bits = fieldBitsOf(key);
        any = {any[0] | bits[0], any[1] | bits[1], any[2] | bits[2], any[3] | bits[3]};
        all = {all[0] & bits[0], all[1] & bits[1], all[2] & bits[2], all[3] & bits[3]};
    }
    Layout layout;
    for (size_t f = 0; f < kFields; ++f) {
        const uint64_t differing = any[f] ^ all[f];
        if (!differing)
            continue;
        const int low = std::countr_zero(differing);
        const int width = int(std::bit_width(differing)) - low;
        layout.fields[f] = {low, width, differing >> low};
        layout.keyBits += layout.fields[f].width;
    }
    layout.placeBits = std::bit_width(uint32_t(keys.size() - 1));
    return layout;
}

// The fields' stretches above the place, in the order they decide.
template <typename Element>
Element packed(const FieldBits& bits, const Layout& layout, uint32_t place)
{
    Element element = 0;
    // A field alike in every key has no width and adds nothing.
    for (size_t f = 0; f < kFields; ++f)
        element = (element << layout.fields[f].width) | Element(layout.fields[f].of(bits[f]));
    return (element << layout.placeBits) | Element(place);
}

template <typename Element>
bool orderOfPacked(std::span<const ZBResultSortKey> keys, const Layout& layout, std::span<uint32_t> order)
{
    // Each written before it is read: room is not cleared first.
    const auto packedKeys = std::make_unique_for_overwrite<Element[]>(keys.size());
    const auto spare = std::make_unique_for_overwrite<Element[]>(keys.size());
    const std::span<Element> elements(packedKeys.get(), keys.size());
    // Results already in their order, as a list ordered before and ordered again, are left as
    // they are.
    bool inOrder = true;
    for (uint32_t i = 0; i < keys.size(); ++i) {
        elements[i] = packed<Element>(fieldBitsOf(keys[i]), layout, i);
        inOrder = inOrder && (i == 0 || elements[i - 1] < elements[i]);
    }
    if (inOrder)
        return false;
    // The place in the lowest bits makes every element distinct and settles ties by place, so the
    // radix passes need not touch it.
    const std::span<const Element> sorted =
        radixSort(elements, std::span<Element>(spare.get(), keys.size()), layout.placeBits, layout.keyBits);
    const Element placeMask = (Element(1) << layout.placeBits) - 1;
    for (size_t i = 0; i < sorted.size(); ++i)
        order[i] = uint32_t(sorted[i] & placeMask);
    return true;
}

// Keys too far apart for 128 bits (colour positions and areas of every kind at once): three words
// and the place, compared.
struct WideKey {
    uint64_t colourAndRating;
    uint64_t tagCount;
    uint64_t area;
    uint32_t place;

    auto tied() const { return std::tie(colourAndRating, tagCount, area, place); }
    bool operator<(const WideKey& other) const { return tied() < other.tied(); }
};

bool orderOfWide(std::span<const ZBResultSortKey> keys, std::span<uint32_t> order)
{
    std::vector<WideKey> wide(keys.size());
    for (uint32_t i = 0; i < keys.size(); ++i) {
        const FieldBits bits = fieldBitsOf(keys[i]);
        // The colour position and the rating take 32 bits each.
        wide[i] = {(bits[0] << 32) | bits[1], bits[2], bits[3], i};
    }
    if (std::is_sorted(wide.begin(), wide.end()))
        return false;
    std::sort(wide.begin(), wide.end());
    for (size_t i = 0; i < wide.size(); ++i)
        order[i] = wide[i].place;
    return true;
}

} // namespace

bool displayOrderOfKeys(std::span<const ZBResultSortKey> keys, std::span<uint32_t> order)
{
    assert(order.size() == keys.size() && "a place for each key");
    if (keys.size() < 2)
        return false;
    assert(keys.size() <= (uint64_t(1) << 32) && "a place is 32 bits");
    const Layout layout = layoutOf(keys);
    // Every key alike, as for a folder listed before any of its facts are known: in order as
    // they are.
    if (layout.keyBits == 0)
        return false;
    const int bits = layout.keyBits + layout.placeBits;
    if (bits <= 64)
        return orderOfPacked<uint64_t>(keys, layout, order);
    if (bits <= 128)
        return orderOfPacked<unsigned __int128>(keys, layout, order);
    return orderOfWide(keys, order);
}
