// The palette of an image: which colour regions cover enough of its pixels.

#include "images/ZBPaletteAccumulator.h"

#include "images/PaletteCandidates.h"
#include "images/ZBDocPalette.h"

#include <algorithm>
#include <array>
#include <bit>
#include <vector>

namespace {

using Counters = std::array<int, kPaletteColourCount>;

// What one stored pixel contributes.
struct PixelResult {
    PaletteRegionMask hits;
    bool counted = false;      // opaque enough to count
    bool transparent = false;  // alpha below 0.9
};

PixelResult classifyPixel(QRgb pixel, const ZBPaletteColour* const* regions, const std::array<double, 256>& fraction)
{
    PixelResult result;
    const double a = fraction[qAlpha(pixel)];
    result.transparent = a < 0.9;
    if (a < 0.2)
        return result;
    if (a >= 0.99) {
        result.hits = PaletteCandidates::opaqueHits(qRed(pixel), qGreen(pixel), qBlue(pixel));
        result.counted = true;
        return result;
    }
    // Partly transparent: the stored colour is premultiplied.
    const double f = std::min(1.0 / std::max({fraction[qRed(pixel)], fraction[qGreen(pixel)], fraction[qBlue(pixel)]}), 1.0 / a);
    // The factor is the smaller of 1 / largest channel and 1 / alpha, so dividing by alpha cannot
    // push a channel above 1. With alpha 128 and a largest channel of 64 it is 255 / 128, which
    // turns 64 into 0.5. When all three channels are 0 the first term is infinite and 1 / alpha is
    // taken, which leaves black at 0.
    const double r = fraction[qRed(pixel)] * f;
    const double g = fraction[qGreen(pixel)] * f;
    const double b = fraction[qBlue(pixel)] * f;
    double h = 0, s = 0, v = 0;
    RGBToHSV(r, g, b, &h, &s, &v);
    // The candidates are a superset, so each must still pass colorInRange. A mask bit is an index
    // into regions, and both must follow the same order.
    const PaletteRegionMask candidates = PaletteCandidates::candidates(h, s, v);
    for (int word = 0; word < 2; ++word) {
        uint64_t bits = word == 0 ? candidates.low : candidates.high;
        while (bits) {
            const int index = word * 64 + std::countr_zero(bits);
            bits &= bits - 1;
            if (regions[index]->colorInRange(h, s, v, 1.0))
                result.hits.set(index);
        }
    }
    result.counted = true;
    return result;
}

constexpr size_t kMemoSize = 4096;

// The filled flag is needed because 0 is a real pixel value: without it, a fully transparent pixel
// would match an unused entry and its transparency would go unseen.
struct MemoEntry {
    QRgb pixel = 0;
    bool filled = false;
    PixelResult result;
};

size_t memoSlot(QRgb pixel)
{
    // The product wraps at 32 bits and the shift keeps its top 12, giving 0..4095. The shift and
    // kMemoSize must change together.
    return (uint32_t(pixel) * 2654435761u) >> 20;
}

// A pixel may lie in several regions and counts once in each, so the counters can add up to more
// than the number of pixels scanned.
void addHits(const PaletteRegionMask& hits, Counters& counters)
{
    for (int word = 0; word < 2; ++word) {
        uint64_t bits = word == 0 ? hits.low : hits.high;
        while (bits) {
            ++counters[word * 64 + std::countr_zero(bits)];
            bits &= bits - 1;
        }
    }
}

// Takes the highest counter among first..last (the lowest index on ties), clears it, and returns
// its index and count.
std::pair<int, int> takeLargest(Counters& counters, int first, int last)
{
    int best = first;
    for (int i = first + 1; i <= last; ++i) {
        if (counters[i] > counters[best])
            best = i;
    }
    const int count = counters[best];
    counters[best] = 0;
    return {best, count};
}

int threshold(double fraction, int pixels)
{
    // Callers compare with >, so a region needs at least 6 pixels even in a tiny image. For 0.04
    // of 1000 pixels the limit is 40, and 41 pass.
    return std::max(5, int(fraction * pixels));
}

} // namespace

ZBPaletteString ZBPaletteAccumulator::figureOutPalette(const QImage& image, const ZBTimeVersionStamp& stampString)
{
    int regionCount = 0;
    // The counters and region masks are sized for exactly kPaletteColourCount regions, so a table
    // of another length yields a string without colours.
    const ZBPaletteColour* const* regions = ZBPaletteColour::paletteCArray(&regionCount);
    if (image.isNull() || regionCount != kPaletteColourCount)
        return QLatin1String(kPaletteLeadingString) + stampString;

    // Colour values are taken as stored (sRGB, no colour-space conversion).
    const QImage pixels = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int width = pixels.width();
    const int height = pixels.height();
    // Each axis longer than 4 pixels loses one pixel at both ends: a width of 5 scans columns 1 to
    // 3, a width of 4 scans all.
    const int x0 = width > 4 ? 1 : 0;
    const int x1 = width > 4 ? width - 1 : width;
    const int y0 = height > 4 ? 1 : 0;
    const int y1 = height > 4 ? height - 1 : height;

    Counters counters{};
    int scanned = 0;
    bool hasAlpha = false;
    // Images repeat their colours: each answer is kept in a small table by pixel value.
    const auto& fraction = PaletteCandidates::byteFractions();
    std::vector<MemoEntry> memo(kMemoSize);
    for (int y = y0; y < y1; ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(pixels.constScanLine(y));
        for (int x = x0; x < x1; ++x) {
            MemoEntry& entry = memo[memoSlot(row[x])];
            // Two pixel values can share a slot, so the stored value is compared too; the newcomer
            // simply replaces the old entry.
            if (!entry.filled || entry.pixel != row[x]) {
                entry = MemoEntry{row[x], true, classifyPixel(row[x], regions, fraction)};
            }
            const PixelResult& result = entry.result;
            // Noted before the counted test, so pixels too faint to count still select the alpha
            // leading string.
            hasAlpha = hasAlpha || result.transparent;
            if (!result.counted)
                continue;
            addHits(result.hits, counters);
            ++scanned;
        }
    }

    QString text = QLatin1String(hasAlpha ? kPaletteLeadingStringAlpha : kPaletteLeadingString);
    int used = 0;
    const int familyThreshold = threshold(0.04, scanned);
    // There are as many picks as family regions, and each pick clears its counter, so the numbers
    // are written from largest coverage to smallest.
    for (int pick = 0; pick < kSpotColorStart; ++pick) {
        const auto [index, count] = takeLargest(counters, 0, kSpotColorStart - 1);
        if (count > familyThreshold) {
            text += QString::number(index) + QLatin1Char('.');
            ++used;
        }
    }
    // The two rules meet at 5000 pixels, where 0.005 gives 25. Above that the limit stays at 25,
    // so a small spot of colour is kept however large the image is; at 2000 pixels it is 10.
    const int spotThreshold = scanned >= 5000 ? 25 : threshold(0.005, scanned);
    // Spot colours only get the slots that the families left free.
    for (int pick = 0; pick < kPaletteSlots && used < kPaletteSlots; ++pick) {
        const auto [index, count] = takeLargest(counters, kSpotColorStart, kPaletteColourCount - 1);
        if (count > spotThreshold) {
            text += QString::number(index) + QLatin1Char('.');
            ++used;
        }
    }
    return text + stampString;
}
