#include "images/PaletteMatchScore.h"

#include "images/ZBDocPalette.h"
#include "images/ZBPaletteColour.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace {

constexpr float kFrontWeighting = 28.8f;
constexpr float kPositionDifferenceWeighting = 0.0625f;
constexpr float kMissCredit = -0.4f;
constexpr double kLengthPenalty = 0.1;
constexpr uint8_t kEmptySlot = 255;

// The close-colour table turned about: for each colour, the rows (candidate colours) that hold it,
// each row read up to its first empty slot. Built once; a matcher then marks, for each of its
// colours, the few candidate bytes it is a neighbour of.
struct RowsHolding {
    int count = 0;
    std::array<uint8_t, kPaletteColourCount> rows{};
};

const std::array<RowsHolding, kPaletteColourCount>& rowsHoldingColour()
{
    static const auto* holding = [] {
        auto* built = new std::array<RowsHolding, kPaletteColourCount>();
        const ZBCloseColourTable& table = ZBPaletteColour::closeColours();
        for (int row = 0; row < kPaletteColourCount; ++row) {
            std::array<bool, kPaletteColourCount> listed{};
            for (uint8_t neighbour : table[size_t(row)]) {
                if (neighbour == kEmptySlot)
                    break;
                if (neighbour >= kPaletteColourCount || listed[neighbour])
                    continue;
                listed[neighbour] = true;
                RowsHolding& of = (*built)[neighbour];
                of.rows[size_t(of.count++)] = uint8_t(row);
            }
        }
        return built;
    }();
    return *holding;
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

// The weight of search slot i, (28.8 - i) / 28.8, worked out in single precision as the sum of a
// score always was, so a table read gives the very same float.
const std::array<float, kPaletteSlots>& slotWeights()
{
    static const std::array<float, kPaletteSlots> weights = [] {
        std::array<float, kPaletteSlots> built{};
        for (int i = 0; i < kPaletteSlots; ++i)
            built[size_t(i)] = (kFrontWeighting - float(i)) / kFrontWeighting;
        return built;
    }();
    return weights;
}

// What search slot i adds to a score, weight times credit, worked out as the sum always did: an
// exact match displaced by d slots at d (0..15), a miss at kMissTerm, a neighbour after it.
constexpr int kMissTerm = kPaletteSlots;
using SlotTermRow = std::array<float, kPaletteSlots + 2>;
const std::array<SlotTermRow, kPaletteSlots>& slotTerms()
{
    static const std::array<SlotTermRow, kPaletteSlots> terms = [] {
        std::array<SlotTermRow, kPaletteSlots> built{};
        for (int i = 0; i < kPaletteSlots; ++i) {
            const float weight = slotWeights()[size_t(i)];
            for (int d = 0; d < kPaletteSlots; ++d)
                built[size_t(i)][size_t(d)] = weight * displacedCredits()[size_t(d)];
            built[size_t(i)][kMissTerm] = weight * kMissCredit;
            built[size_t(i)][kMissTerm + 1] = weight * 0.0f;
        }
        return built;
    }();
    return terms;
}

// The weights of the slots a mask names, summed: a table per half of the mask.
double weightOfSlots(uint16_t mask)
{
    using HalfTable = std::array<double, 256>;
    static const std::array<HalfTable, 2> halves = [] {
        std::array<HalfTable, 2> built{};
        for (int half = 0; half < 2; ++half) {
            for (int bits = 0; bits < 256; ++bits) {
                for (int b = 0; b < 8; ++b) {
                    if (bits & (1 << b))
                        built[size_t(half)][size_t(bits)] += double(slotWeights()[size_t(half * 8 + b)]);
                }
            }
        }
        return built;
    }();
    return halves[0][mask & 0xFF] + halves[1][mask >> 8];
}

} // namespace

PaletteMatcher::PaletteMatcher(const uint8_t* searchColors)
{
    const auto& holding = rowsHoldingColour();
    _searchLength = paletteLength(searchColors);
    for (int i = 0; i < _searchLength; ++i) {
        const uint8_t colour = searchColors[i];
        if (colour >= 128)
            continue;
        const auto bit = uint16_t(1u << i);
        _scoredSlots |= bit;
        _meanings[colour].exact |= bit;
        if (colour >= kPaletteColourCount)
            continue;
        const RowsHolding& rows = holding[colour];
        for (int r = 0; r < rows.count; ++r)
            _meanings[rows.rows[size_t(r)]].near |= bit;
    }
}

std::optional<float> PaletteMatcher::scoreReaching(const uint8_t* candidateColors, float floor) const
{
    const auto& terms = slotTerms();

    // Which slots' colours the candidate holds, and which neighbour any of its colours: enough to
    // tell most candidates from the floor, so where each colour stands is found only for the rest.
    const int candidateLength = paletteLength(candidateColors);
    uint16_t exact = 0;
    uint16_t near = 0;
    for (int k = 0; k < candidateLength; ++k) {
        const ByteMeaning meaning = _meanings[candidateColors[k]];
        near |= meaning.near;
        exact |= meaning.exact;
    }
    const double lengthPenalty = kLengthPenalty * std::abs(_searchLength - candidateLength);

    // At best every exact match stands at its own slot: a candidate that cannot reach the floor
    // even so is not summed. The margin covers the rounding of the sum below, which is some
    // hundred thousand times smaller.
    const auto missed = uint16_t(_scoredSlots & ~(exact | near));
    const double bound = weightOfSlots(exact) + double(kMissCredit) * weightOfSlots(missed) - lengthPenalty;
    if (bound + 1e-3 < double(floor))
        return std::nullopt;

    // Where each search slot's colour last stands in the candidate (a later equal byte decides the
    // credit). A search palette holds each colour once, so a candidate byte marks one slot at most;
    // slot 16 takes the bytes that mark none, so neither needs a branch.
    std::array<uint8_t, kPaletteSlots + 1> lastSlot{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    for (int k = 0; k < candidateLength; ++k) {
        const uint16_t marked = _meanings[candidateColors[k]].exact;
        lastSlot[size_t(std::countr_zero(uint32_t(marked) | 0x10000u))] = uint8_t(k);
        // A search palette that holds a colour twice.
        for (uint16_t more = uint16_t(marked & (marked - 1)); more; more &= uint16_t(more - 1))
            lastSlot[size_t(std::countr_zero(more))] = uint8_t(k);
    }

    // Summed slot by slot in the search's order, in single precision: equal palettes must score
    // equal floats whichever way they are scored, or ties would order differently. An exact
    // match's credit is always above 0, so a neighbour (credit 0) never outranks it.
    float score = 0.0f;
    for (uint16_t left = _scoredSlots; left; left &= uint16_t(left - 1)) {
        const int i = std::countr_zero(left);
        const int isExact = (exact >> i) & 1;
        const int isNear = (near >> i) & 1;
        const int displacement = std::abs(i - int(lastSlot[size_t(i)]));
        score += terms[size_t(i)][size_t(isExact ? displacement : kMissTerm + isNear)];
    }
    return float(double(score) - lengthPenalty);
}

float PaletteMatcher::score(const uint8_t* candidateColors) const
{
    return *scoreReaching(candidateColors, -std::numeric_limits<float>::infinity());
}

float PaletteMatchScore(const uint8_t* searchColors, const uint8_t* candidateColors)
{
    return PaletteMatcher(searchColors).score(candidateColors);
}
