/*
 * Sets up the process-wide palette layer and document index, makes image files for them to work
 * on, and waits for background work to finish. A test calls start() first, writes images below a
 * path from freshFolder(), waits until the index holds their values, and then reads back what was
 * stored on the files.
 */
#include "PaletteTestSupport.h"

#include "documents/DocumentsFixture.h"
#include "documents/palettes/ZBPaletteAnalyser.h"
#include "documents/palettes/ZBPaletteLayer.h"
#include "images/ZBPaletteAccumulator.h"
#include "platform/mdindex/index/MDIndex.h"
#include "xelvar/Xelvar.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>

#include <atomic>

#include <gtest/gtest.h>

namespace PaletteTest {

bool start()
{
    // The static's initialiser runs once per process, so later calls return the first result, a
    // failure included.
    static const bool started = [] {
        ZBPaletteLayer::install(false);
        ZBPaletteAnalyser::setPassDelays(std::chrono::milliseconds(0), std::chrono::milliseconds(0));
        return DocumentsTest::startDocuments();
    }();
    return started;
}

QString freshFolder(const QString& name)
{
    // One counter serves all names: "passes" may give passes-1 and then "old" gives old-2. Only a
    // path is returned; makeColouredImage() creates the folder.
    static std::atomic<int> runs{0};
    return DocumentsTest::homePath(QStringLiteral("Pictures/%1-%2").arg(name).arg(++runs));
}

void makeColouredImage(const QString& path, const QColor& colour, QSize size)
{
    QDir().mkpath(QFileInfo(path).path());
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    ASSERT_TRUE(image.save(path, "PNG")) << path.toStdString();
}

bool waitUntilIndexedWithValues(const QString& path)
{
    return DocumentsTest::waitFor([&] {
        // An item without a pixel width does not end the wait.
        const MDItemRef item = MDIndex::shared().indexedItemForPath(path);
        return item && item->valueForAttribute(QStringLiteral("kMDItemPixelWidth")).isValid();
    });
}

QString storedPalette(const QString& path)
{
    return Xelvar::getString(kNembicPalette, path).toString();
}

QString stampOf(const QString& path)
{
    return ZBPaletteAccumulator::timeVersionStampString(path);
}

bool waitForPassesToEnd()
{
    return DocumentsTest::waitFor([] { return !ZBPaletteAnalyser::passRunning(); }, std::chrono::seconds(60));
}

} // namespace PaletteTest
