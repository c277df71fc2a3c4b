#pragma once

// Helpers of the palette tests: the palette layer installed over the shared index of the test
// home (no background passes, passes that start at once), coloured images, stored palettes.

#include <QColor>
#include <QSize>
#include <QString>

namespace PaletteTest {

// Installs the palette layer, starts the documents' index; false when its first crawl failed.
bool start();
// A folder below the test home's Pictures named after name, new on every call: documents, stored
// palettes, the palette cache and the files' attributes are all kept by path, and a test run again
// in the same process must not find what its last run left there.
QString freshFolder(const QString& name);
// A PNG filled with the colour (of this size) at the path, and the index holding it.
void makeColouredImage(const QString& path, const QColor& colour, QSize size = QSize(40, 30));
bool waitUntilIndexedWithValues(const QString& path);
// The palette text stored on the file (the tag store's kNembicPalette), null when none.
QString storedPalette(const QString& path);
// The stamp string of the file as it is now.
QString stampOf(const QString& path);
// Waits until no building or clearing pass runs.
bool waitForPassesToEnd();

} // namespace PaletteTest
