#pragma once

// How alike two palettes are, for ordering the results of a likeness search. Reads only the two
// palettes and the immutable close-colour table: any thread, no lock, no allocation.

#include <array>
#include <cstdint>
#include <optional>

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

// One search palette made ready to score many candidates, as a likeness search scores every
// result: what each candidate byte means for the search's slots is worked out once, so a score
// reads one entry per candidate colour and walks the search's slots once. Gives exactly
// PaletteMatchScore's float. Immutable once made: any thread.
class PaletteMatcher {
public:
    explicit PaletteMatcher(const uint8_t* searchColors);
    explicit PaletteMatcher(const int8_t* searchColors)
        : PaletteMatcher(reinterpret_cast<const uint8_t*>(searchColors))
    {
    }

    float score(const uint8_t* candidateColors) const;
    float score(const int8_t* candidateColors) const { return score(reinterpret_cast<const uint8_t*>(candidateColors)); }
    // The score when it is floor or more; otherwise nothing, or the score. A search that keeps
    // only its best matches passes the least score it would still keep, and most candidates are
    // then told from their colours alone, without summing their slots.
    std::optional<float> scoreReaching(const uint8_t* candidateColors, float floor) const;
    std::optional<float> scoreReaching(const int8_t* candidateColors, float floor) const
    {
        return scoreReaching(reinterpret_cast<const uint8_t*>(candidateColors), floor);
    }

private:
    // For one candidate byte, bit i of each mask stands for search slot i.
    struct ByteMeaning {
        uint16_t exact = 0;   // the slot holds this very byte
        uint16_t near = 0;    // the slot's colour stands in this byte's close-colour row
    };
    std::array<ByteMeaning, 256> _meanings{};
    uint16_t _scoredSlots = 0;   // the search's slots before its first empty one, bytes 0..127
    int _searchLength = 0;
};
