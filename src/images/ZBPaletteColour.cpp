/*
 * Cuts HSV space into a fixed table of colour regions and translates between colours and positions
 * in that table. The static lookups go through paletteTable(), so whichever runs first builds the
 * regions, and later calls share the same objects. A colour is named by walking the table in order
 * and taking the first region that holds it, which makes the order of the appends part of the
 * result. The reverse lookups check the index and then read the region's own fields. The neighbour
 * rows are worked out last, because they compare finished regions.
 */
#include "images/ZBPaletteColour.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// The list and the vector hold the same pointers in the same order, so an index means the same
// region in both. The regions live on the heap and nothing here deletes them.
struct PaletteTable {
    QList<const ZBPaletteColour*> gPaletteArray;
    std::vector<const ZBPaletteColour*> gPaletteCArray;
    int gPaletteCArrayCount = 0;
    ZBCloseColourTable gCloseColours{};
};

double reduceHue(double hue)
{
    if (hue < 0)
        return hue + 1;
    // Exactly 1 must stay 1: a region made with bounds 0 and 1 then has range() 1.0, the mark for
    // every hue. Folding 1 to 0 would leave it a range of 0.
    if (hue > 1)
        return hue - 1;
    return hue;
}

// Appends a family's spot colours in index order: dark, muted, n mid slices, pale, n light slices,
// n bright slices. Slice bounds come from a running sum so they match the stored table exactly.
void makeSpotColours(const ZBPaletteColour& family, int n, QList<const ZBPaletteColour*>& addTo)
{
    const double start = family.hueStart();
    const double end = family.hueEnd();
    // range() is used rather than end minus start because the first family wraps past 0: from 328
    // to 39 degrees it spans 71 degrees, so four slices are 17.75 degrees each.
    const double step = family.range() / n;
    const int fam = family.primaryColour();
    auto region = [&](double hs, double he, double sl, double sh, double bl, double bh) {
        addTo.append(new ZBPaletteColour(hs, he, sl, sh, bl, bh, false, false, fam));
    };
    auto slices = [&](double sl, double sh, double bl, double bh) {
        double x = start;
        for (int k = 0; k < n; ++k) {
            const double sliceStart = x;
            // The sum may pass 1, and the constructor folds it back. The first family's second
            // slice thus runs from 345.75 to 3.5 degrees and wraps.
            x += step;
            region(sliceStart, x, sl, sh, bl, bh);
        }
    };
    region(start, end, 0.07, 1, 0.11, 0.25);
    region(start, end, 0.15, 0.5, 0.25, 0.65);
    slices(0.5, 1, 0.25, 0.65);
    region(start, end, 0.07, 0.5, 0.65, 1);
    slices(0.25, 0.6, 0.65, 1);
    slices(0.6, 1, 0.65, 1);
}

void setupNeighbors(const QList<const ZBPaletteColour*>& regions, int index, ZBCloseColourRow& row)
{
    // 255 can mark an empty slot because region indices end at 82.
    row.fill(255);
    int used = 0;
    // Neighbours are taken in index order, so if more than the slots can hold were near, the
    // highest indices would be dropped.
    for (int j = 0; j < regions.size() && used < kCloseColourSlots; ++j) {
        if (regions[index]->isNear(*regions[j]))
            row[used++] = uint8_t(j);
    }
}

// The order of the appends fixes the indices: 0 is black, 1 to 6 the hue families, 7 white, 8 to
// 10 the greys from light to dark, and from 11 on the spot colours family by family. A family with
// n slices adds 3 + 3n regions, so four slices give 15 and two give 9. That makes 11 + 3 x 15 + 3
// x 9 = 83.
PaletteTable* createPaletteArray()
{
    auto* table = new PaletteTable;
    QList<const ZBPaletteColour*>& a = table->gPaletteArray;
    // Family f lies between entries f - 1 and f. The last entry repeats the first, which closes
    // the hue circle without a gap.
    const double familyBounds[] = {328.0 / 360.0, 39.0 / 360.0, 66.0 / 360.0, 160.0 / 360.0, 191.0 / 360.0, 0.7225,
                                   328.0 / 360.0};
    a.append(new ZBPaletteColour(0, 1, 0, 1, 0, 0.11, false, true, 0));
    for (int f = 1; f <= 6; ++f)
        a.append(new ZBPaletteColour(familyBounds[f - 1], familyBounds[f], 0.07, 1, 0.11, 1, false, true, f));
    a.append(new ZBPaletteColour(0, 1, 0, 0.05, 0.87, 1, true, false, 0));
    a.append(new ZBPaletteColour(0, 1, 0, 0.07, 0.65, 1, false, false, 0));
    a.append(new ZBPaletteColour(0, 1, 0, 0.15, 0.25, 0.65, false, false, 0));
    a.append(new ZBPaletteColour(0, 1, 0, 0.4, 0.11, 0.25, false, false, 0));
    const int sliceCounts[] = {4, 2, 4, 2, 4, 2};
    // The list grows while a family taken from it is being read. That works because the list
    // stores pointers: growth moves the pointers and leaves the region objects in place.
    for (int f = 1; f <= 6; ++f)
        makeSpotColours(*a[f], sliceCounts[f - 1], a);
    Q_ASSERT_X(a.size() == kPaletteColourCount, "createPaletteArray", "the colour table has 83 regions");

    table->gPaletteCArray.assign(a.begin(), a.end());
    table->gPaletteCArrayCount = int(a.size());
    for (auto& row : table->gCloseColours)
        row.fill(255);
    // Rows 0 to 6 keep only 255, since black and the families take no part in neighbour tests.
    for (int i = kSpotColorStart; i < kPaletteColourCount; ++i)
        setupNeighbors(a, i, table->gCloseColours[i]);
    return table;
}

// Built on first use, never freed: worker threads may still read it while the process exits.
const PaletteTable& paletteTable()
{
    static PaletteTable* table = createPaletteArray();
    return *table;
}

bool validIndex(int index)
{
    return index >= 0 && index < kPaletteColourCount;
}

} // namespace

ZBPaletteColour::ZBPaletteColour(double hueStart, double hueEnd, double satLow, double satHigh, double brightLow,
                                 double brightHigh, bool isWhite, bool primary, int primaryColor)
    : hueStart_(reduceHue(hueStart))
    , hueEnd_(reduceHue(hueEnd))
    , satLow_(satLow)
    , satHigh_(satHigh)
    , brightLow_(brightLow)
    , brightHigh_(brightHigh)
    , isWhite_(isWhite)
    , isPrimaryColour_(primary)
    , primaryColour_(primaryColor)
{
    // This runs in the body because the centre is computed from the bounds set above. Region 0
    // gets hue 0.5, saturation 0.5 and brightness 0.055, so its colour is a very dark cyan and not
    // pure black.
    colour_ = QColor::fromHsvF(float(hue()), float(saturation()), float(brightness()), 1.0f);
}

const QList<const ZBPaletteColour*>& ZBPaletteColour::paletteArray()
{
    return paletteTable().gPaletteArray;
}

const ZBPaletteColour* const* ZBPaletteColour::paletteCArray(int* count)
{
    const PaletteTable& table = paletteTable();
    if (count)
        *count = table.gPaletteCArrayCount;
    return table.gPaletteCArray.data();
}

const ZBCloseColourTable& ZBPaletteColour::closeColours()
{
    return paletteTable().gCloseColours;
}

int ZBPaletteColour::hsvToSpotColourIndex(double hue, double sat, double bright)
{
    const auto& regions = paletteArray();
    if (regions[0]->colorInRange(hue, sat, bright, 0))
        return 0;
    // The families at 1 to 6 are skipped because they overlap their own spot colours. White must
    // come before the light grey: saturation 0.02 with brightness 0.95 lies in both, and 0.95 -
    // 0.04 = 0.91 is above 0.87, so it is named 7.
    for (int i = kSpotColorStart; i < kPaletteColourCount; ++i) {
        if (regions[i]->colorInRange(hue, sat, bright, 0))
            return i;
    }
    return -1;
}

int ZBPaletteColour::rgbToSpotColourIndex(double red, double green, double blue)
{
    double h = 0, s = 0, v = 0;
    // Pure red (1, 0, 0) becomes hue 0, saturation 1, value 1. It falls in the wrapping second
    // slice of the first family's bright row, which is index 23.
    RGBToHSV(red, green, blue, &h, &s, &v);
    return hsvToSpotColourIndex(h, s, v);
}

QColor ZBPaletteColour::indexToNSColor(int index)
{
    if (!validIndex(index))
        return QColor(Qt::black);
    return paletteArray()[index]->colour();
}

int ZBPaletteColour::indexToPrimaryColour(int index)
{
    if (!validIndex(index))
        return -1;
    return paletteArray()[index]->primaryColour();
}

QImage ZBPaletteColour::imageFromPaletteIndex(int index, float height)
{
    if (!validIndex(index))
        return QImage();
    return paletteArray()[index]->cgImage(height);
}

double ZBPaletteColour::hue() const
{
    // Half the range is added to the start, so a wrapping region gets its true middle: 328 + 35.5
    // = 363.5 degrees, folded to 3.5. Averaging the two bounds would land on the opposite side of
    // the circle.
    const double h = hueStart_ + range() / 2;
    return h > 1 ? h - 1 : h;
}

bool ZBPaletteColour::isNear(const ZBPaletteColour& other) const
{
    if (isPrimaryColour_ || other.isPrimaryColour_ || this == &other)
        return false;
    const double myBrightness = brightness();
    // The table's brightness centres are 0.18, 0.45, 0.825 and 0.935 for white, so this keeps
    // dark, middle and light regions apart and lets white meet the light ones.
    if (std::fabs(myBrightness - other.brightness()) > 0.25)
        return false;
    double satTolerance = 0.3;
    if (myBrightness < 0.25)
        satTolerance = 0.6;
    else if (myBrightness >= 0.65)
        satTolerance = 0.23;
    if (std::fabs(saturation() - other.saturation()) > satTolerance)
        return false;
    // White and the greys start at saturation 0 and have no meaningful hue, so brightness and
    // saturation alone decide. The middle grey (0.075) is near the muted colours (0.325), as 0.25
    // is within 0.3.
    if (satLow_ == 0 || other.satLow_ == 0)
        return true;
    return std::fabs(hue() - other.hue()) <= 0.1;
}
