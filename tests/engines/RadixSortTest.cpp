/*
 * Checks radixSort on 64-bit and 128-bit unsigned elements, using tables of sizes and key
 * positions. For each row, expectStableOrderByStretch fills a vector from a seeded generator,
 * sorts a copy with std::stable_sort and compares it with what radixSort returns. The result is
 * read through the returned span, so the check does not depend on which of the two buffers holds
 * it.
 */
#include "engines/RadixSort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

// The radix order against std::stable_sort by the same stretch of bits: bits outside the stretch
// must neither order nor be lost, and equal stretches keep their order.

namespace {

template <typename Element>
Element stretchOf(Element element, int lowBit, int keyBits)
{
    const Element shifted = element >> lowBit;
    // Shifting by the full width of the type is undefined, so a key as wide as the element skips
    // the mask. With lowBit 17 and keyBits 30, bits 17 to 46 remain.
    return keyBits == int(sizeof(Element) * 8) ? shifted : shifted & ((Element(1) << keyBits) - 1);
}

template <typename Element>
Element randomElement(std::mt19937_64& random)
{
    if constexpr (sizeof(Element) > sizeof(uint64_t))
        return (Element(random()) << 64) | random();
    else
        return random();
}

struct Case {
    const char* name;
    size_t count;
    int lowBit;
    int keyBits;
};

template <typename Element>
void expectStableOrderByStretch(const Case& c)
{
    std::mt19937_64 random(c.count * 131 + size_t(c.lowBit));
    std::vector<Element> elements(c.count);
    for (Element& element : elements)
        element = randomElement<Element>(random);
    // Every other stretch forced to one of three values, so ties are many and the bits outside
    // the stretch would show if they ordered.
    const Element stretchMask = stretchOf(~Element(0), 0, c.keyBits) << c.lowBit;
    // A one-bit key at bit 63 turns the drawn value 2 into 0, as its bit is shifted out. With no
    // key the mask is 0 and the elements stay as drawn.
    for (size_t i = 0; i < elements.size(); i += 2)
        elements[i] = (elements[i] & ~stretchMask) | ((Element(random() % 3) << c.lowBit) & stretchMask);
    std::vector<Element> expected = elements;
    std::stable_sort(expected.begin(), expected.end(), [&c](Element a, Element b) {
        return stretchOf(a, c.lowBit, c.keyBits) < stretchOf(b, c.lowBit, c.keyBits);
    });
    std::vector<Element> spare(elements.size());
    const std::span<Element> sorted = radixSort(std::span<Element>(elements), spare, c.lowBit, c.keyBits);
    // Given both ends, std::equal compares the lengths too, so a lost element fails the check.
    EXPECT_TRUE(std::equal(sorted.begin(), sorted.end(), expected.begin(), expected.end())) << c.name;
}

TEST(RadixSortTest, OrdersByTheStretchAloneAndKeepsTies)
{
    const Case cases[] = {
        {"nothing", 0, 0, 64},
        {"one", 1, 3, 20},
        {"two", 2, 0, 64},
        {"short, compared", 255, 17, 30},
        {"shortest counted", 256, 17, 30},
        {"just past it", 257, 17, 30},
        {"many, whole element", 100000, 0, 64},
        {"many, middle bits", 100000, 17, 41},
        {"many, a key of one digit", 100000, 40, 5},
        {"many, the top bit alone", 100000, 63, 1},
        {"many, no key", 1000, 10, 0},
    };
    for (const Case& c : cases)
        expectStableOrderByStretch<uint64_t>(c);
}

TEST(RadixSortTest, WideElementsOrderByTheirUpperBitsToo)
{
    // The third row ends at bit 120, which leaves 8 bits above the stretch and 20 below it.
    const Case cases[] = {
        {"short", 200, 30, 98},
        {"high half", 50000, 64, 64},
        {"across the halves", 50000, 20, 100},
        {"all of it", 3000, 0, 128},
    };
    for (const Case& c : cases)
        expectStableOrderByStretch<unsigned __int128>(c);
}

} // namespace
