/*
 * Drives the in-memory thumbnail cache through lookups, finished renders, memory passes and
 * clearing. Most tests use a fixture where time, installed memory and queue load are plain fields
 * and submitted renders are only recorded; a test completes one by handing its request back
 * through finishRender. Keys and budgets are checked through static functions without a cache. The
 * last tests use the real timer, the shared default cache and the real queue, and so wait on
 * conditions or on the queue.
 */
#include "QueueFixture.h"

#include "thumbnailqueue/ZBImageCache.h"

#include <QBuffer>
#include <QImageReader>

#include <thread>

using namespace QueueTest;

namespace {

// The arguments of one submit call, copied so that a test can inspect them later and finish the
// render when it chooses.
struct Submission {
    QString path;
    QSizeF size;
    QVariantMap request;
};

// A cache on a fake clock whose renders are recorded, not run.
class ImageCacheTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ZBImageCache::Options options;
        // The callbacks read the fixture's fields at each call, so a test can change the clock,
        // the memory or the busy flag after the cache exists.
        options.clock = [this] { return clock; };
        options.installedMemory = [this] { return installed; };
        options.renderer.busy = [this] { return queueBusy; };
        options.renderer.submit = [this](const QString& path, QSizeF size, const QVariantMap& request,
                                         std::weak_ptr<void>, ZBQuickLook::Callback) {
            submitted.append({path, size, request});
        };
        cache = ZBImageCache::create(options);
    }

    // Puts an entry in directly, bypassing rendering, with a chosen date and data size. The bytes
    // are no real image, so such entries suit counting and memory tests but not decoding.
    void store(const QString& key, int bytes, double date)
    {
        ZBImageCacheEntry entry;
        entry.key = key;
        entry.imageData = QByteArray(bytes, 'j');
        entry.date = date;
        cache->storeEntry(entry);
    }

    // The request a render hands back: the cache's own request with the rendered image.
    void finishRender(const Submission& submission, const QImage& image)
    {
        QVariantMap request = submission.request;
        request.insert(kZBThumbnailRequestImageKey, QVariant::fromValue(std::make_shared<ZBCGImage>(image)));
        cache->imageReady(request);
    }

    double clock = 1000;
    double installed = 2147483648.0;
    bool queueBusy = false;
    QList<Submission> submitted;
    // Declared last and therefore released first, while the fields its callbacks read are still
    // alive.
    std::shared_ptr<ZBImageCache> cache;
};

TEST(ImageCacheKeys, PathSizeAndFormat)
{
    EXPECT_EQ(ZBImageCache::keyForImage(QStringLiteral("/a/b.jpg"), QSizeF(200, 200), true),
              QStringLiteral("/a/b.jpg.200.200.jpg"));
    EXPECT_EQ(ZBImageCache::keyForImage(QStringLiteral("/a/b.jpg"), QSizeF(200, 200), false),
              QStringLiteral("/a/b.jpg.200.200.png"));
    // Fractions are cut off, not rounded, so 200.9 and 200.2 share the key of 200.
    EXPECT_EQ(ZBImageCache::keyForImage(QStringLiteral("/a/b.jpg"), QSizeF(200.9, 200.2), true),
              QStringLiteral("/a/b.jpg.200.200.jpg"));
    // Out-of-range sizes still give a valid key: -0.5 is cut to 0 and 1e30 is held at the largest
    // int.
    EXPECT_EQ(ZBImageCache::keyForImage(QStringLiteral("/a"), QSizeF(-0.5, 1e30), true),
              QStringLiteral("/a.0.2147483647.jpg"));
}

TEST(ImageCacheBudget, FollowsInstalledMemory)
{
    struct Row {
        double installed;
        bool shrink;
        double budget;
    };
    // The rows fit 2.5% of installed memory less 12,500,000, held between 12,000,000 and
    // 90,000,000. For 2 GiB that is 53,687,091.2 - 12,500,000 = 41,187,091.2. Shrinking multiplies
    // by 0.3 after the limits, so it can go below the lower one: 12,000,000 becomes 3,600,000.
    const Row rows[] = {
        {268435456.0, false, 12000000.0},   {536870912.0, false, 12000000.0},
        {1073741824.0, false, 14343545.6},  {2147483648.0, false, 41187091.2},
        {4294967296.0, false, 90000000.0},  {17179869184.0, false, 90000000.0},
        {2147483648.0, true, 12356127.36},  {536870912.0, true, 3600000.0},
        {4294967296.0, true, 27000000.0},
    };
    for (const Row& row : rows)
        EXPECT_NEAR(ZBImageCache::memoryBudget(row.installed, row.shrink), row.budget, 0.01)
            << row.installed << (row.shrink ? " shrunk" : "");
}

// Newest first; an entry that does not fit is dropped, and a later, smaller one may still fit.
TEST(ImageCacheBudget, PacksNewestFirst)
{
    const QList<ZBImageCacheEntry> entries{
        {QStringLiteral("old"), QByteArray(4000000, 'x'), 1, 0, 0},
        {QStringLiteral("newest"), QByteArray(5000000, 'x'), 3, 0, 0},
        {QStringLiteral("middle"), QByteArray(8000000, 'x'), 2, 0, 0},
        {QStringLiteral("failed"), QByteArray(), 3601, 0, 0},
    };
    // The empty failure entry has the latest date and costs little more than its key. Then newest
    // takes 5,000,000, middle would reach 13,000,000 and is dropped, and old still fits at about
    // 9,000,000.
    const ZBImageCache::PackResult pass = ZBImageCache::packNewestFirst(entries, 12000000);
    EXPECT_EQ(pass.dropped, QStringList{QStringLiteral("middle")});
    EXPECT_GE(pass.used, 9000000);
    EXPECT_LT(pass.used, 9000000 + 3 * 1024) << "three entries' keys and blocks";
}

// Keys count as data does: long paths of missing files leave failure entries whose keys alone
// would outgrow the budget, and thumbnails' keys add to their data.
TEST(ImageCacheBudget, KeysCountInTheBudget)
{
    // QString holds two bytes per character, so each key takes at least 524,288 bytes. Forty need
    // about 21 million, and no more than 22 fit in 12,000,000.
    const QString longPath(256 * 1024, u'k');
    const struct {
        const char* name;
        int entries;
        qsizetype dataBytes;
    } cases[] = {
        {"failed renders of long paths", 40, 0},
        {"thumbnails of long paths", 40, 1000},
    };
    for (const auto& c : cases) {
        QList<ZBImageCacheEntry> entries;
        // Appending the number gives each key a buffer of its own; plain copies of one string
        // would share memory.
        for (int i = 0; i < c.entries; ++i)
            entries.append({longPath + QString::number(i), QByteArray(c.dataBytes, 'x'), double(i), 0, 0});
        const ZBImageCache::PackResult pass = ZBImageCache::packNewestFirst(entries, 12000000);
        const qsizetype keptKeys = c.entries - pass.dropped.size();
        // Leaves out the appended digits, so it slightly understates the real size of the keys and
        // cannot fail because of them.
        EXPECT_LE(double(keptKeys) * double(longPath.size()) * 2, 12000000) << c.name;
        EXPECT_GT(keptKeys, 0) << c.name;
        EXPECT_LE(pass.used, 12000000) << c.name;
    }
}

// A pass that frees nothing but ends above 90% makes the next pack into 30% of the budget; a pass
// that freed something does not shrink the next.
TEST_F(ImageCacheTest, AlmostFullPassShrinksTheNext)
{
    store(QStringLiteral("big"), 40000000, 10);   // 97% of 41,187,091
    cache->manageCacheMemory();
    EXPECT_EQ(cache->count(), 1);
    // 41,187,091 x 0.3 is about 12,356,127, far below the 40,000,000 bytes held.
    cache->manageCacheMemory();                   // budget x 0.3: the entry goes
    EXPECT_EQ(cache->count(), 0);
    store(QStringLiteral("again"), 40000000, 11);
    cache->manageCacheMemory();                   // the last pass dropped: full budget
    EXPECT_EQ(cache->count(), 1);
}

TEST_F(ImageCacheTest, MissSubmitsARenderAndAnswersNotReady)
{
    // The fractional size reaches the renderer unchanged, while the key and the width and height
    // in the request are cut to 200 and 100. That is why the later lookup with whole numbers finds
    // the same entry.
    EXPECT_FALSE(cache->imageData(QStringLiteral("/pics/a.jpg"), QSizeF(200.7, 100.2), true).has_value());
    ASSERT_EQ(submitted.size(), 1);
    EXPECT_EQ(submitted[0].path, QStringLiteral("/pics/a.jpg"));
    EXPECT_EQ(submitted[0].size, QSizeF(200.7, 100.2));
    // The outer parentheses keep the macro from splitting the map at its commas.
    EXPECT_EQ(submitted[0].request, (QVariantMap{{"qi_FileToRender", QStringLiteral("/pics/a.jpg")},
                                                 {"lookupKey", QStringLiteral("/pics/a.jpg.200.100.jpg")},
                                                 {"makeJPEG", true},
                                                 {"width", 200},
                                                 {"height", 100}}));

    finishRender(submitted[0], filled(QSizeF(200, 100)));
    const std::optional<QByteArray> data = cache->imageData(QStringLiteral("/pics/a.jpg"), QSizeF(200, 100), true);
    ASSERT_TRUE(data.has_value());
    // QBuffer takes a non-const pointer, but the reader opens it for reading, so the data is not
    // changed.
    QBuffer buffer(const_cast<QByteArray*>(&*data));
    QImageReader reader(&buffer);
    EXPECT_EQ(reader.format(), QByteArray("jpeg"));
    EXPECT_EQ(reader.size(), QSize(200, 100));
    // A hit is answered from the stored data and submits no second render.
    EXPECT_EQ(submitted.size(), 1);
    EXPECT_EQ(cache->imageAddToQueue(QStringLiteral("/pics/a.jpg"), QSizeF(200, 100), true).size(), QSize(200, 100));
}

TEST_F(ImageCacheTest, BusyQueueGetsNothingFromTheNotBusyCalls)
{
    queueBusy = true;
    EXPECT_FALSE(cache->imageDataAddToQueueIfNotBusy(QStringLiteral("/b.png"), QSizeF(64, 64), false).has_value());
    EXPECT_TRUE(cache->imageAddToQueueIfNotBusy(QStringLiteral("/b.png"), QSizeF(64, 64), false).isNull());
    EXPECT_TRUE(submitted.isEmpty());
    // The plain call queues its render even while the queue is busy; only the IfNotBusy calls hold
    // back.
    cache->imageData(QStringLiteral("/b.png"), QSizeF(64, 64), false);
    EXPECT_EQ(submitted.size(), 1);
    queueBusy = false;
    cache->imageDataAddToQueueIfNotBusy(QStringLiteral("/c.png"), QSizeF(64, 64), false);
    EXPECT_EQ(submitted.size(), 2);
}

// A render that made nothing answers with empty data (the client shows the icon), not "not
// ready" (the client would ask forever); no memory pass removes it.
TEST_F(ImageCacheTest, FailureEntryIsEmptyDataNotNil)
{
    cache->imageData(QStringLiteral("/broken.raw"), QSizeF(128, 128), true);
    ASSERT_EQ(submitted.size(), 1);
    finishRender(submitted[0], QImage());
    // A hundred passes a minute apart move the clock on by 6,000 seconds, so the entry is tested
    // against age as well as repeated packing.
    for (int i = 0; i < 100; ++i) {
        clock += 60;
        cache->manageCacheMemory();
    }
    const QString key = ZBImageCache::keyForImage(QStringLiteral("/broken.raw"), QSizeF(128, 128), true);
    const std::optional<QByteArray> data = cache->imageDataIfCached(key);
    ASSERT_TRUE(data.has_value());
    EXPECT_TRUE(data->isEmpty());
    EXPECT_FALSE(cache->imageCouldBeAvailable(QStringLiteral("/broken.raw"), QSizeF(128, 128), true));
    // Failure is remembered per key: the JPEG key has failed, while the PNG key for the same path
    // and size has not been tried.
    EXPECT_TRUE(cache->imageCouldBeAvailable(QStringLiteral("/broken.raw"), QSizeF(128, 128), false));
    const auto image = cache->imageIfCachedOrDataCached(key);
    // The failure shows as an object holding a null image, so callers must check the image and not
    // just the pointer.
    ASSERT_NE(image, nullptr);
    EXPECT_TRUE(image->imageRef().isNull());
    EXPECT_EQ(submitted.size(), 1);
}

TEST_F(ImageCacheTest, RequestWithoutKeyStoresNothing)
{
    QVariantMap request{{"lookupKey", QString()}, {"makeJPEG", true}};
    request.insert(kZBThumbnailRequestImageKey, QVariant::fromValue(std::make_shared<ZBCGImage>(filled(QSizeF(8, 8)))));
    cache->imageReady(request);
    // Without an image the request reads as a failed render; with an empty key, no failure entry
    // may be stored either.
    request.remove(kZBThumbnailRequestImageKey);
    cache->imageReady(request);
    EXPECT_EQ(cache->count(), 0);
}

TEST_F(ImageCacheTest, ClearingByPathPrefix)
{
    for (const char* path : {"/a/b", "/a/b.jpg", "/a/bc.png", "/a/c.jpg", "/x/a/b.jpg"}) {
        store(ZBImageCache::keyForImage(QString::fromLatin1(path), QSizeF(200, 200), true), 10, 1);
        store(ZBImageCache::keyForImage(QString::fromLatin1(path), QSizeF(64, 64), false), 10, 1);
    }
    // An empty path is a prefix of every key, yet it must clear nothing.
    cache->clearCacheForPath(QString());
    EXPECT_EQ(cache->count(), 10);
    cache->clearCacheForPath(QStringLiteral("/a/b"));
    // The prefix is compared as text, not by folder: /a/b, /a/b.jpg and /a/bc.png all go, in both
    // sizes, which leaves 10 - 6 = 4. /x/a/b.jpg stays because the match is at the start.
    EXPECT_EQ(cache->count(), 4);
    EXPECT_TRUE(cache->imageDataIfCached(QStringLiteral("/a/c.jpg.200.200.jpg")).has_value());
    EXPECT_TRUE(cache->imageDataIfCached(QStringLiteral("/x/a/b.jpg.64.64.png")).has_value());
    cache->clearAllCaches();
    EXPECT_EQ(cache->count(), 0);
}

// A hit renews the date, so a recently asked-for thumbnail outlives newer ones it predates.
TEST_F(ImageCacheTest, HitsKeepThumbnailsAlive)
{
    installed = 536870912.0;   // 12,000,000 bytes
    store(QStringLiteral("asked"), 7000000, 1);
    store(QStringLiteral("newer"), 7000000, 2);
    clock = 3;
    // The lookup itself is the step under test: it moves the date from 1 to 3, past the 2 of the
    // newer entry. Together they need 14,000,000 bytes, so the pass keeps just one.
    ASSERT_TRUE(cache->imageDataIfCached(QStringLiteral("asked")).has_value());
    cache->manageCacheMemory();
    EXPECT_TRUE(cache->imageDataIfCached(QStringLiteral("asked")).has_value());
    EXPECT_FALSE(cache->imageDataIfCached(QStringLiteral("newer")).has_value());
}

TEST(ImageCacheWorker, TimerRunsMemoryPasses)
{
    ZBImageCache::Options options;
    options.memoryPassInterval = std::chrono::milliseconds(1);
    options.renderer.busy = [] { return false; };
    options.renderer.submit = [](const QString&, QSizeF, const QVariantMap&, std::weak_ptr<void>,
                                 ZBQuickLook::Callback) {};
    const auto cache = ZBImageCache::create(options);
    // At least three passes show that the timer repeats and does not fire just once.
    EXPECT_TRUE(waitUntil([&] { return cache->memoryPassCount() >= 3; }));
}

TEST(ImageCacheWorker, OneDefaultCacheForConcurrentFirstCalls)
{
    std::shared_ptr<ZBImageCache> first;
    std::shared_ptr<ZBImageCache> second;
    std::thread a([&] { first = ZBImageCache::defaultCache(); });
    std::thread b([&] { second = ZBImageCache::defaultCache(); });
    // Both threads must be joined before the pointers are read, since each thread writes one of
    // them.
    a.join();
    b.join();
    EXPECT_NE(first, nullptr);
    EXPECT_EQ(first, second);
}

// Through the real queue: a render stores JPEG data; a throwing backend leaves a failure entry.
class ImageCacheQueueTest : public QueueFixture {};

TEST_F(ImageCacheQueueTest, RendersAndFailuresReachTheCache)
{
    QuickLookBackend backend = emptyBackend();
    // The paths need not exist, as the fake backend looks at the name alone. Its image is smaller
    // than the 200 box, which later shows that the rendered size is kept.
    backend.thumbnail = [](const QString& path, QSizeF, bool) -> QImage {
        if (path.contains(QLatin1String("bad")))
            throw std::runtime_error("corrupt");
        return filled(QSizeF(160, 120));
    };
    ZBQuickLook::setBackend(backend);
    const auto cache = ZBImageCache::create();
    EXPECT_FALSE(cache->imageData(QStringLiteral("/q/good.dat"), QSizeF(200, 200), true).has_value());
    EXPECT_FALSE(cache->imageData(QStringLiteral("/q/bad.dat"), QSizeF(200, 200), false).has_value());
    // The first lookups merely queue renders; both results are expected in the cache once the
    // queue has finished.
    ZBQuickLook::waitUntilAllOperationsAreFinished();

    const auto good = cache->imageData(QStringLiteral("/q/good.dat"), QSizeF(200, 200), true);
    ASSERT_TRUE(good.has_value());
    EXPECT_EQ(QImage::fromData(*good, "JPEG").size(), QSize(160, 120));
    const auto bad = cache->imageData(QStringLiteral("/q/bad.dat"), QSizeF(200, 200), false);
    ASSERT_TRUE(bad.has_value());
    EXPECT_TRUE(bad->isEmpty());
}

} // namespace
