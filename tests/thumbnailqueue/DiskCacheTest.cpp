/*
 * Exercises the on-disk thumbnail cache against a temporary folder, from the naming of copies to
 * their writing, reuse and trimming. Each fixture test starts with the preference for caching off,
 * 100 GB reported free and a 1440 x 900 screen; useCache changes the first two and initialises the
 * cache again. Copies are written by the rendering queue, so tests wait for it to finish before
 * looking at the folder. File sizes and modification times are set by hand where a test spells out
 * a cache name, because both are part of it.
 */
#include "QueueFixture.h"

#include "platform/thumbnails/FreedesktopThumbnailCache.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

using namespace QueueTest;

namespace {

constexpr qint64 kStamp = 1700000000;

QDateTime stamp(qint64 seconds)
{
    return QDateTime::fromSecsSinceEpoch(seconds);
}

// A file of size bytes modified at seconds since 1970.
QString makeFile(const QString& path, int size, qint64 seconds = kStamp)
{
    // Opening for writing truncates, so a second call on the same path replaces the file, which is
    // how a test changes a file's size while keeping its time. A failed open gives a null string,
    // which callers can assert on.
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    file.write(QByteArray(size, 'x'));
    file.flush();   // a later flush would stamp the file with now
    file.setFileTime(stamp(seconds), QFileDevice::FileModificationTime);
    return path;
}

class DiskCacheTest : public QueueFixture {
protected:
    void SetUp() override
    {
        // The base part comes first because it switches the preferences off and installs the empty
        // backend; the cache is then initialised under those settings.
        QueueFixture::SetUp();
        ASSERT_TRUE(dir.isValid());
        cacheFolder = dir.path() + QStringLiteral("/Nembic/QuickLook/.cache/");
        ZBQuickLook::initializeCacheIn(cacheFolder, 100.0, QSizeF(1440, 900));
    }
    // Preferences are held in a cached form, so updateCachedPrefs must follow the change;
    // initialising afterwards brings in the free space as well.
    void useCache(bool on, double gbFree = 100.0)
    {
        setPreference("ZBQuicklookCacheSlowImages", on);
        ZBQuickLook::updateCachedPrefs();
        ZBQuickLook::initializeCacheIn(cacheFolder, gbFree, QSizeF(1440, 900));
    }
    int cacheFileCount() const
    {
        // Hidden files are counted too, so a stray dot file would show up. A folder that does not
        // exist also gives 0.
        return int(QDir(cacheFolder).entryList(QDir::Files | QDir::Hidden).size());
    }

    // The folder is deleted with the fixture object, after TearDown has waited for the queue, so
    // no render is still writing into it.
    QTemporaryDir dir;
    QString cacheFolder;
};

TEST_F(DiskCacheTest, NameCarriesSizeTimeAndIconMode)
{
    const QString photo = makeFile(dir.path() + QStringLiteral("/photo.jpg"), 1234);
    ASSERT_FALSE(photo.isEmpty());
    // The fields after the marker are 1234 bytes, the modification second and the icon mode 0. The
    // name can be computed although caching is switched off here.
    EXPECT_EQ(ZBQuickLook::calculatePathForCache(photo, QSizeF(200, 200)),
              cacheFolder + QStringLiteral("photo.jpg_xxUc_1234_1700000000_0_.png"));

    setPreference("ZBQuicklookBordersImages", true);
    ZBQuickLook::updateCachedPrefs();
    EXPECT_EQ(ZBQuickLook::calculatePathForCache(photo, QSizeF(200, 200)),
              cacheFolder + QStringLiteral("photo.jpg_xxUc_1234_1700000000_1_.png"));
    // Borders on large thumbnails are off in the fixture, so a 512 box falls back to mode 0. The
    // result equals the first name for 200, which shows that the box size is not part of it.
    EXPECT_EQ(ZBQuickLook::calculatePathForCache(photo, QSizeF(512, 512)),
              cacheFolder + QStringLiteral("photo.jpg_xxUc_1234_1700000000_0_.png"));
}

TEST_F(DiskCacheTest, FilesThatCannotBeCached)
{
    // The limit is on the length of the file name: 100 characters still get a cache path, 101 get
    // an empty one, as does a file that is absent.
    const QString longest = makeFile(dir.path() + QLatin1Char('/') + QString(100, QLatin1Char('n')), 1);
    const QString tooLong = makeFile(dir.path() + QLatin1Char('/') + QString(101, QLatin1Char('n')), 1);
    ASSERT_FALSE(tooLong.isEmpty());
    EXPECT_FALSE(ZBQuickLook::calculatePathForCache(longest, QSizeF(64, 64)).isEmpty());
    EXPECT_TRUE(ZBQuickLook::calculatePathForCache(tooLong, QSizeF(64, 64)).isEmpty());
    EXPECT_TRUE(ZBQuickLook::calculatePathForCache(dir.path() + QStringLiteral("/absent.jpg"), QSizeF(64, 64)).isEmpty());
}

// The status is the link's own: a link's name never borrows its target's size.
TEST_F(DiskCacheTest, LinksAreNamedByTheirOwnStatus)
{
    const QString target = makeFile(dir.path() + QStringLiteral("/target.jpg"), 5000);
    const QString link = dir.path() + QStringLiteral("/link.jpg");
    ASSERT_TRUE(QFile::link(target, link));
    const QString name = QFileInfo(ZBQuickLook::calculatePathForCache(link, QSizeF(64, 64))).fileName();
    // A symbolic link's own size is the byte length of the path it stores, hence the UTF-8 count
    // and not 5000. Only the start is compared, since the link's own time is that of its creation.
    EXPECT_TRUE(name.startsWith(QStringLiteral("link.jpg_xxUc_%1_").arg(target.toUtf8().size()))) << qPrintable(name);
}

TEST(DiskCacheRules, EdgeFollowsTheScreen)
{
    EXPECT_EQ(ZBQuickLook::setupImageCacheSize(QSizeF(1280, 800)), 768.0f);
    EXPECT_EQ(ZBQuickLook::setupImageCacheSize(QSizeF(1440, 900)), 1024.0f);
    // A square of 1100 is narrower than 1280 yet gets the larger edge, so width alone does not
    // decide. The invalid default size falls back to 768.
    EXPECT_EQ(ZBQuickLook::setupImageCacheSize(QSizeF(1100, 1100)), 1024.0f);
    EXPECT_EQ(ZBQuickLook::setupImageCacheSize(QSizeF()), 768.0f);
}

TEST_F(DiskCacheTest, InUseOnlyWithThePreferenceAndEightGigabytesFree)
{
    useCache(false);
    EXPECT_FALSE(ZBQuickLook::useCaching());
    useCache(true, 7.9);
    EXPECT_FALSE(ZBQuickLook::useCaching());
    // The bound is inclusive: exactly 8.0 is enough, 7.9 is not.
    useCache(true, 8.0);
    EXPECT_TRUE(ZBQuickLook::useCaching());
}

// A slow render's copy is written by the queue, found again by name, and later renders of the
// unchanged file are made from it; a changed file no longer matches.
TEST_F(DiskCacheTest, WrittenCopyServesLaterRenders)
{
    useCache(true);
    QStringList rendered;
    std::mutex lock;
    QuickLookBackend backend = emptyBackend();
    // Renders run on queue threads, so the list is guarded. The lambda refers to locals of the
    // test, which is why the queue must be idle before the test returns.
    backend.thumbnail = [&](const QString& path, QSizeF box, bool) {
        std::lock_guard guard(lock);
        rendered.append(path);
        return filled(box);
    };
    ZBQuickLook::setBackend(backend);

    const QString photo = makeFile(dir.path() + QStringLiteral("/slow.tif"), 300);
    EXPECT_TRUE(ZBQuickLook::cachedFilePath(photo, QSizeF(200, 200)).isEmpty());
    ZBQuickLook::createCacheFile(photo, QSizeF(200, 200));
    ZBQuickLook::waitUntilAllOperationsAreFinished();
    const QString copy = cacheFolder + QStringLiteral("slow.tif_xxUc_300_1700000000_0_.png");
    ASSERT_EQ(ZBQuickLook::cachedFilePath(photo, QSizeF(200, 200)), copy);
    // The copy is made at the edge chosen for the screen, 1024 for 1440 x 900, and not at the
    // requested 200, so one copy can serve several sizes.
    EXPECT_EQ(QImage(copy).size(), QSize(1024, 1024));

    // Clearing without the lock is fine because the queue has just been waited for. From here the
    // list shows what the next render reads, which must be the copy and not the original.
    rendered.clear();
    EXPECT_FALSE(ZBQuickLook::zbThumbnailImageCreateSync(photo, QSizeF(200, 200), nullptr).isNull());
    EXPECT_EQ(rendered, QStringList{copy});

    // The name set is rebuilt from the folder at the next start.
    ZBQuickLook::initializeCacheIn(cacheFolder, 100.0, QSizeF(1440, 900));
    EXPECT_EQ(ZBQuickLook::cachedFilePath(photo, QSizeF(200, 200)), copy);

    // Same path and same time, but one byte more: the expected name now carries 301 instead of
    // 300, so the old copy is not found. It stays on disk, which is why one file is counted at the
    // end.
    makeFile(photo, 301);
    EXPECT_TRUE(ZBQuickLook::cachedFilePath(photo, QSizeF(200, 200)).isEmpty());
    // Files of the cache itself are never copied again.
    ZBQuickLook::createCacheFile(copy, QSizeF(200, 200));
    ZBQuickLook::waitUntilAllOperationsAreFinished();
    EXPECT_EQ(cacheFileCount(), 1);
}

// With the machine's own renderer: a hit touches the copy's time and reads it, and writes nothing,
// neither the copy nor an entry of the shared thumbnail cache (which the touch would make stale
// at once, so every hit would encode and write it again).
TEST_F(DiskCacheTest, HitTouchesTheCopyAndWritesNothing)
{
    useCache(true);
    ZBQuickLook::setBackend(QuickLookBackend::standard());
    const QString photo = dir.path() + QStringLiteral("/photo.png");
    QImage picture(300, 200, QImage::Format_RGB32);
    picture.fill(Qt::darkGreen);
    ASSERT_TRUE(picture.save(photo));
    ZBQuickLook::createCacheFile(photo, QSizeF(200, 200));
    ZBQuickLook::waitUntilAllOperationsAreFinished();
    // The path is asked for rather than spelled out, because the photo's encoded size and its time
    // are not fixed here.
    const QString copy = ZBQuickLook::cachedFilePath(photo, QSizeF(200, 200));
    ASSERT_FALSE(copy.isEmpty());
    QFile file(copy);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    // Backdating the copy makes the later touch visible: without it, a time from moments ago could
    // hardly be told from the new one.
    ASSERT_TRUE(file.setFileTime(stamp(kStamp), QFileDevice::FileModificationTime));
    const QByteArray bytes = file.readAll();
    file.close();

    const QImage first = ZBQuickLook::zbThumbnailImageCreateSync(photo, QSizeF(200, 200), nullptr);
    // 300 x 200 scaled to fit 200 gives 200 x 133, as 200 x 200 / 300 is 133.3.
    EXPECT_EQ(first.size(), QSize(200, 133));
    EXPECT_GT(QFileInfo(copy).lastModified(), stamp(kStamp)) << "trimming must see it as recently used";
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), bytes);
    for (int bucket : {128, 256, 512, 1024})
        EXPECT_FALSE(QFileInfo::exists(FreedesktopThumbnailCache::entryPath(copy, bucket))) << bucket;
}

TEST_F(DiskCacheTest, NothingWrittenWhileNotInUse)
{
    useCache(true, 7.0);
    const QString photo = makeFile(dir.path() + QStringLiteral("/slow.tif"), 300);
    QuickLookBackend backend = emptyBackend();
    // This backend does produce images, so an empty folder can only mean that 7 GB free kept the
    // cache from writing.
    backend.thumbnail = [](const QString&, QSizeF box, bool) { return filled(box); };
    ZBQuickLook::setBackend(backend);
    ZBQuickLook::createCacheFile(photo, QSizeF(200, 200));
    ZBQuickLook::waitUntilAllOperationsAreFinished();
    EXPECT_EQ(cacheFileCount(), 0);
}

// Trimming starts at 1100 files and keeps the 1000 most recently modified; with the cache not in
// use the folder is emptied.
TEST_F(DiskCacheTest, TrimmingKeepsTheThousandNewest)
{
    useCache(true);
    for (int i = 0; i < 1099; ++i)
        makeFile(cacheFolder + QStringLiteral("f%1.jpg_xxUc_1_1_0_.png").arg(i), 1, kStamp + i);
    ZBQuickLook::cleanCache();
    EXPECT_EQ(cacheFileCount(), 1099);

    // The 1100th file triggers trimming. The 100 oldest, f0 to f99, go, which makes f100 the
    // oldest one kept.
    makeFile(cacheFolder + QStringLiteral("f1099.jpg_xxUc_1_1_0_.png"), 1, kStamp + 1099);
    ZBQuickLook::cleanCache();
    EXPECT_EQ(cacheFileCount(), 1000);
    EXPECT_FALSE(QFile::exists(cacheFolder + QStringLiteral("f99.jpg_xxUc_1_1_0_.png")));
    EXPECT_TRUE(QFile::exists(cacheFolder + QStringLiteral("f100.jpg_xxUc_1_1_0_.png")));
    EXPECT_TRUE(QFile::exists(cacheFolder + QStringLiteral("f1099.jpg_xxUc_1_1_0_.png")));

    useCache(false);
    ZBQuickLook::cleanCache();
    EXPECT_EQ(cacheFileCount(), 0);
}

} // namespace
