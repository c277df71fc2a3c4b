#pragma once

// A stable sort of whole numbers by a stretch of their bits: the elements end in the order of bits
// [lowBit, lowBit + keyBits), elements equal there in the order they had; the other bits ride
// along. A least-significant-digit radix sort, whose digits every element shares cost one
// counting pass and no move; short lists are compared.
//
// Threads: none of its own; one list per call. Allocates nothing.

#include <cstdint>
#include <span>

// spare: room as long as elements, for the passes to move them through. Returns where the sorted
// elements lie: elements or spare (whose other is then left in disorder).
std::span<uint64_t> radixSort(std::span<uint64_t> elements, std::span<uint64_t> spare, int lowBit, int keyBits);
std::span<unsigned __int128> radixSort(std::span<unsigned __int128> elements, std::span<unsigned __int128> spare,
                                       int lowBit, int keyBits);
