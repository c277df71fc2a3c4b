/*
 * Checks the table of 83 colour regions and the lookups built on it. Index 0 is black, 1 to 6 are
 * hue families that overlap the spot colours, and 7 to 82 are white, greys and slices of the
 * families. A lookup by hue, saturation and brightness uses the exact bounds, while the image
 * analysis uses widened ones. For the analysis, colorInRange with full widening is the reference:
 * the candidate mask may hold more regions than it accepts but never fewer, and the mask for
 * opaque pixels must match it exactly.
 */
#include "images/PaletteCandidates.h"
#include "images/ZBPaletteColour.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

struct HsvCase {
    const char* what;
    double hue, sat, bright;
    int expected;
};

TEST(PaletteColourLookup, AnswersTheFirstExactRegionInTableOrder)
{
    const auto& regions = ZBPaletteColour::paletteArray();
    ASSERT_EQ(regions.size(), 83);
    // Hue 0.95 also lies in family 1, which runs from 0.911 through 0 to 0.108, yet the answer is
    // slice 22: the lookup does not name families. -1 means that no region holds the colour within
    // its exact bounds.
    const HsvCase cases[] = {
        {"wrapping family and its bright slice: spots win", 0.95, 0.8, 0.9, 22},
        {"white before light grey", 0.4, 0.03, 0.95, 7},
        {"black whatever hue and saturation", 0.6, 0.9, 0.1, 0},
        {"pure grey mid brightness has no exact region", 0.0, 0.0, 0.5, -1},
        {"pure grey just below white", 0.0, 0.0, 0.86, -1},
        {"first mid slice of the reds", 0.93, 0.7, 0.5, 13},
        {"hue 0 lies in the red slice that wraps", 0.0, 0.7, 0.5, 14},
        {"hue just under 1 lies in the same slice", 0.999, 0.7, 0.5, 14},
        {"just past the wrap, still slice 2", 0.005, 0.7, 0.5, 14},
        {"third red slice", 0.02, 0.7, 0.5, 15},
        {"first mid slice of family 6", 0.8, 0.7, 0.5, 76},
        {"pale oranges and yellows", 0.15, 0.3, 0.8, 30},
        {"dark grey", 0.3, 0.3, 0.2, 10},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ZBPaletteColour::hsvToSpotColourIndex(c.hue, c.sat, c.bright), c.expected) << c.what;
}

TEST(PaletteColourLookup, SliceBoundsAreClosedBelowAndOpenAbove)
{
    const auto& regions = ZBPaletteColour::paletteArray();
    // Slices 15 and 16 meet at 0.059028: the shared bound belongs to the upper slice.
    const double edge = regions[16]->hueStart();
    EXPECT_EQ(regions[15]->hueEnd(), edge);
    EXPECT_NEAR(edge, 0.059028, 1e-6);
    EXPECT_EQ(ZBPaletteColour::hsvToSpotColourIndex(edge, 0.7, 0.5), 16);
    // nextafter gives the closest double below the edge, so no value is lost between the two
    // slices.
    EXPECT_EQ(ZBPaletteColour::hsvToSpotColourIndex(std::nextafter(edge, 0.0), 0.7, 0.5), 15);
    // A region that wraps through hue 0 has an open lower hue bound, so the exact start of slice
    // 14 lies in no slice (its neighbour 13 ends there, open).
    EXPECT_EQ(ZBPaletteColour::hsvToSpotColourIndex(regions[14]->hueStart(), 0.7, 0.5), -1);
    EXPECT_EQ(ZBPaletteColour::hsvToSpotColourIndex(std::nextafter(regions[14]->hueStart(), 1.0), 0.7, 0.5), 14);
    // Five bounds make four slices, each about 0.0493 wide. Slice 14 runs from 0.960417 to
    // 0.009722; a start above the end marks a region that wraps through hue 0.
    const double sliceBounds[] = {0.911111, 0.960417, 0.009722, 0.059028, 0.108333};
    for (int k = 0; k < 4; ++k) {
        EXPECT_NEAR(regions[13 + k]->hueStart(), sliceBounds[k], 1e-6) << k;
        EXPECT_NEAR(regions[13 + k]->hueEnd(), sliceBounds[k + 1], 1e-6) << k;
    }
    // The last slice ends at the bound where slice 13 starts, which closes the hue circle.
    EXPECT_NEAR(regions[82]->hueStart(), 0.816806, 1e-6);
    EXPECT_NEAR(regions[82]->hueEnd(), 0.911111, 1e-6);
}

TEST(PaletteColourLookup, ExpandWidensBlackFamiliesAndGreys)
{
    // The fourth argument sets the widening: 0 tests the exact bounds, 1 the full expansion. Pure
    // grey at brightness 0.5 belongs to region 9 only when widened.
    const auto& r = ZBPaletteColour::paletteArray();
    EXPECT_TRUE(r[0]->colorInRange(0.5, 0.5, 0.169, 1.0));
    EXPECT_FALSE(r[0]->colorInRange(0.5, 0.5, 0.171, 1.0));
    EXPECT_TRUE(r[1]->colorInRange(0.0, 0.031, 0.7, 1.0));
    EXPECT_FALSE(r[1]->colorInRange(0.0, 0.029, 0.7, 1.0));
    EXPECT_FALSE(r[1]->colorInRange(0.0, 0.031, 0.5, 1.0)) << "below 0.59 a family needs more saturation";
    EXPECT_FALSE(r[9]->colorInRange(0.0, 0.0, 0.5, 0.0));
    EXPECT_TRUE(r[9]->colorInRange(0.0, 0.0, 0.5, 1.0));
}

TEST(PaletteColourLookup, OutOfRangeIndicesAnswerDefaults)
{
    EXPECT_EQ(ZBPaletteColour::indexToNSColor(83), QColor(Qt::black));
    EXPECT_EQ(ZBPaletteColour::indexToNSColor(-1), QColor(Qt::black));
    EXPECT_EQ(ZBPaletteColour::indexToPrimaryColour(7), 0);
    EXPECT_EQ(ZBPaletteColour::indexToPrimaryColour(13), 1);
    EXPECT_EQ(ZBPaletteColour::indexToPrimaryColour(82), 6);
    EXPECT_EQ(ZBPaletteColour::indexToPrimaryColour(83), -1);
    EXPECT_TRUE(ZBPaletteColour::imageFromPaletteIndex(83, 10).isNull());
    // Channels run from 0 to 1, so this is white; on a scale to 255 it would be nearly black.
    EXPECT_EQ(ZBPaletteColour::rgbToSpotColourIndex(1, 1, 1), 7);
}

TEST(PaletteColourTable, DisplayHuesAreRangeCentres)
{
    const auto& r = ZBPaletteColour::paletteArray();
    EXPECT_NEAR(r[1]->hue(), 0.009722, 1e-6);
    // Slice 14 wraps, so its end counts as 1.009722 and the centre is (0.960417 + 1.009722) / 2 =
    // 0.98507. A plain mean of the two bounds would give 0.485, on the far side of the circle.
    EXPECT_NEAR(r[14]->hue(), 0.985069, 1e-6);
    // The tolerance is looser because QColor rounds the components it stores.
    EXPECT_NEAR(r[14]->colour().hsvHueF(), 0.985069, 1e-3);
}

TEST(PaletteColourTable, CloseColourRows)
{
    const ZBCloseColourTable& close = ZBPaletteColour::closeColours();
    auto row = [&](int index) {
        std::vector<int> used;
        for (uint8_t entry : close[index]) {
            if (entry != 255)
                used.push_back(entry);
        }
        return used;
    };
    for (int i = 0; i <= 6; ++i)
        EXPECT_TRUE(row(i).empty()) << i;
    EXPECT_EQ(row(7), (std::vector<int>{8}));
    EXPECT_EQ(row(8), (std::vector<int>{7}));
    EXPECT_EQ(row(9), (std::vector<int>{12, 27, 36, 51, 60, 75}));
    EXPECT_EQ(row(10), (std::vector<int>{11, 26, 35, 50, 59, 74}));
    EXPECT_EQ(row(13), (std::vector<int>{14, 77}));
    // Slice 15 starts where 14 ends, at 0.009722, and is still not listed, so touching bounds
    // alone do not make two regions neighbours.
    EXPECT_EQ(row(14), (std::vector<int>{13})) << "no neighbours across hue 0";
    EXPECT_EQ(row(21), (std::vector<int>{17, 20, 30, 31, 32}));
    EXPECT_EQ(row(66), (std::vector<int>{54, 55, 56, 65, 67, 68}));
    EXPECT_EQ(row(82), (std::vector<int>{22, 81}));
    for (int i = 0; i < kPaletteColourCount; ++i)
        EXPECT_LT(row(i).size(), 12u) << i;
}

struct RgbCase {
    double r, g, b;
    double h, s, v;
};

TEST(PaletteColourTable, RgbToHsvOfPrimariesAndGreys)
{
    // Hue is a fraction of a full turn. Greys have no hue and black has no saturation either; both
    // must come out as 0, not as the result of a division by zero. In the last row brightness is
    // the largest channel, 0.5, and saturation is (0.5 - 0.2) / 0.5 = 0.6.
    const RgbCase cases[] = {
        {1, 0, 0, 0, 1, 1},           {0, 1, 0, 1.0 / 3, 1, 1},   {0, 0, 1, 2.0 / 3, 1, 1},
        {1, 1, 0, 1.0 / 6, 1, 1},     {1, 0, 1, 5.0 / 6, 1, 1},   {0, 1, 1, 0.5, 1, 1},
        {0.5, 0.5, 0.5, 0, 0, 0.5},   {0, 0, 0, 0, 0, 0},         {1, 1, 1, 0, 0, 1},
        {0.5, 0.2, 0.2, 0, 0.6, 0.5},
    };
    for (const auto& c : cases) {
        // -1 is outside the valid range, so an output left unwritten fails.
        double h = -1, s = -1, v = -1;
        RGBToHSV(c.r, c.g, c.b, &h, &s, &v);
        EXPECT_NEAR(h, c.h, 1e-12) << c.r << "," << c.g << "," << c.b;
        EXPECT_NEAR(s, c.s, 1e-12);
        EXPECT_NEAR(v, c.v, 1e-12);
    }
}

TEST(PaletteColourTable, SwatchIsMadeOnceAtTheFirstHeight)
{
    // The size check holds only if nothing in the same process has asked for swatch 3 at another
    // height before.
    const QImage first = ZBPaletteColour::imageFromPaletteIndex(3, 10);
    ASSERT_FALSE(first.isNull());
    EXPECT_EQ(first.size(), QSize(40, 10));
    const QImage second = ZBPaletteColour::imageFromPaletteIndex(3, 30);
    EXPECT_EQ(second.size(), QSize(40, 10));
    EXPECT_EQ(second.cacheKey(), first.cacheKey());
    // A grey swatch runs from its dark end to its light end.
    const QImage grey = ZBPaletteColour::imageFromPaletteIndex(9, 8);
    EXPECT_LT(qGray(grey.pixel(0, 4)), qGray(grey.pixel(31, 4)));
}

// The analysis tests only the candidate regions of a value; a region missing from its candidates
// would silently lose counts.
TEST(PaletteCandidatesTest, CandidatesHoldEveryRegionThatAccepts)
{
    int count = 0;
    const ZBPaletteColour* const* regions = ZBPaletteColour::paletteCArray(&count);
    ASSERT_EQ(count, 83);
    std::vector<double> hues{0.0, 1.0, 0.5};
    std::vector<double> levels{0.0, 1.0};
    for (int i = 0; i < count; ++i) {
        // The hue widening is in proportion to the region's own width, so the values most likely
        // to go wrong lie at the edge itself and at w on either side of it.
        const double w = kHueExpansion * regions[i]->range();
        for (double edge : {regions[i]->hueStart(), regions[i]->hueEnd()}) {
            for (double x : {edge, edge - w, edge + w})
                hues.insert(hues.end(), {x, std::nextafter(x, 0.0), std::nextafter(x, 1.0)});
        }
        for (double edge : {regions[i]->satLow(), regions[i]->satHigh(), regions[i]->brightLow(), regions[i]->brightHigh()}) {
            for (double x : {edge - 0.06, edge - 0.04, edge, edge + 0.04, edge + 0.06})
                levels.insert(levels.end(), {x, std::nextafter(x, 0.0), std::nextafter(x, 1.0)});
        }
    }
    std::erase_if(hues, [](double h) { return h < 0 || h > 1; });
    std::erase_if(levels, [](double x) { return x < 0 || x > 1; });
    std::mt19937 random(7);
    std::uniform_int_distribution<size_t> pickHue(0, hues.size() - 1), pickLevel(0, levels.size() - 1);
    std::uniform_real_distribution<double> unit(0, 1);
    int missed = 0;
    for (int n = 0; n < 300000; ++n) {
        // Even rounds combine the collected edge values, where a rounding slip would show; odd
        // rounds take any value from 0 to 1.
        const bool edges = n % 2 == 0;
        const double h = edges ? hues[pickHue(random)] : unit(random);
        const double s = edges ? levels[pickLevel(random)] : unit(random);
        const double b = edges ? levels[pickLevel(random)] : unit(random);
        const PaletteRegionMask mask = PaletteCandidates::candidates(h, s, b);
        for (int i = 0; i < count; ++i) {
            // Only a missing region is an error; a candidate that refuses the value costs time but
            // no count. The order of the conditions matters: missed grows for each missing region,
            // while only the first four are reported.
            if (regions[i]->colorInRange(h, s, b, 1.0) && !mask.contains(i) && ++missed < 5)
                ADD_FAILURE() << "region " << i << " missing for " << h << "," << s << "," << b;
        }
    }
    EXPECT_EQ(missed, 0);
}

} // namespace

namespace {

// Opaque pixels take the table path; it must agree with the membership test of every region.
TEST(PaletteCandidatesTest, OpaqueHitsAreExactlyTheAcceptingRegions)
{
    int count = 0;
    const ZBPaletteColour* const* regions = ZBPaletteColour::paletteCArray(&count);
    std::mt19937 random(3);
    int wrong = 0;
    auto check = [&](int r, int g, int b) {
        double h = 0, s = 0, v = 0;
        RGBToHSV(r / 255.0, g / 255.0, b / 255.0, &h, &s, &v);
        const PaletteRegionMask hits = PaletteCandidates::opaqueHits(r, g, b);
        for (int i = 0; i < count; ++i) {
            // Here != fails on a region too many as well as on one missing, unlike the candidate
            // test, which allows extras.
            if (regions[i]->colorInRange(h, s, v, 1.0) != hits.contains(i) && ++wrong < 5)
                ADD_FAILURE() << "region " << i << " for " << r << "," << g << "," << b;
        }
    };
    for (int n = 0; n < 200000; ++n)
        check(int(random() & 255), int(random() & 255), int(random() & 255));
    // Random triples would hit only about three greys, 200000 / 65536, so all 256 are tried.
    for (int grey = 0; grey < 256; ++grey)
        check(grey, grey, grey);
    // These have full saturation and brightness and move the hue in the smallest steps: red to
    // yellow, green to yellow, blue to cyan and red to magenta.
    for (int x = 0; x < 256; ++x) {
        check(255, x, 0);
        check(x, 255, 0);
        check(0, x, 255);
        check(255, 0, x);
    }
    EXPECT_EQ(wrong, 0);
}

} // namespace
