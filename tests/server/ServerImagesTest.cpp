#include "documents/DocumentsFixture.h"
#include "images/ZBImageUtils.h"
#include "platform/plist/PropertyList.h"
#include "platform/threads/PerformOnThread.h"
#include "requests/ZBThreadQueue.h"
#include "search/ZBMasterQuery.h"
#include "server/ZBServer.h"
#include "server/ZBServerImages.h"
#include "support/WiredLibraries.h"
#include "thumbnailqueue/ZBImageCache.h"

#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <atomic>

// Image replies through the running server, its thumbnail-data cache and the real thumbnailer,
// over files made in the test home.

namespace {

using namespace DocumentsTest;
using ImageKind = ZBServerImages::ImagePathParts::Kind;

TEST(ImagePath, KindKeySizeAndFormat)
{
    struct Case {
        const char* path;
        ImageKind kind;
        const char* key;
        double width;
        double height;
        bool jpeg;
    };
    const Case cases[] = {
        {"doc/Users/a/b.jpg.200.200.png", ImageKind::Document, "/Users/a/b.jpg", 200, 200, false},
        {"doc/Users/a/b.jpg.200.100.jpg", ImageKind::Document, "/Users/a/b.jpg", 200, 100, true},
        // A folder's trailing "/" puts the width in a name of its own.
        {"doc/Users/a/folder/.64.64.png", ImageKind::Document, "/Users/a/folder/", 64, 64, false},
        // A width of 0 is read again from text that still holds it: the file's own extension
        // never becomes the width.
        {"doc/Users/a/b.jpg.0.0.png", ImageKind::Document, "/Users/a/b.jpg", 32, 32, false},
        {"doc/Users/a/b.jpg.wide.-7.png", ImageKind::Document, "/Users/a/b.jpg", 32, 32, false},
        {"doc/Users/a/b.jpg.48px.24.png", ImageKind::Document, "/Users/a/b.jpg", 48, 24, false},
        {"doc/Users/a/b%20c%C3%A9.png.48.24.PNG", ImageKind::Document, "/Users/a/b c\xC3\xA9.png", 48, 24, true},
        {"doc%2FUsers%2Fa.png.16.16.png", ImageKind::Document, "/Users/a.png", 16, 16, false},
        {"doc/Users/a/.hidden.16.16.png", ImageKind::Document, "/Users/a/.hidden", 16, 16, false},
        {"doc/Users/a/b.png.99999999999.4096.png", ImageKind::Document, "/Users/a/b.png", ZBServerImages::kMaxSide,
         ZBServerImages::kMaxSide, false},
        {"icon/ft/public.jpeg.32.32.png", ImageKind::TypeIcon, "public.jpeg", 32, 32, false},
        {"icon/ft/dyn.ah62d4rv4ge80u5pbsa.16.16.png", ImageKind::TypeIcon, "dyn.ah62d4rv4ge80u5pbsa", 16, 16, false},
        {"namedImage/NSComputer.64.64.png", ImageKind::NamedImage, "NSComputer", 64, 64, false},
        {"extension/jpg.16.16.jpg", ImageKind::Extension, "jpg", 16, 16, true},
        {"picture/Users/a.png.16.16.png", ImageKind::Unknown, "", 16, 16, false},
        {"Doc/Users/a.png.16.16.png", ImageKind::Unknown, "", 16, 16, false},
        {"doc/Users/%zz.png.16.16.png", ImageKind::Unknown, "", 16, 16, false},
        {"doc/Users/%C3.png.16.16.png", ImageKind::Unknown, "", 16, 16, false},
        {"", ImageKind::Unknown, "", 32, 32, true},
    };
    for (const Case& c : cases) {
        const ZBServerImages::ImagePathParts parts = ZBServerImages::parseImagePath(QString::fromUtf8(c.path));
        EXPECT_EQ(parts.kind, c.kind) << c.path;
        EXPECT_EQ(parts.key, QString::fromUtf8(c.key)) << c.path;
        EXPECT_EQ(parts.size, QSizeF(c.width, c.height)) << c.path;
        EXPECT_EQ(parts.makeJPEG, c.jpeg) << c.path;
    }
}

QString escapedForURI(const QString& path)
{
    return QString::fromUtf8(QUrl::toPercentEncoding(path, "/"));
}

// The answer to a URI, asked on the server thread as the in-process transport asks it.
QByteArray imageAnswer(const QString& uri)
{
    QByteArray bytes;
    EXPECT_TRUE(performOnThread(ZBServer::getServer(), [&] { bytes = ZBServer::dataForURI(uri); }, Wait::UntilDone));
    return bytes;
}

// The first answer other than the busy mark.
QByteArray imageAnswerOnceRendered(const QString& uri)
{
    QByteArray bytes;
    waitFor([&] {
        bytes = imageAnswer(uri);
        return bytes != "w";
    }, std::chrono::seconds(30));
    return bytes;
}

QImage decodedImage(const QByteArray& bytes, const char* format)
{
    return QImage::fromData(bytes, format);
}

class ServerImages : public ::testing::Test {
protected:
    // Thumbnails stay cached for the life of the process: each run of the suite (a repeated round)
    // makes its files in a folder of its own, so that its first requests find none rendered.
    static inline int sRun = 0;
    static QString imagePath(const QString& name) { return homePath(QString("Images%1/").arg(sRun) + name); }

    static void SetUpTestSuite()
    {
        ++sRun;
        ASSERT_TRUE(QDir().mkpath(imagePath(QString())));
        QImage red(300, 150, QImage::Format_RGB32);
        red.fill(Qt::red);
        ASSERT_TRUE(red.save(imagePath("red.png")));
        QImage blue(120, 240, QImage::Format_RGB32);
        blue.fill(Qt::blue);
        ASSERT_TRUE(blue.save(imagePath("blue.png")));
        makeImage(imagePath("queued.png"), QSize(40, 40));
        makeImage(imagePath("failed.png"), QSize(40, 40));
        makeImage(imagePath("clicked.png"), QSize(500, 500));

        WiredLibraries::wireServer();
        ZBServer::initialzeServerState();
        ASSERT_TRUE(waitFor([] { return ZBMasterQuery::instance() && ZBMasterQuery::instance()->ready(); },
                            std::chrono::seconds(120)));
        ZBServer::runServerOnThread();
        ASSERT_NE(ZBServer::getServer(), nullptr);
        // Web clients see only what the index holds.
        ASSERT_TRUE(waitUntilIndexed(imagePath("red.png")));
    }
};

TEST_F(ServerImages, AThumbnailIsBusyWhileRenderingThenItsBytes)
{
    const QString png = "/vq/di/doc" + escapedForURI(imagePath("red.png")) + ".64.64.png";
    EXPECT_EQ(imageAnswer(png), QByteArray("w")) << "the first request only starts the render";
    const QByteArray bytes = imageAnswerOnceRendered(png);
    const QImage image = decodedImage(bytes, "PNG");
    ASSERT_FALSE(image.isNull()) << bytes.left(40).toHex().toStdString();
    EXPECT_EQ(image.size(), QSize(64, 32));
    EXPECT_EQ(QColor(image.pixel(32, 16)), QColor(Qt::red));
    // The other clients' markers reach the same thumbnail (rendered again, should a change to the
    // file have dropped it meanwhile).
    EXPECT_EQ(imageAnswerOnceRendered("/bq/di/doc" + escapedForURI(imagePath("red.png")) + ".64.64.png"), bytes);
    EXPECT_EQ(imageAnswerOnceRendered("/ip/di/doc" + escapedForURI(imagePath("red.png")) + ".64.64.png"), bytes);

    // Another format is another thumbnail: busy again, then JPEG bytes.
    const QString jpeg = "/vq/di/doc" + escapedForURI(imagePath("blue.png")) + ".100.100.jpg";
    EXPECT_EQ(imageAnswer(jpeg), QByteArray("w"));
    const QByteArray jpegBytes = imageAnswerOnceRendered(jpeg);
    EXPECT_TRUE(jpegBytes.startsWith("\xFF\xD8\xFF"));
    const QImage jpegImage = decodedImage(jpegBytes, "JPEG");
    EXPECT_EQ(jpegImage.size(), QSize(50, 100));
    const QColor middle(jpegImage.pixel(25, 50));
    EXPECT_LT(middle.red(), 30);
    EXPECT_GT(middle.blue(), 220);
}

TEST_F(ServerImages, AFailedRenderIsAnsweredWithTheFilesIcon)
{
    const QString path = imagePath("failed.png");
    const QSizeF size(48, 48);
    const QByteArray fileIcon = ZBServerImages::fileIcon(path, size, false);
    const QImage icon = decodedImage(fileIcon, "PNG");
    ASSERT_FALSE(icon.isNull());
    EXPECT_LE(icon.width(), 48);
    EXPECT_LE(icon.height(), 48);

    // Any change to the file or a folder above it drops its thumbnails, the failure too, and the
    // fixture's files are still being taken in by the index, the tree and the palette passes: the
    // failure is stored again until it was answered and still stands afterwards.
    ZBImageCacheEntry failure;
    failure.key = ZBImageCache::keyForImage(path, size, false);
    QByteArray bytes;
    EXPECT_TRUE(waitFor([&] {
        ZBImageCache::defaultCache()->storeEntry(failure);
        bytes = imageAnswer("/vq/di/doc" + escapedForURI(path) + ".48.48.png");
        return bytes == fileIcon && ZBServerImages::documentImageReady(path, size, false);
    }, std::chrono::seconds(30))) << "answered " << bytes.left(20).toHex().toStdString();
    EXPECT_FALSE(ZBServerImages::documentImageReady(path, size, true)) << "nothing asked for the JPEG";
}

TEST_F(ServerImages, IconsAndNamedImagesAnswerAtOnce)
{
    const QByteArray jpegType = imageAnswer("/vq/di/icon/ft/public.jpeg.48.48.png");
    const QImage typeIcon = decodedImage(jpegType, "PNG");
    ASSERT_FALSE(typeIcon.isNull());
    EXPECT_EQ(qMax(typeIcon.width(), typeIcon.height()), 48);
    EXPECT_EQ(imageAnswer("/vq/di/extension/jpg.48.48.png"), jpegType) << "an extension is drawn as its type";
    EXPECT_TRUE(imageAnswer("/vq/di/icon/ft/public.jpeg.48.48.jpg").startsWith("\xFF\xD8\xFF"));

    const QImage small = decodedImage(imageAnswer("/vq/di/icon/ft/public.folder.0.0.png"), "PNG");
    ASSERT_FALSE(small.isNull());
    EXPECT_EQ(qMax(small.width(), small.height()), 32);

    const QByteArray computer = imageAnswer("/vq/di/namedImage/NSComputer.64.64.png");
    const QByteArray network = imageAnswer("/bq/di/namedImage/NSNetwork.64.64.png");
    EXPECT_FALSE(decodedImage(computer, "PNG").isNull());
    EXPECT_FALSE(decodedImage(network, "PNG").isNull());
    EXPECT_NE(computer, network);
    EXPECT_FALSE(decodedImage(imageAnswer("/vq/di/namedImage/tag.32.32.png"), "PNG").isNull()) << "one of our own images";
    EXPECT_TRUE(imageAnswer("/vq/di/namedImage/NoSuchImageAnywhere.32.32.png").isEmpty());
}

TEST_F(ServerImages, AMissingFileIsAnsweredWithAnIconNotAThumbnail)
{
    const QString uri = "/vq/di/doc" + escapedForURI(imagePath("gone.png")) + ".64.64.png";
    EXPECT_EQ(imageAnswer(uri), QByteArray("w"));
    const QImage image = decodedImage(imageAnswerOnceRendered(uri), "PNG");
    ASSERT_FALSE(image.isNull());
    EXPECT_LE(qMax(image.width(), image.height()), 64);
}

TEST_F(ServerImages, WebClientsSeeOnlyTheImagesOfDocumentsTheIndexHolds)
{
    // A readable image the index does not hold (outside the home): this program's windows list
    // any folder and see it; a web page's client does not.
    QTemporaryDir outside;
    QImage green(40, 20, QImage::Format_RGB32);
    green.fill(Qt::green);
    ASSERT_TRUE(green.save(outside.path() + "/green.png"));
    const QString path = escapedForURI(outside.path() + "/green.png") + ".64.64.png";
    EXPECT_FALSE(decodedImage(imageAnswerOnceRendered("/vq/di/doc" + path), "PNG").isNull());
    for (const char* prefix : {"/bq/di/doc", "/ip/di/doc"})
        EXPECT_TRUE(imageAnswer(QString::fromLatin1(prefix) + path).isEmpty()) << prefix;
    EXPECT_TRUE(imageAnswer("/bq/di/doc/etc/shadow.64.64.png").isEmpty());
    // Icons are not documents: a web page may show them.
    EXPECT_FALSE(imageAnswer("/bq/di/icon/ft/public.jpeg.32.32.png").isEmpty());
}

TEST_F(ServerImages, PathsLongerThanAnyFileCanHaveAreRefusedUnread)
{
    // Escaped, a path of the longest a file can have still fits; one longer is refused, as image,
    // download and page alike, before the server reads it.
    const QString longest = escapedForURI("/" + QString(4094, u'a'));
    const QString tooLong = escapedForURI("/" + QString(3 * 4095 + 64, u'a'));
    EXPECT_LE(("doc" + longest + ".64.64.png").size(), ZBServer::kMaxFileArgumentLength);
    EXPECT_FALSE(imageAnswer("/vq/di/doc" + longest + ".64.64.png").isEmpty()) << "an icon or the busy mark";
    for (const QString& uri : {"/vq/di/doc" + tooLong + ".64.64.png", "/bq/di/doc" + tooLong + ".64.64.png",
                               "/di/html" + tooLong, "/vq/dl" + tooLong}) {
        EXPECT_TRUE(imageAnswer(uri).isEmpty()) << uri.left(20).toStdString();
    }
}

TEST_F(ServerImages, MalformedImagePathsAnswerEmptyData)
{
    for (const char* uri : {"/vq/di/", "/vq/di/picture/tmp/a.png.64.64.png", "/vq/di/doc/tmp/%zz.png.64.64.png",
                            "/vq/di/doc/tmp/%E9t%E9.png.64.64.png",
                            "/bq/di/nothing"}) {
        EXPECT_TRUE(imageAnswer(uri).isEmpty()) << uri;
    }
    // "image" asked as a query with no path gets an empty image, not an error.
    const PropertyList::DecodeResult reply = PropertyList::decode(imageAnswer("/vq/q?cmd=image"));
    ASSERT_TRUE(reply.ok());
    EXPECT_TRUE(reply.value.toMap().value("image").toByteArray().isEmpty());
    EXPECT_FALSE(reply.value.toMap().contains("error"));
}

// The request queue's retries on the busy mark bring the rendered thumbnail to the client.
class ImageClient : public ZBRequestQueueClient {
public:
    void requestSucceeded(const ZBQueueRequestRef& request) override
    {
        data = request->data();
        done = true;
    }
    void requestFailed(const ZBQueueRequestRef& request) override
    {
        error = request->error();
        done = true;
    }
    QByteArray data;
    QString error;
    std::atomic<bool> done{false};
};

TEST_F(ServerImages, TheQueueAsksAgainUntilTheThumbnailIsRendered)
{
    const auto queue = ZBThreadQueue::inProcessQueue();
    ASSERT_TRUE(queue);
    const auto client = std::make_shared<ImageClient>();
    queue->submitRequest("di/doc" + escapedForURI(imagePath("queued.png")) + ".40.40.png", client, 1.0, true,
                         QVariant(), false);
    ASSERT_TRUE(waitFor([&] { return client->done.load(); }, std::chrono::seconds(30)));
    EXPECT_TRUE(client->error.isEmpty()) << client->error.toStdString();
    const QImage image = decodedImage(client->data, "PNG");
    ASSERT_FALSE(image.isNull()) << client->data.left(20).toHex().toStdString();
    EXPECT_EQ(image.size(), QSize(40, 40));
}

// A window that has its first page of results finds their thumbnails rendered when it asks for
// them: answered with their bytes, not with the busy mark.
TEST_F(ServerImages, AWindowsFirstThumbnailsAreReadyWhenAskedForAfterTheirPage)
{
    const int side = 77 + sRun;
    ZBServerImages::setPrefetchedThumbnailSize(QSizeF(side, side));
    const QString page = "/vq/q?cmd=resultsList&NumD=10&Start=0&con=" + escapedForURI(imagePath(QString())) + "&fi=1&";
    // The search's first pages may come before its results, or with some of them.
    EXPECT_TRUE(waitFor([&] {
        const QByteArray reply = imageAnswer(page);
        return reply.contains(imagePath("red.png").toUtf8()) && reply.contains(imagePath("blue.png").toUtf8());
    }, std::chrono::seconds(30)));
    ZBServerImages::setPrefetchedThumbnailSize(QSizeF());
    const QString sizeSuffix = QString(".%1.%1.png").arg(side);
    for (const char* name : {"red.png", "blue.png"}) {
        const QString path = imagePath(name);
        EXPECT_TRUE(waitFor([&] { return ZBServerImages::documentImageReady(path, QSizeF(side, side), false); },
                            std::chrono::seconds(30)))
            << name;
        const QByteArray bytes = imageAnswer("/vq/di/doc" + escapedForURI(path) + sizeSuffix);
        EXPECT_FALSE(decodedImage(bytes, "PNG").isNull()) << name << " " << bytes.left(8).toStdString();
    }
}

TEST_F(ServerImages, DocClickAnswersAThumbnailOfThePathAfterDl)
{
    const auto ask = [](const QString& query) {
        const PropertyList::DecodeResult reply = PropertyList::decode(imageAnswer("/vq/q?" + query));
        EXPECT_TRUE(reply.ok()) << reply.error.toStdString();
        return reply.value.toMap();
    };
    QVariantMap reply = ask("cmd=docClick&dl" + imagePath("clicked.png"));
    EXPECT_EQ(reply.value("image").toByteArray(), QByteArray("w"));
    waitFor([&] {
        reply = ask("cmd=docClick&dl" + imagePath("clicked.png"));
        return reply.value("image").toByteArray() != "w";
    }, std::chrono::seconds(30));
    const QImage image = decodedImage(reply.value("image").toByteArray(), "PNG");
    EXPECT_EQ(image.size(), QSize(200, 200)) << "fitted into 200 by 400";
    EXPECT_FALSE(reply.contains("searchdone"));

    const QVariantMap plain = ask("cmd=docClick");
    EXPECT_FALSE(plain.contains("image"));
    EXPECT_FALSE(plain.contains("searchdone"));
}

} // namespace
