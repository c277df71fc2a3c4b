/*
 * Writes real files under the test home, waits until the shared index holds them, then calls
 * ZBDocumentPage directly and checks the HTML or file bytes it gives. The fixture starts the index
 * once, and indexedFile() has to come before page(), since a path the index does not hold gets no
 * page. Tests of thumbnails pass their own callbacks in Options, so the outcome does not depend on
 * real caching or real delays.
 */
#include "serverhtml/ZBDocumentPage.h"

#include "documents/DocumentIndex.h"
#include "documents/ZBDocCache.h"
#include "platform/mdindex/index/MDIndex.h"

#include "support/TestSupport.h"
#include "support/WiredLibraries.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRandomGenerator>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

// Documents in the test home, which the shared index crawls.
class ZBDocumentPageTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The static initialiser runs the start-up once per process; if the suite is set up again,
        // only the stored result is checked.
        static const bool ready = [] {
            WiredLibraries::wireIndex();
            DocumentIndex::start();
            return MDIndex::shared().waitUntilReady(std::chrono::seconds(60));
        }();
        ASSERT_TRUE(ready);
    }

    static QString indexedFile(const QString& name, const QByteArray& bytes)
    {
        const QString path = VoskTest::homeFolder() + QStringLiteral("/pages/") + name;
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        // The crawl runs apart from the write, so the path is returned once the index knows it, or
        // after 30 seconds with a failure recorded.
        EXPECT_TRUE(QTest::qWaitFor([&] { return MDIndex::shared().indexedItemForPath(path) != nullptr; }, 30000));
        return path;
    }

    static QByteArray imageBytes(int width, int height, const char* format)
    {
        QImage image(width, height, QImage::Format_RGB32);
        // Noise, so the encoded size follows the pixel count.
        QRandomGenerator random(7);
        // The fixed seed gives the same pixels on every run, and the OR fills the top byte so each
        // pixel is opaque.
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                image.setPixel(x, y, random.generate() | 0xff000000u);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, format);
        return bytes;
    }

    static QVariantMap page(const QString& path, const ZBDocumentPage::Options& options = {})
    {
        // docHTML puts its answer into the map it is given; when there is no page, the map has no
        // html entry.
        QVariantMap reply{{"query", "cmd=dochtml"}, {"path", QString::fromLatin1(QUrl::toPercentEncoding(path, "/"))}};
        ZBDocumentPage::docHTML(reply, options);
        return reply;
    }
};

} // namespace

TEST_F(ZBDocumentPageTest, FilesAndPagesOfIndexedDocuments)
{
    const QString text = indexedFile(QStringLiteral("notes one.txt"), QByteArray(600, 'a'));
    EXPECT_EQ(page(text).value("html").toByteArray(), QByteArray(600, 'a')) << "without .html: the file itself";
    EXPECT_EQ(ZBDocumentPage::downloadFile(QString::fromLatin1(QUrl::toPercentEncoding(text, "/"))), QByteArray(600, 'a'));
    const QByteArray html = page(text + ".html").value("html").toByteArray();
    EXPECT_TRUE(html.startsWith("<!DOCTYPE html>"));
    EXPECT_TRUE(html.contains(QByteArray(600, 'a')));
}

TEST_F(ZBDocumentPageTest, ImagesShowThemselvesOrTheirThumbnail)
{
    const QString small = indexedFile(QStringLiteral("small <b>.png"), imageBytes(40, 30, "PNG"));
    const QString big = indexedFile(QStringLiteral("big.png"), imageBytes(600, 600, "PNG"));
    // Checks the premise of the thumbnail case: 600 x 600 pixels of three random bytes make
    // 1,080,000 bytes, which PNG can hardly shrink, against 3,600 for the 40 x 30 image that is
    // shown as itself.
    ASSERT_GT(QFileInfo(big).size(), 500000);
    const QString jpeg = indexedFile(QStringLiteral("a.jpeg"), imageBytes(40, 30, "JPEG"));

    const QByteArray smallPage = page(small + ".html").value("html").toByteArray();
    // The file name holds < and >, which must reach the attribute percent-encoded rather than as
    // markup.
    EXPECT_TRUE(smallPage.contains("src=\"/bq/dl" + QUrl::toPercentEncoding(small, "/") + "\""))
        << smallPage.constData();
    EXPECT_TRUE(smallPage.contains("data-refresh=\"\""));

    // Not cached, then still not cached after the pause: the page asks to be refreshed.
    int asked = 0;
    int paused = 0;
    // The first callback says whether the thumbnail is ready, the second takes the place of the
    // pause. Answering no each time gives ask, pause, ask: two questions and one pause.
    ZBDocumentPage::Options notReady{[&](const ZBDocRef&) { ++asked; return false; }, [&] { ++paused; }};
    const QByteArray thumbURL = "/bq/di/doc" + QUrl::toPercentEncoding(big, "/") + ".1024.1024.jpg";
    const QByteArray bigPage = page(big + ".html", notReady).value("html").toByteArray();
    EXPECT_TRUE(bigPage.contains("src=\"" + thumbURL + "\""));
    EXPECT_TRUE(bigPage.contains("data-refresh=\"" + thumbURL + "\""));
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(paused, 1);

    // Ready after the pause: no refresh.
    asked = 0;
    // With asked back at 0 the answers are no, then yes; without the reset the count would go on
    // to 3 and 4 and never equal 2.
    ZBDocumentPage::Options readySecond{[&](const ZBDocRef&) { return ++asked == 2; }, [] {}};
    EXPECT_TRUE(page(big + ".html", readySecond).value("html").toByteArray().contains("data-refresh=\"\""));

    // Only "jpg" and "png" are sent directly.
    EXPECT_TRUE(page(jpeg + ".html", notReady).value("html").toByteArray().contains("/bq/di/doc"));
}

TEST_F(ZBDocumentPageTest, PathsTheIndexDoesNotHoldGetNoPage)
{
    // A readable file outside the index, a path that climbs out of an indexed folder, a file not
    // yet crawled: each answers nothing.
    const QString outside = QDir::tempPath() + QStringLiteral("/vosk-page-outside.txt");
    QFile file(outside);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("secret");
    file.close();
    const QString indexed = indexedFile(QStringLiteral("x.txt"), "x");
    // The climbing path starts in a folder that is indexed, so a check of its beginning alone
    // would accept it.
    for (const QString& path : {outside, outside + ".html", QStringLiteral("/etc/passwd"),
                                QFileInfo(indexed).path() + "/../../../../../../../../etc/passwd",
                                QStringLiteral("relative/x.txt"), QString()}) {
        EXPECT_FALSE(page(path).contains("html")) << path.toStdString();
        EXPECT_FALSE(ZBDocumentPage::downloadFile(QString::fromLatin1(QUrl::toPercentEncoding(path, "/"))).has_value())
            << path.toStdString();
    }
    QFile::remove(outside);
}
