#pragma once

// How alike two palettes are, for ordering the results of a likeness search. Reads only the two
// palettes and the immutable close-colour table: any thread, no lock, no allocation.

#include <cstdint>

// Both arguments are 16 colour bytes, 255 marking empty slots. Higher is more alike: an exact
// match at the same slot scores the slot's full weight, a displaced match less, a neighbour of
// one of the candidate's colours 0, a missing colour -0.4 of it; earlier search slots weigh more,
// and each slot of difference in length costs 0.1. Search bytes 128..254 are passed over; any
// candidate byte outside the colour table (83..254) can only match exactly.
float PaletteMatchScore(const uint8_t* searchColors, const uint8_t* candidateColors);

// For palettes as parsed (ZBDocPalette::rawColors), whose empty slots read -1.
inline float PaletteMatchScore(const int8_t* searchColors, const int8_t* candidateColors)
{
    return PaletteMatchScore(reinterpret_cast<const uint8_t*>(searchColors),
                             reinterpret_cast<const uint8_t*>(candidateColors));
}
