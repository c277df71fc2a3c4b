#include "PaletteTestSupport.h"

#include "documents/DocumentsFixture.h"
#include "documents/ZBDocCache.h"
#include "documents/palettes/PaletteRenders.h"
#include "documents/palettes/ZBPaletteAnalyser.h"
#include "documents/palettes/ZBPaletteCache.h"
#include "images/ZBDocPalette.h"
#include "platform/xattr/ExtendedAttributes.h"
#include "xelvar/Xelvar.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include <cerrno>
#include <sys/mount.h>

using namespace PaletteTest;
using DocumentsTest::waitFor;

namespace {

// Restores the analyser's defaults when a test ends, passed or not.
struct AnalyserDefaults {
    ~AnalyserDefaults()
    {
        ZBPaletteAnalyser::setPaletteWriter(nullptr);
        ZBPaletteAnalyser::setThumbnailMaker(nullptr);
        PaletteRenders::setTimeLimit(std::chrono::seconds(5));
    }
};

bool hasColours(const QString& palette)
{
    const auto parsed = ZBDocPalette::initWithString(palette);
    return parsed && parsed->rawColors()[0] >= 0;
}

} // namespace

// A file that cannot take the attribute keeps its palette in the palette cache; once a later
// write succeeds, the file's palette is the one answered and the cache entry is gone.
TEST(ZBPaletteAnalyserTest, AFailedWriteFallsBackToTheCacheUntilAGoodWrite)
{
    ASSERT_TRUE(start());
    AnalyserDefaults restore;
    const QString path = freshFolder(u"fallback"_qs) + u"/red.png"_qs;
    makeColouredImage(path, Qt::red);
    ZBPaletteAnalyser::setPaletteWriter([](const ZBPaletteString&, const QString&) {
        return XelvarResult(XelvarError::posixError(ENOTSUP));
    });
    const QString failed = ZBPaletteAnalyser::setXelvarPalleteInformationForPath(path);
    EXPECT_TRUE(hasColours(failed)) << failed.toStdString();
    EXPECT_TRUE(failed.endsWith(stampOf(path)));
    EXPECT_TRUE(storedPalette(path).isNull());
    EXPECT_EQ(ZBPaletteCache::paletteForPath(path), failed);
    EXPECT_EQ(ZBPaletteAnalyser::getXelvarPalleteInformationForPath(path), failed);

    // The file is edited; this time the write succeeds.
    ZBPaletteAnalyser::setPaletteWriter(nullptr);
    makeColouredImage(path, Qt::blue);
    DocumentsTest::touchBy(path, 10);
    const QString written = ZBPaletteAnalyser::setXelvarPalleteInformationForPath(path);
    EXPECT_TRUE(hasColours(written));
    EXPECT_NE(written, failed);
    EXPECT_EQ(storedPalette(path), written);
    EXPECT_TRUE(ZBPaletteCache::paletteForPath(path).isNull()) << "the stale entry was kept";
    EXPECT_EQ(ZBPaletteAnalyser::getXelvarPalleteInformationForPath(path), written);
}

// A cache entry older than the file loses to a current attribute written by anyone; a current
// entry (the empty palette of a file nothing can thumbnail) is answered without reading the file.
TEST(ZBPaletteAnalyserTest, TheCurrentTextWinsOverAStaleCacheEntry)
{
    ASSERT_TRUE(start());
    AnalyserDefaults restore;
    const QString folder = freshFolder(u"fallback"_qs);
    const QString path = folder + u"/green.png"_qs;
    makeColouredImage(path, Qt::green);
    ZBPaletteCache::setPalette(u"xs.5.t0b"_qs, path);
    const QString current = u"xs.60."_qs + stampOf(path);
    ASSERT_FALSE(Xelvar::setString(current, kNembicPalette, path).has_value());
    EXPECT_EQ(ZBPaletteAnalyser::getXelvarPalleteInformationForPath(path), current);
    ASSERT_FALSE(Xelvar::setString(QVariant(), kNembicPalette, path).has_value());
    EXPECT_EQ(ZBPaletteAnalyser::getXelvarPalleteInformationForPath(path), u"xs.5.t0b"_qs)
        << "with nothing on the file the old entry still stands";

    const QString unreadable = folder + u"/broken.png"_qs;
    DocumentsTest::makeFile(unreadable, "not a picture");
    const QString empty = ZBPaletteAnalyser::setXelvarPalleteInformationForPath(unreadable);
    EXPECT_EQ(empty, u"xs."_qs + stampOf(unreadable));
    EXPECT_EQ(ZBPaletteCache::paletteForPath(unreadable), empty) << "so it is not analysed again until it changes";
    EXPECT_TRUE(storedPalette(unreadable).isNull());
    EXPECT_EQ(ZBPaletteAnalyser::calculateXelvarPalleteInformationForPath(unreadable), empty);

    // Documents that are not images are answered the same, and the store keeps nothing of them.
    DocumentsTest::makeFile(folder + u"/notes.txt"_qs, "words");
    QDir().mkpath(folder + u"/Sub"_qs);
    for (const QString& other : {folder + u"/notes.txt"_qs, folder + u"/Sub"_qs}) {
        EXPECT_EQ(ZBPaletteAnalyser::setXelvarPalleteInformationForPath(other), u"xs."_qs + stampOf(other));
        EXPECT_TRUE(ZBPaletteCache::paletteForPath(other).isNull()) << other.toStdString();
    }

    EXPECT_EQ(ZBPaletteAnalyser::setXelvarPalleteInformationForPath(QString()), u"xs.t0b"_qs);
    EXPECT_TRUE(ZBPaletteAnalyser::getXelvarPalleteInformationForPath(QString()).isNull());
}

// A render that hangs (a network share that does not answer) holds its caller up only for the
// render's time limit, and only once; it stores its palette when it ends at last.
TEST(ZBPaletteAnalyserTest, AHungRenderDoesNotHoldItsCallersUp)
{
    ASSERT_TRUE(start());
    AnalyserDefaults restore;
    const QString path = freshFolder(u"hung"_qs) + u"/slow.png"_qs;
    makeColouredImage(path, Qt::yellow);
    const ZBDocRef doc = ZBDocCache::docAtPath(path);
    ASSERT_TRUE(doc);

    std::mutex lock;
    std::condition_variable released;
    bool release = false;
    std::atomic<int> renders{0};
    ZBPaletteAnalyser::setThumbnailMaker([&](const QString& file) {
        ++renders;
        std::unique_lock guard(lock);
        released.wait(guard, [&] { return release; });
        QImage image(20, 20, QImage::Format_RGB32);
        image.fill(Qt::yellow);
        return file == path ? image : QImage();
    });
    PaletteRenders::setTimeLimit(std::chrono::milliseconds(50));

    EXPECT_TRUE(ZBPaletteAnalyser::setXelvarPalleteInformationForPath(path).isNull());
    EXPECT_TRUE(doc->updatePalette()) << "the document's own ask returns too";
    // The render may not have reached the maker before both calls gave up waiting.
    EXPECT_TRUE(waitFor([&] { return renders.load() > 0; }));
    EXPECT_EQ(renders.load(), 1) << "a render of the path was running: it is shared, not started again";
    EXPECT_LT(doc->palette()->rawColors()[0], 0) << "no palette yet";

    {
        std::lock_guard guard(lock);
        release = true;
    }
    released.notify_all();
    EXPECT_TRUE(waitFor([&] { return hasColours(storedPalette(path)); }));
    EXPECT_TRUE(waitFor([] { return PaletteRenders::rendersRunning() == 0; }));
}

namespace {

// A ramfs mounted for the test: a real file system that keeps no user attributes. Mounting needs
// the right to; without it the test is skipped (the injected writer covers the path then).
class RamFs {
public:
    explicit RamFs(const QString& where)
        : _where(where)
    {
        QDir().mkpath(where);
        _mounted = ::mount("vosk-test", QFile::encodeName(where).constData(), "ramfs", MS_NOSUID | MS_NODEV, nullptr) == 0;
    }
    ~RamFs()
    {
        if (_mounted)
            ::umount2(QFile::encodeName(_where).constData(), MNT_DETACH);
    }
    bool mounted() const { return _mounted; }

private:
    QString _where;
    bool _mounted = false;
};

} // namespace

TEST(ZBPaletteAnalyserTest, AFileSystemWithoutUserAttributesKeepsPalettesInTheStoreAcrossARestart)
{
    ASSERT_TRUE(start());
    QTemporaryDir dir;
    RamFs ramfs(dir.path() + u"/ramfs"_qs);
    if (!ramfs.mounted())
        GTEST_SKIP() << "no right to mount a file system without user attributes here";
    const QString path = dir.path() + u"/ramfs/photo.png"_qs;
    makeColouredImage(path, Qt::magenta);
    ASSERT_EQ(ExtendedAttributes::set(path, u"probe"_qs, "1"), ENOTSUP);

    const ZBDocRef doc = ZBDocCache::docAtPath(path);
    ASSERT_TRUE(doc);
    EXPECT_TRUE(doc->updatePalette());
    const QString palette = ZBPaletteCache::paletteForPath(path);
    EXPECT_TRUE(hasColours(palette)) << palette.toStdString();
    EXPECT_EQ(doc->palette()->timeStamp(), ZBDocPalette::initWithString(palette)->timeStamp());
    EXPECT_FALSE(doc->updatePalette()) << "the stored palette is current: nothing to compute";

    // A restart: the store is written at shut-down and read when the cache is made.
    ASSERT_TRUE(ZBPaletteCache::writeOutReadOnlyPalettes());
    ZBPaletteCache::removePaletteForPath(path);
    ZBPaletteCache::loadReadOnlyPalettes();
    EXPECT_EQ(ZBPaletteCache::paletteForPath(path), palette);
}
