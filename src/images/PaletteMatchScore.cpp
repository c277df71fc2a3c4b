#include "images/PaletteMatchScore.h"

#include "images/ZBDocPalette.h"
#include "images/ZBPaletteColour.h"

#include <array>
#include <bitset>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

constexpr float kFrontWeighting = 28.8f;
constexpr float kPositionDifferenceWeighting = 0.0625f;
constexpr float kMissCredit = -0.4f;
constexpr double kLengthPenalty = 0.1;
constexpr uint8_t kEmptySlot = 255;

using ColourSet = std::bitset<kPaletteColourCount>;

// Row r of the close-colour table as a set, read up to the row's first empty slot. Built once;
// a score then tests "c stands in the row of any candidate colour" with one OR per candidate slot.
const std::array<ColourSet, kPaletteColourCount>& closeSets()
{
    static const auto* sets = [] {
        auto* built = new std::array<ColourSet, kPaletteColourCount>();
        const ZBCloseColourTable& table = ZBPaletteColour::closeColours();
        for (int row = 0; row < kPaletteColourCount; ++row) {
            for (uint8_t neighbour : table[size_t(row)]) {
                if (neighbour == kEmptySlot)
                    break;
                if (neighbour < kPaletteColourCount)
                    (*built)[size_t(row)].set(neighbour);
            }
        }
        return built;
    }();
    return *sets;
}

int paletteLength(const uint8_t* colors)
{
    int length = 0;
    while (length < kPaletteSlots && colors[length] != kEmptySlot)
        ++length;
    return length;
}

// Credit of a match displaced by d slots: 1 at the same slot, falling to 1 - sqrt(15/16).
const std::array<float, kPaletteSlots>& displacedCredits()
{
    static const std::array<float, kPaletteSlots> credits = [] {
        std::array<float, kPaletteSlots> built{};
        for (int d = 0; d < kPaletteSlots; ++d)
            built[size_t(d)] = 1.0f - std::sqrt(float(d) * kPositionDifferenceWeighting);
        return built;
    }();
    return credits;
}

} // namespace

float PaletteMatchScore(const uint8_t* searchColors, const uint8_t* candidateColors)
{
    const auto& sets = closeSets();
    const auto& credits = displacedCredits();
    const int searchLength = paletteLength(searchColors);
    const int candidateLength = paletteLength(candidateColors);

    // Where each byte last stands in the candidate (a later equal byte decides the credit), and the
    // union of the close rows of its real colours. Bytes 83..254 have no row to read.
    std::array<int8_t, 256> lastSlot;
    std::memset(lastSlot.data(), -1, lastSlot.size());
    ColourSet nearCandidate;
    for (int j = 0; j < candidateLength; ++j) {
        const uint8_t colour = candidateColors[j];
        lastSlot[colour] = int8_t(j);
        if (colour < kPaletteColourCount)
            nearCandidate |= sets[colour];
    }

    float score = 0.0f;
    for (int i = 0; i < searchLength; ++i) {
        const uint8_t colour = searchColors[i];
        if (colour >= 128)
            continue;
        // An exact match's credit is always above 0, so a neighbour (credit 0) never outranks it.
        float credit = kMissCredit;
        if (lastSlot[colour] >= 0)
            credit = credits[size_t(std::abs(i - lastSlot[colour]))];
        else if (colour < kPaletteColourCount && nearCandidate.test(colour))
            credit = 0.0f;
        score += (kFrontWeighting - float(i)) / kFrontWeighting * credit;
    }
    return float(double(score) - kLengthPenalty * std::abs(searchLength - candidateLength));
}
