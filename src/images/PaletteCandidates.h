#pragma once

// Which colour regions a pixel can possibly fall into during palette analysis (expand 1.0), so the
// per-pixel loop runs the exact membership test only for those few instead of all 83. Every
// region's widened bounds are covered by a box, one interval set per axis; a region is a
// candidate for an HSV value when all three axes of its box hold it. Built once, read-only after.

#include <array>
#include <cstdint>

struct PaletteRegionMask {
    uint64_t low = 0;   // regions 0..63
    uint64_t high = 0;  // regions 64..82

    PaletteRegionMask operator&(const PaletteRegionMask& other) const { return {low & other.low, high & other.high}; }
    bool contains(int index) const { return index < 64 ? (low >> index) & 1 : (high >> (index - 64)) & 1; }
    void set(int index)
    {
        if (index < 64)
            low |= uint64_t(1) << index;
        else
            high |= uint64_t(1) << (index - 64);
    }
};

namespace PaletteCandidates {

// A superset of the regions whose membership test with expand 1.0 accepts the value; hue,
// saturation and brightness are those of RGBToHSV (0..1; values a little outside are clamped).
PaletteRegionMask candidates(double hue, double sat, double bright);

// Exactly the regions whose membership test with expand 1.0 accepts an opaque pixel of these
// bytes (its HSV from RGBToHSV). Every rule but the hue is looked up by the pixel's largest and
// smallest byte; the hue by a bucket, with the exact test only for regions whose hue bound falls
// inside that bucket.
PaletteRegionMask opaqueHits(int red, int green, int blue);

// byte / 255.0 for every byte: the same values without a division per pixel.
const std::array<double, 256>& byteFractions();

} // namespace PaletteCandidates
