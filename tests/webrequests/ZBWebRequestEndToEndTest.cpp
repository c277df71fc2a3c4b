// A window's traffic over HTTP to the program's own query server: a small HTTP server of the test's
// answers each GET below "/vq/" with what the in-process server answers for it, so the queries,
// their escapes, the busy mark and the image bytes take the whole road a remote server's would.

#include "webrequests/ZBWebRequest.h"

#include "clientimages/VKImageCache.h"
#include "documents/DocumentsFixture.h"
#include "platform/plist/PropertyList.h"
#include "platform/threads/PerformOnThread.h"
#include "requests/RequestTestSupport.h"
#include "server/ServerTestSupport.h"
#include "server/ZBServer.h"
#include "webrequests/HttpFixture.h"

#include <QColor>
#include <QDir>
#include <QImage>

#include <gtest/gtest.h>

namespace {

using namespace DocumentsTest;

WebTest::Answer answerFromTheServer(const WebTest::Asked& asked)
{
    if (!asked.path.startsWith("/vq/"))
        return {WebTest::response(404, "")};
    QByteArray bytes;
    performOnThread(ZBServer::getServer(), [&] { bytes = ZBServer::dataForURI(QString::fromUtf8(asked.path)); },
                    Wait::UntilDone);
    return {WebTest::response(200, bytes)};
}

class RecordingImageAsker : public ZBImageCacheClient {
public:
    void imageLoaded(const QString& fullImagePath) override { told.append(fullImagePath); }
    QStringList told;
};

class ZBWebRequestEndToEnd : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(QDir().mkpath(homePath("Web Shared")));
        makeImage(homePath("Web Shared/harbour.png"));
        makeImage(homePath("Web Shared/pier.jpg"));
        ASSERT_TRUE(ServerTest::startServer(homePath("Web Shared/pier.jpg")));
    }

    void SetUp() override
    {
        ZBRequestQueue::setClientSupportPath(QStringLiteral("/vq/"));
        queue = ZBWebRequest::initWithNetService(DnsSdResolved{
            {QStringLiteral("Studio"), QStringLiteral("_breloserver._tcp"), QStringLiteral("local")},
            QStringLiteral("studio.local"), {QHostAddress(QHostAddress::LocalHost)}, server.port()});
    }

    WebTest::HttpFixture server{&answerFromTheServer};
    std::shared_ptr<ZBWebRequest> queue;
};

TEST_F(ZBWebRequestEndToEnd, AResultsListArrivesAsTheServerWroteIt)
{
    const QString query = "q?cmd=resultsList&" + ServerTest::folderArg("Web Shared");
    QVariantMap reply;
    // Asked again while the server's search runs, as a section does.
    ASSERT_TRUE(waitFor([&] {
        auto client = std::make_shared<RequestTest::Recorder>();
        queue->submitRequest(query, client, 20.0, true, {}, false);
        if (!client->waitForCount(1) || !client->heard().front().succeeded)
            return false;
        reply = PropertyList::decode(client->heard().front().data).value.toMap();
        return reply.value("searchdone").toBool();
    }, std::chrono::seconds(60)));
    EXPECT_GE(reply.value("numberOfResults").toLongLong(), 2);
    EXPECT_FALSE(reply.contains("error"));
}

TEST_F(ZBWebRequestEndToEnd, AThumbnailArrivesAfterTheServerWasBusyRenderingIt)
{
    // A picture of its own each run, so the server has no thumbnail of it yet.
    static int run = 0;
    const QString file = homePath(QStringLiteral("Web Shared/red picture %1.png").arg(++run));
    QImage picture(300, 150, QImage::Format_RGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(file));
    ASSERT_TRUE(waitUntilIndexed(file));

    const auto cache = VKImageCache::initWithServer(queue);
    const QVariantMap result{{"iURL", "di/doc"}, {"path", file}};
    const QString imagePath = ZBClientImageCache::imageURL(result);
    const auto asker = std::make_shared<RecordingImageAsker>();

    cache->imageForURL(imagePath, {64, 64}, "png", asker, 20.0f);
    ASSERT_TRUE(waitFor([&] { return !asker->told.isEmpty(); }, std::chrono::seconds(60)));
    const QImage thumbnail = cache->imageForURL(imagePath, {64, 64}, "png", asker, 20.0f);
    ASSERT_EQ(thumbnail.size(), QSize(64, 32));
    EXPECT_EQ(QColor(thumbnail.pixel(32, 16)), QColor(Qt::red));
    // Asked again after the busy mark, the same path each time.
    ASSERT_GE(server.asked().size(), 2u);
    for (const WebTest::Asked& asked : server.asked())
        EXPECT_EQ(asked.path, server.asked().front().path);
    EXPECT_TRUE(server.asked().front().path.startsWith("/vq/di/doc/"));
}

} // namespace
