#pragma once

// Totals over many palettes (the palette facet and the colour statistics), and the analysis that
// computes an image's palette text. An accumulator belongs to the one thread that fills it; the
// class members touch no shared state and may run on any thread at once.
//
// Pixel policy: pixels are read as sRGB values exactly as stored, with no colour-space
// conversion, whatever colour space the image is tagged with.

#include "images/ZBDocPalette.h"
#include "images/ZBPaletteColour.h"

#include <QImage>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <array>

// Rows of two texts: ["totalDocs", n], ["alpha", n], then [colour index, total].
using ZBPaletteCountList = QList<QStringList>;

class ZBPaletteAccumulator {
public:
    ZBPaletteAccumulator() { colorTotals.fill(0); }

    // Counts one palette; an empty one (no palette, or nothing in its first slot) is not counted.
    void addPalette(const ZBDocPalette* palette);
    // Counts every palette other counted, as if added here.
    void addTotals(const ZBPaletteAccumulator& other);

    // 83 fractions, the fraction with transparency, then the palette count (all doubles).
    QVariantList statsArray() const;
    // ["totalDocs", n], ["alpha", n], then [index, total] for every index counted at least once.
    ZBPaletteCountList niceArray() const;

    int grandTotal() const { return grandTotalDocs; }

    // Colour likeness of several files. Counts one palette with slot weights 8, 7 .. 1, then 1 for
    // slots 8..15; an empty palette is not counted.
    void addPaletteWithWeighting(const ZBDocPalette* palette);
    // Up to 15 counted indices, heaviest first (lower index first on equal weight).
    QList<int> representativePalette() const;

    // The representative palette of files given by their palette texts (texts of 5 characters or
    // fewer count as no palette).
    static QList<int> representedPaletteOfTexts(const QStringList& paletteTexts);
    // The palette text standing for the files in a likeness search: null for none, the file's own
    // text for one, "xs.", the representative indices each followed by "." and "txxxb" for more.
    static QString likenessPaletteOfTexts(const QStringList& paletteTexts);
    // The colour indices every result of a colour filter must hold: the shortest leading run (two or
    // more) of the representative palette that few enough documents hold all at once, by the
    // colour statistics; the first two colours when there are none. Empty for no files.
    static QList<int> searchColorsOfTexts(const QStringList& paletteTexts, bool closeMatch);

    // The fraction of all documents whose palette holds the index, from the statistics file read
    // again: 0 for every index when the file is missing or unreadable, 0.1 for an index outside it.
    static double fractionOfDocsWithThisColor(int index);
    // Reads the statistics file again and answers it (empty when missing or unreadable).
    static QVariantList storedStatsArray();
    // Reads the statistics file into the statistics shared by all threads (after writing it).
    static void buildStoredStatsArray();

    // The palette text of an image: "xs." or "as.", up to 16 colour indices each followed by ".",
    // then stampString. A null image gives the leading part and the stamp only.
    static ZBPaletteString figureOutPalette(const QImage& image, const ZBTimeVersionStamp& stampString);
    // The stamp string of the file's modification time, "txxxb" when the path is empty or its
    // status cannot be read (a final symbolic link is not followed).
    static ZBTimeVersionStamp timeVersionStampString(const QString& path);
    // Where the colour statistics are kept.
    static QString statsFilePath();

private:
    void countPalette(const ZBDocPalette* palette, bool weighted);

    std::array<int, kPaletteColourCount> colorTotals;
    int totalDocsWithAlpha = 0;
    int grandTotalDocs = 0;
};
