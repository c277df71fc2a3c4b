/*
 * Finds the palette regions of a colour by combining precomputed bit masks, where bit i stands for
 * entry i of ZBPaletteColour::paletteCArray. Each region is first reduced to a box of hue,
 * saturation and brightness intervals, from which two independent sets of tables are filled on
 * first use. One set serves candidates, which takes any HSV value and may name too many regions.
 * The other serves opaqueHits, which is exact for byte colours because it runs the real hue test
 * wherever a bucket cannot decide. The order of the region array must not change once the tables
 * exist.
 */
#include "images/PaletteCandidates.h"

#include "images/ZBPaletteColour.h"

#include <algorithm>
#include <bit>
#include <array>
#include <limits>
#include <vector>

namespace {

// Finer hue buckets leave fewer regions with a bound inside a given bucket, and so fewer exact hue
// tests per pixel. The opaque tables use this count too.
constexpr int kHueBuckets = 1024;
constexpr int kSatBuckets = 256;
constexpr int kBrightBuckets = 256;
// Covers rounding in the bucket arithmetic; a wider box only adds candidates, never loses one.
constexpr double kPad = 1e-6;
constexpr double kInf = std::numeric_limits<double>::infinity();

struct Interval {
    double low = -kInf;
    double high = kInf;
};

// An interval left at its default is infinite and so puts no limit on that axis.
struct RegionBox {
    Interval hue[2];  // a wrapping region's hues are two intervals
    int hueCount = 1;
    Interval sat;
    Interval bright;
};

// Conservative bounds of what colorInRange accepts with expand 1.0.
RegionBox boxOf(const ZBPaletteColour& region)
{
    RegionBox box;
    const double ds = kSatExpansion;
    const double db = kBrightExpansion;
    if (region.isWhite()) {
        // bright - 2 sat > threshold, with bright at most 1.
        const double threshold = region.brightLow() - db;
        // Saturation can only lower the left side, so brightness must beat the threshold even at
        // saturation 0. With a threshold of 0.8 and brightness 1, saturation must stay below 0.1.
        box.bright = {threshold - kPad, kInf};
        box.sat = {-kInf, (1.0 - threshold) / 2 + kPad};
        return box;
    }
    if (region.isBlack()) {
        box.bright = {-kInf, 0.11 + db + kPad};
        return box;
    }
    box.sat = {region.satLow() - ds - kPad, region.satHigh() + ds + kPad};
    box.bright = {region.brightLow() - db - kPad, region.brightHigh() + db + kPad};
    const double range = region.range();
    // The hue interval stays infinite here, so every hue passes.
    if (range == 1.0)
        return box;
    const double w = kHueExpansion * range;
    if (region.hueEnd() > region.hueStart()) {
        box.hue[0] = {region.hueStart() - w - kPad, region.hueEnd() + w + kPad};
        return box;
    }
    // The region runs through hue 0. With start 0.95, end 0.05 and w 0.01 it takes hues from 0.94
    // up and hues up to 0.06, apart from the pad. Equal start and end also come here.
    box.hue[0] = {region.hueStart() - w - kPad, kInf};
    box.hue[1] = {-kInf, region.hueEnd() + w + kPad};
    box.hueCount = 2;
    return box;
}

bool overlaps(const Interval& interval, double low, double high)
{
    // Touching ends count as overlap, which errs towards an extra candidate.
    return interval.low <= high && interval.high >= low;
}

template <int N>
struct AxisMasks {
    std::array<PaletteRegionMask, N> buckets{};

    static int bucketOf(double value)
    {
        // A value of exactly 1.0 gives N, one past the end, so it is clamped into the last bucket;
        // with 256 buckets, 0.5 lands in 128.
        const int bucket = int(value * N);
        return std::clamp(bucket, 0, N - 1);
    }

    void add(int region, const Interval* intervals, int count)
    {
        for (int b = 0; b < N; ++b) {
            const double low = double(b) / N;
            const double high = double(b + 1) / N;
            // The end buckets also take the values clamped into them.
            const double lowOpen = b == 0 ? -kInf : low;
            // Without the open ends, a region reaching only beyond 0 or 1 would be missing from
            // the bucket where bucketOf puts such values.
            const double highOpen = b == N - 1 ? kInf : high;
            for (int i = 0; i < count; ++i) {
                if (overlaps(intervals[i], lowOpen, highOpen))
                    buckets[b].set(region);
            }
        }
    }
};

struct CandidateTables {
    AxisMasks<kHueBuckets> hue;
    AxisMasks<kSatBuckets> sat;
    AxisMasks<kBrightBuckets> bright;
};

CandidateTables* buildTables()
{
    auto* tables = new CandidateTables;
    int count = 0;
    const ZBPaletteColour* const* regions = ZBPaletteColour::paletteCArray(&count);
    for (int i = 0; i < count; ++i) {
        const RegionBox box = boxOf(*regions[i]);
        tables->hue.add(i, box.hue, box.hueCount);
        tables->sat.add(i, &box.sat, 1);
        tables->bright.add(i, &box.bright, 1);
    }
    return tables;
}

// Built once and never freed, like the colour table it is made from.
const CandidateTables& tables()
{
    // The language runs this initialiser once even when several threads arrive together; the
    // others wait until the tables are complete.
    static CandidateTables* built = buildTables();
    return *built;
}

template <typename Fn>
void forEachRegion(const PaletteRegionMask& mask, Fn fn)
{
    for (int word = 0; word < 2; ++word) {
        uint64_t bits = word == 0 ? mask.low : mask.high;
        while (bits) {
            fn(word * 64 + std::countr_zero(bits));
            bits &= bits - 1;
        }
    }
}

// In HSV the value is the largest channel and the saturation is (largest - smallest) / largest, so
// those two bytes settle every rule except hue. Entries with min above max stay empty and are not
// looked up.
struct OpaqueTables {
    std::vector<PaletteRegionMask> satBright = std::vector<PaletteRegionMask>(256 * 256);  // [max * 256 + min]
    std::array<PaletteRegionMask, kHueBuckets> hueSure{};   // the hue test passes in the whole bucket
    std::array<PaletteRegionMask, kHueBuckets> hueMaybe{};  // a hue bound lies in the bucket
};

// Strict on both sides, so a bound that touches the bucket leaves the region to the exact test.
bool inside(const Interval& interval, double low, double high)
{
    return interval.low < low && interval.high > high;
}

OpaqueTables* buildOpaqueTables()
{
    auto* tables = new OpaqueTables;
    int count = 0;
    const ZBPaletteColour* const* regions = ZBPaletteColour::paletteCArray(&count);
    const auto& fraction = PaletteCandidates::byteFractions();
    for (int max = 0; max < 256; ++max) {
        for (int min = 0; min <= max; ++min) {
            // The saturation and value exactly as RGBToHSV makes them.
            const double v = fraction[max];
            const double d = v - fraction[min];
            // The guard avoids 0 / 0 for black and gives every grey saturation 0.
            const double s = d > 0 ? d / v : 0;
            PaletteRegionMask& mask = tables->satBright[size_t(max) * 256 + size_t(min)];
            for (int i = 0; i < count; ++i) {
                if (regions[i]->satBrightInRange(s, v, 1.0))
                    mask.set(i);
            }
        }
    }
    for (int i = 0; i < count; ++i) {
        const RegionBox box = boxOf(*regions[i]);
        for (int b = 0; b < kHueBuckets; ++b) {
            // The boxes already carry kPad. Widening the bucket by the same amount cancels it in
            // the inside test, while in the overlap test the two pads add up, so doubtful regions
            // go to hueMaybe.
            const double low = double(b) / kHueBuckets - kPad;
            const double high = double(b + 1) / kHueBuckets + kPad;
            bool sure = false;
            bool maybe = false;
            for (int k = 0; k < box.hueCount; ++k) {
                sure = sure || inside(box.hue[k], low, high);
                maybe = maybe || overlaps(box.hue[k], low, high);
            }
            // A region enters at most one of the two masks, and one in neither is rejected without
            // a test. White, black and full-range regions have infinite hue intervals, so they are
            // sure in every bucket.
            if (sure)
                tables->hueSure[b].set(i);
            else if (maybe)
                tables->hueMaybe[b].set(i);
        }
    }
    return tables;
}

const OpaqueTables& opaqueTables()
{
    static OpaqueTables* built = buildOpaqueTables();
    return *built;
}

} // namespace

namespace PaletteCandidates {

const std::array<double, 256>& byteFractions()
{
    // The table builder and the pixel lookup both read these values, so a precomputed saturation
    // or brightness is the same double the pixel would give.
    static const std::array<double, 256> table = [] {
        std::array<double, 256> fractions{};
        for (int i = 0; i < 256; ++i)
            fractions[i] = i / 255.0;
        return fractions;
    }();
    return table;
}

PaletteRegionMask opaqueHits(int red, int green, int blue)
{
    const OpaqueTables& t = opaqueTables();
    const auto& fraction = byteFractions();
    double h = 0, s = 0, v = 0;
    RGBToHSV(fraction[red], fraction[green], fraction[blue], &h, &s, &v);
    const int max = std::max({red, green, blue});
    const int min = std::min({red, green, blue});
    // Bytes 200, 100 and 50 read entry 200 * 256 + 50 = 51250.
    const PaletteRegionMask satBright = t.satBright[size_t(max) * 256 + size_t(min)];
    const int bucket = AxisMasks<kHueBuckets>::bucketOf(h);
    PaletteRegionMask hue = t.hueSure[bucket];
    const ZBPaletteColour* const* regions = ZBPaletteColour::paletteCArray(nullptr);
    // Masking with satBright first spares the hue test for regions that have already failed.
    forEachRegion(t.hueMaybe[bucket] & satBright, [&](int i) {
        if (regions[i]->hueInRange(h, 1.0))
            hue.set(i);
    });
    // hueSure ignores saturation and brightness, so this last mask is what removes the regions
    // that fail those rules.
    return satBright & hue;
}


PaletteRegionMask candidates(double hue, double sat, double bright)
{
    // A region with no limit on an axis has its bit set in all of that axis's buckets, so that
    // axis never rules it out.
    const CandidateTables& t = tables();
    return t.hue.buckets[t.hue.bucketOf(hue)] & t.sat.buckets[t.sat.bucketOf(sat)]
        & t.bright.buckets[t.bright.bucketOf(bright)];
}

} // namespace PaletteCandidates
