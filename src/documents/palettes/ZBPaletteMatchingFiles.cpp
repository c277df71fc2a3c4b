/*
 * Turns the chosen files into palette texts and hands the whole list to ZBPaletteAccumulator,
 * which works out the answer; the three entry points differ only in the accumulator function they
 * call.
 */
#include "documents/palettes/ZBPaletteMatchingFiles.h"

#include "documents/palettes/ZBPaletteAnalyser.h"
#include "images/ZBPaletteAccumulator.h"

namespace {

QStringList paletteTexts(const QStringList& paths)
{
    QStringList texts;
    texts.reserve(paths.size());
    // One text per path, in order; a path listed twice contributes twice.
    for (const QString& path : paths)
        texts.append(ZBPaletteAnalyser::calculateXelvarPalleteInformationForPath(path));
    return texts;
}

} // namespace

namespace ZBPaletteMatching {

QList<int> getSearchColors(const QStringList& paths, bool closeMatch)
{
    return ZBPaletteAccumulator::searchColorsOfTexts(paletteTexts(paths), closeMatch);
}

QString calculateXelvarPalleteInformationForPaths(const QStringList& paths)
{
    return ZBPaletteAccumulator::likenessPaletteOfTexts(paletteTexts(paths));
}

QList<int> getRepresentedPalette(const QStringList& paths)
{
    return ZBPaletteAccumulator::representedPaletteOfTexts(paletteTexts(paths));
}

} // namespace ZBPaletteMatching
