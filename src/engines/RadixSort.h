#pragma once

// A stable sort of whole numbers by a stretch of their bits: the elements end in the order of bits
// [lowBit, lowBit + keyBits), elements equal there in the order they had; the other bits ride
// along. A least-significant-digit radix sort, whose digits every element shares cost one
// counting pass and no move; short lists are compared.
//
// Threads: none of its own; one list per call.

#include <cstdint>
#include <vector>

void radixSort(std::vector<uint64_t>& elements, int lowBit, int keyBits);
void radixSort(std::vector<unsigned __int128>& elements, int lowBit, int keyBits);
