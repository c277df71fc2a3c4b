#pragma once

// Colour searches from files the user chose: the palette of each file (the stored one, else one
// computed now), then the representative palette, the likeness text and the colour-filter indices
// of ZBPaletteAccumulator. Main thread (the browser's requests), or any thread.

#include <QList>
#include <QString>
#include <QStringList>

namespace ZBPaletteMatching {

// The colour indices every result of a colour filter must hold; empty for no paths.
QList<int> getSearchColors(const QStringList& paths, bool closeMatch);
// The palette text a likeness search orders its results by; null for no paths.
QString calculateXelvarPalleteInformationForPaths(const QStringList& paths);
// Up to 15 colour indices standing for all the files, most weighty first.
QList<int> getRepresentedPalette(const QStringList& paths);

} // namespace ZBPaletteMatching
