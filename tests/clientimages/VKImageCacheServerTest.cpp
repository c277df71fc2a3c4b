// A thumbnail cache on the real in-process queue and query server, over a picture in the test home:
// the server renders it (answering "busy" until then), the cache decodes, stores and tells the asker,
// and a change to the file drops it again.

#include "ClientImagesTestSupport.h"

#include "clientimages/VKImageCache.h"
#include "platform/notifications/NotificationCenter.h"
#include "requests/ZBThreadQueue.h"
#include "search/ZBMasterQuery.h"
#include "server/ZBServer.h"
#include "support/TestSupport.h"
#include "support/WiredLibraries.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace ClientImagesTest;

namespace {

// Takes one picture through a real server in the same process, from the file on disk to the asker
// being told, then checks that a change notice drops it. The suite setup saves the picture, wires
// and initialises the server, and waits for the master query to be ready before it puts the server
// on its thread. The test then looks the thumbnail up twice: the first lookup misses and gets a
// placeholder, the second is a hit.
class ThumbnailsFromTheServer : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(QDir().mkpath(folder()));
        QImage picture(300, 150, QImage::Format_RGB32);
        picture.fill(Qt::red);
        ASSERT_TRUE(picture.save(folder() + "/red picture.png"));

        WiredLibraries::wireServer();
        ZBServer::initialzeServerState();
        ASSERT_TRUE(spinUntil([] { return ZBMasterQuery::instance() && ZBMasterQuery::instance()->ready(); },
                              std::chrono::seconds(120)));
        ZBServer::runServerOnThread();
        ASSERT_TRUE(ZBThreadQueue::inProcessQueue());
    }
    static QString folder() { return VoskTest::homeFolder() + QString::fromUtf8("/Pictures \xC3\xA9t\xC3\xA9"); }
};

TEST_F(ThumbnailsFromTheServer, AResultsThumbnailArrivesAndGoesWhenItsFileChanges)
{
    const auto cache = VKImageCache::initWithServer(ZBThreadQueue::inProcessQueue());
    const QString file = folder() + "/red picture.png";
    const QVariantMap result{{"iURL", "di/doc"}, {"path", file}, {"title", "red picture.png"}};
    const QString imagePath = ZBClientImageCache::imageURL(result);
    const QString fullPath = ZBClientImageCache::keysForURL(imagePath, {64, 64}, "png").first();

    const auto asker = std::make_shared<RecordingAsker>(cache);
    const QImage placeholder = cache->imageForURL(imagePath, {64, 64}, "png", asker, 20.0f);
    EXPECT_EQ(placeholder.deviceIndependentSize(), QSizeF(48, 48));
    ASSERT_TRUE(spinUntil([&] { return !asker->told.isEmpty(); }, std::chrono::seconds(60)));
    EXPECT_EQ(asker->told, QStringList{fullPath});
    EXPECT_FALSE(asker->toldOffMainThread);

    const QImage thumbnail = cache->imageForURL(imagePath, {64, 64}, "png", asker, 20.0f);
    // The 300 by 150 picture is fitted into 64 by 64 with its proportions kept: 64 wide, 64 * 150
    // / 300 = 32 high, so (32, 16) is its middle.
    ASSERT_EQ(thumbnail.size(), QSize(64, 32));
    EXPECT_EQ(QColor(thumbnail.pixel(32, 16)), QColor(Qt::red));
    EXPECT_EQ(asker->told.size(), 1) << "a hit asks nothing";

    // The notice carries the plain file path, not the escaped image path. No events run before the
    // next lookup, so the entry has to be gone when the post returns.
    NotificationCenter::defaultCenter().postNotification("ZBNotificationDocFileChanged", file);
    EXPECT_TRUE(cache->imageForCompleteURLIfReady(fullPath).isNull());
}

} // namespace
