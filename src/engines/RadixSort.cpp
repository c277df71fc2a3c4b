#include "engines/RadixSort.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstddef>
#include <utility>
#include <vector>

namespace {

// Digits of up to 11 bits: a digit's counts (2048 of them) stay in the first-level cache beside
// the streams a pass writes, and 100,000 results of a search's usual spread of keys take four
// passes rather than the six of bytes.
constexpr int kMaxDigitBits = 11;
// Below this many elements counting every digit costs more than comparing.
constexpr size_t kRadixFrom = 256;
// Enough digits for the widest element.
constexpr int kMaxPasses = (128 + kMaxDigitBits - 1) / kMaxDigitBits;

template <typename Element>
Element keyBitsOf(Element element, int lowBit, int keyBits)
{
    const Element shifted = element >> lowBit;
    return keyBits >= int(sizeof(Element) * 8) ? shifted : shifted & ((Element(1) << keyBits) - 1);
}

template <typename Element>
std::span<Element> sortByDigits(std::span<Element> elements, std::span<Element> spare, int lowBit, int keyBits)
{
    assert(lowBit >= 0 && keyBits >= 0 && lowBit + keyBits <= int(sizeof(Element) * 8) && "the key lies inside the element");
    const size_t count = elements.size();
    assert(spare.size() == count && "the passes move the elements through room as long");
    if (keyBits == 0 || count < 2)
        return elements;
    if (count < kRadixFrom) {
        std::stable_sort(elements.begin(), elements.end(), [lowBit, keyBits](Element a, Element b) {
            return keyBitsOf(a, lowBit, keyBits) < keyBitsOf(b, lowBit, keyBits);
        });
        return elements;
    }
    const int passes = (keyBits + kMaxDigitBits - 1) / kMaxDigitBits;
    const int digitBits = (keyBits + passes - 1) / passes;
    const size_t buckets = size_t(1) << digitBits;
    struct Digit {
        int shift;
        Element mask;
    };
    std::array<Digit, kMaxPasses> digits;
    for (int pass = 0; pass < passes; ++pass) {
        // The last digit stops where the key does: bits above it must not order.
        const int width = std::min(digitBits, keyBits - pass * digitBits);
        digits[size_t(pass)] = {lowBit + pass * digitBits, Element((uint64_t(1) << width) - 1)};
    }
    const auto digitOf = [&digits](Element element, int pass) {
        const Digit& digit = digits[size_t(pass)];
        return size_t((element >> digit.shift) & digit.mask);
    };
    // Every digit's counts in one pass over the elements.
    std::vector<uint32_t> counts(size_t(passes) * buckets, 0);
    for (const Element element : elements) {
        for (int pass = 0; pass < passes; ++pass)
            ++counts[size_t(pass) * buckets + digitOf(element, pass)];
    }
    Element* from = elements.data();
    Element* to = spare.data();
    for (int pass = 0; pass < passes; ++pass) {
        uint32_t* digitCounts = counts.data() + size_t(pass) * buckets;
        if (digitCounts[digitOf(from[0], pass)] == count)
            continue;
        uint32_t next = 0;
        for (size_t bucket = 0; bucket < buckets; ++bucket)
            next += std::exchange(digitCounts[bucket], next);
        for (size_t i = 0; i < count; ++i) {
            const Element element = from[i];
            to[digitCounts[digitOf(element, pass)]++] = element;
        }
        std::swap(from, to);
    }
    return from == elements.data() ? elements : spare;
}

} // namespace

std::span<uint64_t> radixSort(std::span<uint64_t> elements, std::span<uint64_t> spare, int lowBit, int keyBits)
{
    return sortByDigits(elements, spare, lowBit, keyBits);
}

std::span<unsigned __int128> radixSort(std::span<unsigned __int128> elements, std::span<unsigned __int128> spare,
                                       int lowBit, int keyBits)
{
    return sortByDigits(elements, spare, lowBit, keyBits);
}
