// The client image cache over a transport of the test's own: keys and image paths, lookups and
// arrivals, who is told, trimming, clearing on a file change, and decoding off the lock.

#include "ClientImagesTestSupport.h"

#include "clientimages/VKImageCache.h"
#include "platform/notifications/NotificationCenter.h"
#include "server/ZBServerImages.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QSet>

using namespace ClientImagesTest;

namespace {

// Checks the client image cache without a real server: first the static functions that build keys,
// image paths, the aim and frames, then live caches whose requests a stub answers on its own
// worker. Most live tests follow one path: read the stub's count of answers, look an image up,
// wait for the count to rise, then look at the cache from the main thread. The count rises only
// after the queue has finished the request, so an image that decodes is stored by then, while
// askers are told later through the main thread's events. Reply items are built here from plain
// pairs.
QVariantMap replyItem(std::initializer_list<std::pair<QString, QVariant>> entries)
{
    QVariantMap item;
    for (const auto& [key, value] : entries)
        item.insert(key, value);
    return item;
}

TEST(ClientImageKeys, FullPathExtensionAndSizeSuffix)
{
    struct Case {
        const char* path;
        QSizeF size;
        const char* format;
        // In order: the full path, the extension and the size suffix. The other tests take the
        // first of these as the key an image is stored under, so the order matters.
        QStringList keys;
    };
    // Sizes are cut towards zero, not rounded: 199.9 becomes 199 and -3.7 becomes -3, while 1e12
    // is held at the largest 32-bit int. The extension comes from the last path component alone,
    // so "a.b/c" has none. "images/star.png" is its own key, though its suffix is still returned.
    // An empty path gives an empty list, on which first() must not be called.
    const Case cases[] = {
        {"di/doc/t/a.jpg", {200, 200}, "png", {"di/doc/t/a.jpg.200.200.png", "jpg", ".200.200.png"}},
        {"di/doc/t/a.jpg", {199.9, 64.5}, "jpg", {"di/doc/t/a.jpg.199.64.jpg", "jpg", ".199.64.jpg"}},
        {"images/star.png", {16, 16}, "png", {"images/star.png", "png", ".16.16.png"}},
        {"di/doc/t/noext", {32, 32}, "png", {"di/doc/t/noext.32.32.png", "", ".32.32.png"}},
        {"di/doc/t/a.b/c", {32, 32}, "png", {"di/doc/t/a.b/c.32.32.png", "", ".32.32.png"}},
        {"di/icon/ft/public.jpeg", {48, 48}, "png", {"di/icon/ft/public.jpeg.48.48.png", "jpeg", ".48.48.png"}},
        {"di/doc/t/a.jpg", {1e12, -3.7}, "png", {"di/doc/t/a.jpg.2147483647.-3.png", "jpg", ".2147483647.-3.png"}},
        {"", {200, 200}, "png", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ZBClientImageCache::keysForURL(QString::fromUtf8(c.path), c.size, c.format), c.keys) << c.path;
}

TEST(ClientImageKeys, ImagePathsOfReplyItems)
{
    using Cache = ZBClientImageCache;
    const QString path = QString::fromUtf8("/t/a b/\xC3\xA9&=,.jpg");
    // The slashes stay as they are; the space, the two UTF-8 bytes of the accented letter and "&",
    // "=" and "," are each percent-escaped.
    const QString escaped = "/t/a%20b/%C3%A9%26%3D%2C.jpg";

    const QVariantMap thumbnail = replyItem({{"iURL", "di/doc"}, {"path", path}});
    EXPECT_EQ(Cache::imageURL(thumbnail), "di/doc" + escaped);
    EXPECT_TRUE(Cache::imageURL(replyItem({{"path", path}})).isNull()) << "no iURL";
    // A missing iURL gives a null string and an empty one gives an empty string that is not null.
    // QString's == does not tell the two apart, hence the explicit checks.
    const QString none = Cache::imageURL(replyItem({{"iURL", ""}, {"path", path}}));
    EXPECT_TRUE(none.isEmpty() && !none.isNull()) << "an empty iURL";
    // "di/doc" needs a path to be appended to and gives nothing without one, while an iURL that
    // names a file type's icon is complete and is returned unchanged.
    EXPECT_EQ(Cache::imageURL(replyItem({{"iURL", "di/doc"}})), "");
    EXPECT_EQ(Cache::imageURL(replyItem({{"iURL", "di/icon/ft/public.jpeg"}})), "di/icon/ft/public.jpeg");

    // The icon value "image" stands for the item's own image, so the answer is the one imageURL
    // gives. Other strings are returned as they are, and a value that is no string, such as 7,
    // counts as none.
    EXPECT_EQ(Cache::iconURL(replyItem({{"iconURL", "image"}, {"iURL", "di/doc"}, {"path", path}})), "di/doc" + escaped);
    EXPECT_EQ(Cache::iconURL(replyItem({{"iconURL", "di/icon/ft/public.folder"}})), "di/icon/ft/public.folder");
    EXPECT_EQ(Cache::iconURL(replyItem({{"iconURL", ""}})), "");
    EXPECT_EQ(Cache::iconURL(replyItem({{"iconURL", 7}})), "");
    EXPECT_EQ(Cache::iconURL(replyItem({})), "");

    EXPECT_EQ(Cache::downloadURL(thumbnail), "dl" + escaped);
    EXPECT_EQ(Cache::downloadURL(replyItem({})), "");

    const QVariantMap page = replyItem({{"viewerURL", "di/html"}, {"path", path}});
    EXPECT_EQ(Cache::viewerURL(page), "di/html" + escaped + ".html");
    // A viewerSuffix takes the place of the default ".html" and is appended even when the path
    // already ends in it, hence "r.txt.txt".
    EXPECT_EQ(Cache::viewerURL(replyItem({{"viewerURL", "dl"}, {"viewerSuffix", ".txt"}, {"path", "/t/r.txt"}})),
              "dl/t/r.txt.txt");
    // The limit for a PDF is 3000000 bytes: one byte less and the file itself is fetched through
    // "dl" with no suffix, from the limit on the HTML page is used.
    EXPECT_EQ(Cache::viewerURL(replyItem({{"viewerURL", "di/html"}, {"path", "/t/s.pdf"}, {"fileSize", 2999999}})),
              "dl/t/s.pdf");
    EXPECT_EQ(Cache::viewerURL(replyItem({{"viewerURL", "di/html"}, {"path", "/t/s.pdf"}, {"fileSize", 3000000}})),
              "di/html/t/s.pdf.html");
    EXPECT_EQ(Cache::viewerURL(replyItem({{"path", path}})), "");
    EXPECT_EQ(Cache::viewerURL(replyItem({{"viewerURL", "di/html"}})), "");
}

TEST(ClientImageKeys, ADocumentsImagePathIsReadBackByTheServerAsThatFile)
{
    // The literal "%" has to survive one escaping and one unescaping; a second unescaping on the
    // way would spoil the name. The unequal width and height would show up a swap.
    const QString path = QString::fromUtf8("/t/a b/\xC3\xA9 100%.jpg");
    const QString key = ZBClientImageCache::keysForURL(ZBClientImageCache::documentImagePath(path), {200, 100}, "png").first();
    ASSERT_TRUE(key.startsWith("di/"));
    // The parser takes the path without its leading "di/", which is the three characters skipped
    // here.
    const ZBServerImages::ImagePathParts parts = ZBServerImages::parseImagePath(key.mid(3));
    EXPECT_EQ(parts.kind, ZBServerImages::ImagePathParts::Kind::Document);
    EXPECT_EQ(parts.key, path);
    EXPECT_EQ(parts.size, QSizeF(200, 100));
    EXPECT_FALSE(parts.makeJPEG);
}

TEST(ClientImageCacheAim, FollowsTheInstalledMemory)
{
    // The cases fit 125 images for each 1e9 bytes beyond the first 0.5e9, cut to an int: 4e9 gives
    // 3.5 * 125 = 437.5, so 437. The aim stays at 187 for 2e9 and less, and at 625 from 5.5e9 up.
    const std::pair<double, int> cases[] = {
        {256e6, 187}, {2e9, 187}, {2.5e9, 250}, {4e9, 437}, {5.5e9, 625}, {64e9, 625},
    };
    for (const auto& [memory, images] : cases)
        EXPECT_EQ(ZBClientImageCache::maxImagesForInstalledMemory(memory), images) << memory;
}

TEST(ClientImageCacheFrame, ScaledToTheWidthAtMostTwiceAndCentred)
{
    struct Case {
        QSizeF image;
        QRectF dest;
        QRectF frame;
    };
    // The first image is scaled by 200 / 100 = 2 to 200 by 100 and centred at y = (200 - 100) / 2
    // = 50. The second keeps its size and sticks out above, at y = 10 + (100 - 200) / 2 = -40. The
    // third would need a factor of 5 and gets 2. An image of no width must give an empty frame at
    // the centre, not a division by zero.
    const Case cases[] = {
        {{100, 50}, {0, 0, 200, 200}, {0, 50, 200, 100}},
        {{100, 200}, {10, 10, 100, 100}, {10, -40, 100, 200}},   // taller than the destination
        {{20, 10}, {0, 0, 100, 100}, {30, 40, 40, 20}},          // at most doubled
        {{0, 10}, {0, 0, 100, 100}, {50, 50, 0, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ZBClientImageCache::makeOptimalFrame(c.image, c.dest), c.frame) << c.image.width();
}

class ClientImageCache : public ::testing::Test {
protected:
    // Nothing reaches the cache after the test: the last hold of the queue goes on this thread.
    void TearDown() override
    {
        // Draining comes first because it needs a running worker: it queues a call behind the
        // answers under way and waits for it.
        server->drain();
        server->shutdown();
    }

    // Declared before the cache, which is built from it.
    std::shared_ptr<ImageServerStub> server = ImageServerStub::make();
    std::shared_ptr<VKImageCache> cache = VKImageCache::initWithServer(server);

    QString fullPath(const QString& filePath, QSizeF size = {200, 200}, const QString& format = "png")
    {
        return ZBClientImageCache::keysForURL(ZBClientImageCache::documentImagePath(filePath), size, format).first();
    }
    // Asks for the file's image and waits until it has been stored.
    void cacheImageOf(const QString& filePath, QSizeF size = {200, 200}, const QString& format = "png")
    {
        // Read before asking, because the worker may answer before the next statement runs; a
        // count read afterwards could already include this answer, and the wait would run into its
        // timeout.
        const int answered = server->answered();
        cache->imageForURL(ZBClientImageCache::documentImagePath(filePath), size, format, {}, 1.0f);
        ASSERT_TRUE(server->waitForAnswered(answered + 1)) << filePath.toStdString();
        // A failed assertion here ends this helper but not the test that called it, which goes on
        // with the image missing.
        ASSERT_FALSE(cache->imageForCompleteURLIfReady(fullPath(filePath, size, format)).isNull());
    }
};

TEST_F(ClientImageCache, AnEmptyPathAnswersNothingAndAsksNothing)
{
    EXPECT_TRUE(cache->imageForURL("", {200, 200}, "png", {}, 1.0f).isNull());
    EXPECT_TRUE(server->launched().isEmpty());
}

TEST_F(ClientImageCache, TwoAskersBeforeTheArrivalShareOneRequestAndOnlyTheLatestIsTold)
{
    for (const bool latestGoesToo : {false, true}) {
        SCOPED_TRACE(latestGoesToo ? "both askers gone" : "the first asker gone");
        // Each pass needs a file of its own: the first pass leaves its image stored, and a second
        // lookup of it would be a hit.
        const QString file = latestGoesToo ? "/t/both.jpg" : "/t/first.jpg";
        const QString imagePath = ZBClientImageCache::documentImagePath(file);
        // With answers held back, the second lookup is certain to come while the first request is
        // still under way.
        server->hold();
        auto first = std::make_shared<RecordingAsker>(cache);
        auto latest = std::make_shared<RecordingAsker>(cache);
        const QImage placeholder = cache->imageForURL(imagePath, {200, 200}, "png", first, 5.0f);
        // Equal cache keys mean the same shared image data, not just equal pixels.
        EXPECT_EQ(placeholder.cacheKey(), cache->genericDocumentImage().cacheKey());
        cache->imageForURL(imagePath, {200, 200}, "png", latest, 5.0f);
        first.reset();
        if (latestGoesToo)
            latest.reset();
        const int answered = server->answered();
        server->release();
        ASSERT_TRUE(server->waitForAnswered(answered + 1));
        EXPECT_EQ(server->launched().count(fullPath(file)), 1);
        // Lets a telling that is already queued run, also in the pass where both askers are gone.
        QCoreApplication::processEvents();
        EXPECT_FALSE(cache->imageForCompleteURLIfReady(fullPath(file)).isNull()) << "stored whoever is left";
        if (latestGoesToo)
            continue;
        ASSERT_TRUE(spinUntil([&] { return !latest->told.isEmpty(); }));
        EXPECT_EQ(latest->told, QStringList{fullPath(file)});
        EXPECT_FALSE(latest->toldOffMainThread);
        ASSERT_EQ(latest->imagesTaken.size(), 1);
        // No answer was set for this url, so the stub sent its default PNG of 4 by 3.
        EXPECT_EQ(latest->imagesTaken.first().size(), QSize(4, 3));
    }
}

TEST_F(ClientImageCache, BytesThatAreNoImageLeaveNoEntryAndTellNobody)
{
    const auto large = VKLargeImageCache::initWithServer(server);
    for (const std::shared_ptr<ZBClientImageCache>& each : {std::shared_ptr<ZBClientImageCache>(cache),
                                                            std::shared_ptr<ZBClientImageCache>(large)}) {
        // Three ways to fail: text in place of an image, no bytes at all, and a PNG cut off after
        // 40 bytes, which still starts with a valid signature.
        for (const QByteArray& bytes : {QByteArray("<html>not found</html>"), QByteArray(), pngBytes().left(40)}) {
            // The count grows with each answer, so the six rounds ask for bad0.jpg to bad5.jpg and
            // no round meets the url of an earlier one.
            const QString file = "/t/bad" + QString::number(server->answered()) + ".jpg";
            server->setAnswer(fullPath(file), bytes);
            const auto asker = std::make_shared<RecordingAsker>();
            const int answered = server->answered();
            each->imageForURL(ZBClientImageCache::documentImagePath(file), {200, 200}, "png", asker, 1.0f);
            ASSERT_TRUE(server->waitForAnswered(answered + 1));
            // Without this a telling could still be waiting in the event queue, and the empty list
            // below would prove nothing.
            QCoreApplication::processEvents();
            EXPECT_EQ(each->count(), 0) << bytes.toStdString();
            EXPECT_TRUE(asker->told.isEmpty());
        }
    }
}

TEST_F(ClientImageCache, PlaceholdersOfThumbnailsAndOfLargeImages)
{
    const QImage thumbnail = cache->imageForURL("di/doc/t/waiting.jpg", {200, 200}, "png", {}, 1.0f);
    ASSERT_FALSE(thumbnail.isNull());
    EXPECT_EQ(thumbnail.deviceIndependentSize(), QSizeF(48, 48));
    // pixel() counts in device pixels, so the points are taken from width() and height() and hold
    // for any device pixel ratio.
    EXPECT_GT(qAlpha(thumbnail.pixel(thumbnail.width() / 2, thumbnail.height() / 8)), 0) << "a tooth of the gear";
    EXPECT_EQ(qAlpha(thumbnail.pixel(thumbnail.width() / 2, thumbnail.height() / 2)), 0) << "the gear's hole";
    EXPECT_EQ(cache->genericFolderImage().deviceIndependentSize(), QSizeF(128, 128));

    const auto large = VKLargeImageCache::initWithServer(server);
    // A large image has no placeholder: the caller gets a null image until the real one has
    // arrived.
    EXPECT_TRUE(large->imageForURL("di/doc/t/waiting.jpg", {1024, 1024}, "jpg", {}, 1.0f).isNull());
    EXPECT_EQ(large->maxImagesToCache(), 24);
    EXPECT_FALSE(large->useFileTypes());
    EXPECT_FALSE(cache->useFileTypes());
}

TEST_F(ClientImageCache, ATrimTakesTheLeastRecentlyUsed)
{
    struct Case {
        const char* name;
        std::shared_ptr<ZBClientImageCache> cache;
        int aim;
        int filled;    // the first count above 1.2 times the aim
        int touched;   // the oldest, used again before the trim
        int removed;
    };
    const Case cases[] = {
        {"thumbnails", cache, ZBClientImageCache::maxImagesForInstalledMemory(2e9), 225, 5, 42},
        {"large images", VKLargeImageCache::initWithServer(server), VKLargeImageCache::kLargeImagesToCache, 29, 3, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.cache->setMaxImagesToCache(c.aim);
        QStringList files;
        for (int i = 0; i < c.filled; ++i) {
            files.append(QString("/t/%1/%2.jpg").arg(c.name).arg(i));
            const int answered = server->answered();
            // Not cacheImageOf(), which works on the fixture's cache only. The lookup for file i
            // finds i entries, so even the last one, at 224 or 28, is not yet above the limit.
            c.cache->imageForURL(ZBClientImageCache::documentImagePath(files.last()), {200, 200}, "png", {}, 1.0f);
            ASSERT_TRUE(server->waitForAnswered(answered + 1));
        }
        ASSERT_EQ(c.cache->count(), c.filled) << "no trim up to 1.2 times the aim";
        // A lookup by complete url counts as a use too, which moves these oldest entries behind
        // the rest in the order of removal.
        for (int i = 0; i < c.touched; ++i)
            ASSERT_FALSE(c.cache->imageForCompleteURLIfReady(fullPath(files[i])).isNull());

        // The trim comes with the next lookup, before it looks.
        EXPECT_FALSE(c.cache->imageForURL(ZBClientImageCache::documentImagePath(files.last()), {200, 200}, "png", {}, 1.0f)
                         .isNull());
        // The trim goes below the aim, not just to it: 225 - 42 = 183 and 29 - 6 = 23. The files
        // removed are 5 to 46 and 3 to 8, the oldest ones not touched.
        EXPECT_EQ(c.cache->count(), c.filled - c.removed);
        for (int i = 0; i < c.filled; ++i) {
            const bool removed = i >= c.touched && i < c.touched + c.removed;
            EXPECT_EQ(c.cache->imageForCompleteURLIfReady(fullPath(files[i])).isNull(), removed) << i;
        }
        c.cache->releaseMemory();
        EXPECT_EQ(c.cache->count(), 0);
    }
}

TEST_F(ClientImageCache, AFileChangeDropsEverySizeOfThatFileOnly)
{
    const QString changed = QString::fromUtf8("/t/a b/\xC3\xA9.jpg");
    // Near misses for a match on text: the changed path with more after it, with more before it,
    // cut short by one letter, without its extension, and with a literal "%20" where the changed
    // path has a space.
    const QStringList others = {
        changed + ".png", changed + "/x.png", "/x" + changed, changed.chopped(1), QString::fromUtf8("/t/a b/\xC3\xA9"),
        QString::fromUtf8("/t/a%20b/\xC3\xA9.jpg"),
    };
    cacheImageOf(changed, {200, 200}, "png");
    cacheImageOf(changed, {64, 48}, "jpg");
    cacheImageOf(changed, {1024, 1024}, "png");
    for (const QString& other : others)
        cacheImageOf(other);
    const auto large = VKLargeImageCache::initWithServer(server);
    const int answered = server->answered();
    large->imageForURL(ZBClientImageCache::documentImagePath(changed), {1024, 1024}, "jpg", {}, 1.0f);
    ASSERT_TRUE(server->waitForAnswered(answered + 1));
    ASSERT_EQ(large->count(), 1);

    // Notices of other kinds and of other files change nothing.
    NotificationCenter::defaultCenter().postNotification("ZBNotificationDocFileChanged", QVariant(42));
    NotificationCenter::defaultCenter().postNotification("ZBNotificationDocFileChanged", QString("/t"));
    NotificationCenter::defaultCenter().postNotification("ZBNotificationDocMetaChanged", changed);
    EXPECT_EQ(cache->count(), 3 + int(others.size()));

    NotificationCenter::defaultCenter().postNotification("ZBNotificationDocFileChanged", changed);
    EXPECT_EQ(cache->count(), int(others.size()));
    EXPECT_EQ(large->count(), 0) << "every cache hears of it";
    for (const QString& other : others)
        EXPECT_FALSE(cache->imageForCompleteURLIfReady(fullPath(other)).isNull()) << other.toStdString();

    // A folder's thumbnail is asked for by its path with the trailing "/".
    cacheImageOf("/t/folder/", {64, 64}, "png");
    // The path comes without the trailing "/" here, yet has to match the entry stored with it.
    cache->clearAllEntriesWithPath("/t/folder");
    EXPECT_TRUE(cache->imageForCompleteURLIfReady(fullPath("/t/folder/", {64, 64})).isNull());
}

TEST_F(ClientImageCache, AnArrivalDecodesWithoutHoldingUpLookups)
{
    const auto gated = GatedImageCache::make(server);
    gated->closeGate();
    gated->imageForURL(ZBClientImageCache::documentImagePath("/t/slow.jpg"), {200, 200}, "png", {}, 1.0f);
    // The lookups below prove something only once the worker is inside a decoding.
    ASSERT_TRUE(spinUntil([&] { return gated->decodingHeld(); }));

    // While the worker decodes, the main thread looks up, misses, asks and clears.
    EXPECT_TRUE(gated->imageForCompleteURLIfReady(fullPath("/t/slow.jpg")).isNull());
    gated->imageForURL(ZBClientImageCache::documentImagePath("/t/other.jpg"), {200, 200}, "png", {}, 0.0f);
    gated->clearAllEntriesWithPath("/t/other.jpg");
    // A cache that held its lock while decoding would have kept the lookups waiting until the
    // gate's five seconds ran out, and no decoding would be held any more.
    EXPECT_TRUE(gated->decodingHeld()) << "a lookup waited for the decoding";

    // The gate has to open before TearDown(), whose drain waits for the worker that is standing at
    // it.
    gated->openGate();
    // Looks for the image itself instead of counting answers, because a cache with file types on
    // also asks for the type's icon.
    EXPECT_TRUE(spinUntil([&] { return !gated->imageForCompleteURLIfReady(fullPath("/t/slow.jpg")).isNull(); }));
}

TEST_F(ClientImageCache, AMissingImageShowsItsFileTypesIconWhenAsked)
{
    const auto typed = GatedImageCache::make(server);
    ASSERT_TRUE(typed->useFileTypes());
    // Built from the extension and the size suffix of the missing image, so files of one type
    // asked for at one size share the icon.
    const QString icon = "di/extension/jpg.200.200.png";
    server->setAnswer(icon, pngBytes(QSize(5, 5), Qt::green));
    const int answered = server->answered();
    EXPECT_EQ(typed->imageForURL("di/doc/t/one.jpg", {200, 200}, "png", {}, 1.0f).cacheKey(),
              typed->placeholder.cacheKey());
    // Two answers are due: the thumbnail's and the icon's.
    ASSERT_TRUE(server->waitForAnswered(answered + 2));
    EXPECT_TRUE(server->launched().contains(icon));
    server->hold();
    // 5 by 5 can only be the icon, now stored: the placeholder is 2 by 2 and the stub's default
    // answer 4 by 3.
    EXPECT_EQ(typed->imageForURL("di/doc/t/two.jpg", {200, 200}, "png", {}, 1.0f).size(), QSize(5, 5));
    EXPECT_EQ(typed->imageForURL("di/doc/t/three", {200, 200}, "png", {}, 1.0f).cacheKey(), typed->placeholder.cacheKey())
        << "no extension, no icon";
    server->release();
}

// Lookups on the main thread while arrivals come on two queues' workers into two caches that trim
// and clear meanwhile: what the thread sanitizer build looks at.
TEST_F(ClientImageCache, LookupsAndArrivalsOnTwoCachesAtOnce)
{
    const auto otherServer = ImageServerStub::make();
    const auto large = VKLargeImageCache::initWithServer(otherServer);
    // With an aim this small the trim sets in at ten entries (1.2 * 8 = 9.6), so it can run many
    // times in the 200 rounds.
    cache->setMaxImagesToCache(8);
    large->setMaxImagesToCache(8);
    constexpr int kRounds = 200;
    std::vector<std::shared_ptr<RecordingAsker>> askers;
    for (int round = 0; round < kRounds; ++round) {
        const QString file = QString("/t/busy/%1.jpg").arg(round);
        for (const std::shared_ptr<ZBClientImageCache>& each : {std::shared_ptr<ZBClientImageCache>(cache),
                                                                std::shared_ptr<ZBClientImageCache>(large)}) {
            askers.push_back(std::make_shared<RecordingAsker>(each));
            each->imageForURL(ZBClientImageCache::documentImagePath(file), {200, 200}, "png", askers.back(), 1.0f);
            // Half the round's number names a file asked for earlier, which may by now be stored,
            // trimmed, cleared or still under way.
            each->imageForCompleteURLIfReady(fullPath(QString("/t/busy/%1.jpg").arg(round / 2)));
        }
        // Clears the file of the round before, whose answers may be arriving just then. Round 0
        // names "-1.jpg", which nobody asked for.
        if (round % 10 == 0)
            NotificationCenter::defaultCenter().postNotification("ZBNotificationDocFileChanged",
                                                                 QString("/t/busy/%1.jpg").arg(round - 1));
        QCoreApplication::processEvents();
    }
    EXPECT_TRUE(spinUntil([&] {
        // Each asker asked once, for a file no other asker wanted from that cache, so it is told
        // exactly once, even if the entry has been trimmed or cleared since.
        return std::all_of(askers.begin(), askers.end(), [](const auto& asker) { return asker->told.size() == 1; });
    }));
    for (const auto& asker : askers)
        EXPECT_FALSE(asker->toldOffMainThread);
    // The next lookup trims each to below 1.2 times its aim.
    server->hold();
    // Held answers cannot add an entry between the trimming lookup and the counts below.
    otherServer->hold();
    cache->imageForURL("di/doc/t/busy/last.jpg", {200, 200}, "png", {}, 1.0f);
    large->imageForURL("di/doc/t/busy/last.jpg", {200, 200}, "png", {}, 1.0f);
    EXPECT_LE(cache->count(), 9);
    EXPECT_LE(large->count(), 9);
    server->release();
    otherServer->release();
    // TearDown() looks after the fixture's queue only, so this one is drained and shut down here,
    // after the release has handed its answers to the worker.
    otherServer->drain();
    otherServer->shutdown();
}

} // namespace
