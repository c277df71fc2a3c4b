#pragma once

// Totals over many palettes (the palette facet and the colour statistics), and the analysis that
// computes an image's palette text. An accumulator belongs to the one thread that fills it; the
// class members touch no shared state and may run on any thread at once.
//
// Pixel policy: pixels are read as sRGB values exactly as stored, with no colour-space
// conversion, whatever colour space the image is tagged with.

#include "images/ZBPaletteColour.h"

#include <QImage>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <array>

class ZBDocPalette;

class ZBPaletteAccumulator {
public:
    ZBPaletteAccumulator() { colorTotals.fill(0); }

    // Counts one palette; an empty one (no palette, or nothing in its first slot) is not counted.
    void addPalette(const ZBDocPalette* palette);

    // 83 fractions, the fraction with transparency, then the palette count (all doubles).
    QVariantList statsArray() const;
    // ["totalDocs", n], ["alpha", n], then [index, total] for every index counted at least once.
    QList<QStringList> niceArray() const;

    int grandTotal() const { return grandTotalDocs; }

    // The palette text of an image: "xs." or "as.", up to 16 colour indices each followed by ".",
    // then stampString. A null image gives the leading part and the stamp only.
    static QString figureOutPalette(const QImage& image, const QString& stampString);
    // The stamp string of the file's modification time, "txxxb" when the path is empty or its
    // status cannot be read (a final symbolic link is not followed).
    static QString timeVersionStampString(const QString& path);
    // Where the colour statistics are kept.
    static QString statsFilePath();

private:
    std::array<int, kPaletteColourCount> colorTotals;
    int totalDocsWithAlpha = 0;
    int grandTotalDocs = 0;
};
