#pragma once

// The 83 colour regions of HSV space that every stored, compared or counted colour is named by.
// The table is built once, on the first call of any class member, and never changes or dies, so
// every thread reads it without a lock. Swatch images are made once per region under its own lock.

#include <QColor>
#include <QImage>
#include <QList>

#include <algorithm>
#include <array>
#include <cstdint>
#include <mutex>

using ZBPaletteColourIndex = int;

constexpr int kPaletteColourCount = 83;
constexpr int kSpotColorStart = 7;
constexpr double kHueExpansion = 0.08;
constexpr double kSatExpansion = 0.04;
constexpr double kBrightExpansion = 0.06;

// One row per colour index: the indices of its neighbours from the front, 255 in empty slots.
constexpr int kCloseColourSlots = 12;
using ZBCloseColourRow = std::array<uint8_t, kCloseColourSlots>;
using ZBCloseColourTable = std::array<ZBCloseColourRow, kPaletteColourCount>;

class ZBPaletteColour {
public:
    // Hue bounds are reduced into 0..1 once (below 0 gets 1 added, above 1 gets 1 taken off).
    ZBPaletteColour(double hueStart, double hueEnd, double satLow, double satHigh, double brightLow,
                    double brightHigh, bool isWhite, bool primary, int primaryColor);
    ZBPaletteColour(const ZBPaletteColour&) = delete;
    ZBPaletteColour& operator=(const ZBPaletteColour&) = delete;

    static const QList<const ZBPaletteColour*>& paletteArray();
    // The 83 regions as a plain block for per-pixel loops; count receives 83.
    static const ZBPaletteColour* const* paletteCArray(int* count);
    static const ZBCloseColourTable& closeColours();

    // First region (0, then 7..82) whose exact bounds hold the value; -1 when none does.
    static int hsvToSpotColourIndex(double hue, double sat, double bright);
    static int rgbToSpotColourIndex(double red, double green, double blue);
    // Black for an index outside 0..82.
    static QColor indexToNSColor(int index);
    // -1 for an index outside 0..82.
    static int indexToPrimaryColour(int index);
    // The region's swatch (made at the first asked height, kept); a null image outside 0..82.
    static QImage imageFromPaletteIndex(int index, float height);

    double hueStart() const { return hueStart_; }
    double hueEnd() const { return hueEnd_; }
    double satLow() const { return satLow_; }
    double satHigh() const { return satHigh_; }
    double brightLow() const { return brightLow_; }
    double brightHigh() const { return brightHigh_; }
    bool isWhite() const { return isWhite_; }
    bool isPrimaryColour() const { return isPrimaryColour_; }
    int primaryColour() const { return primaryColour_; }
    QColor colour() const { return colour_; }

    // hueEnd - hueStart, plus 1 when negative; 1.0 means every hue.
    double range() const;
    double hue() const;
    double saturation() const { return (satLow_ + satHigh_) / 2; }
    double brightness() const { return (brightLow_ + brightHigh_) / 2; }
    bool isBlack() const { return isPrimaryColour_ && primaryColour_ == 0; }

    // Lower bounds open, upper bounds closed; expand widens every bound (1.0 in palette analysis).
    bool colorInRange(double hue, double sat, double bright, double expand) const;
    // The two halves of colorInRange: every rule but the hue, and the hue alone.
    bool satBrightInRange(double sat, double bright, double expand) const;
    bool hueInRange(double hue, double expand) const;
    bool colourIsWhite(double sat, double bright, int expand) const;
    bool colourIsBlack(double bright, int expand) const;
    // Neighbour test of the close-colour table; hue centres compare as plain numbers (no wrap).
    bool isNear(const ZBPaletteColour& other) const;

    // The swatch, 4h by h, made once; later calls return it whatever height they ask for.
    QImage cgImage(float height) const;

private:
    double hueStart_;
    double hueEnd_;
    double satLow_;
    double satHigh_;
    double brightLow_;
    double brightHigh_;
    bool isWhite_;
    bool isPrimaryColour_;
    int primaryColour_;
    mutable std::once_flag cgImageOnce_;
    mutable QImage cgImage_;
    QColor colour_;
};


// Inline: palette analysis runs these for every pixel.
inline double ZBPaletteColour::range() const
{
    const double r = hueEnd_ - hueStart_;
    return r < 0 ? r + 1 : r;
}

inline bool ZBPaletteColour::colourIsWhite(double sat, double bright, int expand) const
{
    return bright - 2 * sat > brightLow_ - kBrightExpansion * expand;
}

inline bool ZBPaletteColour::colourIsBlack(double bright, int expand) const
{
    return bright < 0.11 + kBrightExpansion * expand;
}

inline bool ZBPaletteColour::satBrightInRange(double sat, double bright, double expand) const
{
    if (isWhite_)
        return colourIsWhite(sat, bright, int(expand));
    if (isBlack())
        return colourIsBlack(bright, int(expand));
    const double ds = kSatExpansion * expand;
    const double db = kBrightExpansion * expand;
    if (isPrimaryColour_) {
        // A family leaves black and the unsaturated regions to themselves.
        if (bright < 0.11 - db)
            return false;
        if (bright < 0.25 - db && sat < 0.4 - ds)
            return false;
        if (bright < 0.65 - db && sat < 0.15 - ds)
            return false;
        if (sat < 0.07 - ds)
            return false;
    }
    if (sat > satHigh_ + ds || sat <= satLow_ - ds)
        return false;
    return !(bright > brightHigh_ + db || bright <= brightLow_ - db);
}

inline bool ZBPaletteColour::hueInRange(double hue, double expand) const
{
    if (isWhite_ || isBlack())
        return true;
    const double r = range();
    if (r == 1.0)
        return true;
    const double w = kHueExpansion * expand * r;
    if (hueEnd_ > hueStart_)
        return hueStart_ - w <= hue && hue < hueEnd_ + w;
    return hue > hueStart_ - w || hue <= hueEnd_ + w;
}

inline bool ZBPaletteColour::colorInRange(double hue, double sat, double bright, double expand) const
{
    return satBrightInRange(sat, bright, expand) && hueInRange(hue, expand);
}

// The hexcone RGB to HSV conversion every colour lookup uses; all values 0..1.
inline void RGBToHSV(double red, double green, double blue, double* hue, double* saturation, double* value)
{
    const double v = std::max({red, green, blue});
    const double d = v - std::min({red, green, blue});
    *value = v;
    if (d <= 0) {
        *saturation = 0;
        *hue = 0;
        return;
    }
    *saturation = d / v;
    const double dR = ((v - red) / 6 + d / 2) / d;
    const double dG = ((v - green) / 6 + d / 2) / d;
    const double dB = ((v - blue) / 6 + d / 2) / d;
    double h = 0;
    if (red == v)
        h = dB - dG;
    else if (green == v)
        h = 1.0 / 3 + dR - dB;
    else
        h = 2.0 / 3 + dG - dR;
    if (h < 0)
        h += 1;
    if (h > 1)
        h -= 1;
    *hue = h;
}
