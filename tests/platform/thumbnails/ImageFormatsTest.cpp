// The image formats of today's cameras and the web, and images too large to decode.

#include "platform/thumbnails/Thumbnailer.h"

#include "ThumbnailFixtures.h"
#include "support/SpawnedChild.h"
#include "support/TestImages.h"
#include "support/TestSupport.h"

#include <QFile>

using namespace ThumbnailFixtures;

namespace {

struct FormatCase {
    const char* name;
    const char* extension;
};

// Each is written from the same 300 by 200 picture with a red top-left quarter.
const FormatCase kFormats[] = {
    {"TIFF", "tif"},
    {"WebP", "webp"},
    {"HEIC", "heic"},
    {"AVIF", "avif"},
};

} // namespace

TEST_F(ThumbnailTest, PhotoFormatsRenderAsPicturesNotIcons)
{
    const QImage picture = markedImage({300, 200}, Qt::blue);
    ASSERT_TRUE(saveImage(picture, file("source.png"), "png"));
    for (const FormatCase& c : kFormats) {
        const QString path = file(QStringLiteral("photo.%1").arg(QLatin1String(c.extension)));
        if (c.extension == QByteArrayLiteral("heic") || c.extension == QByteArrayLiteral("avif")) {
            const QString failure = VoskTest::encodeHeif(file("source.png"), path);
            ASSERT_TRUE(failure.isEmpty()) << qPrintable(failure);
        } else {
            ASSERT_TRUE(saveImage(picture, path, c.extension)) << c.name << ": no image plugin writes it";
        }
        const ThumbnailResult result = Thumbnailer::thumbnail(path, {120, 120}, Thumbnailer::NoSharedCache);
        EXPECT_EQ(result.source, ThumbnailSource::Image) << c.name << ": " << qPrintable(result.reason);
        EXPECT_EQ(result.image.size(), QSize(120, 80)) << c.name;
        EXPECT_TRUE(isReddish(colourAt(result.image, 0.25, 0.25))) << c.name;
        EXPECT_FALSE(isReddish(colourAt(result.image, 0.75, 0.75))) << c.name;
    }
}

// Run only as the child of the test below: what a process has loaded stays loaded.
TEST_F(ThumbnailTest, DISABLED_TheHeifLibraryIsOpenedWithTheFirstHeifImage)
{
    EXPECT_FALSE(VoskTest::libraryIsLoaded("libheif")) << "loaded with the program, at a cost to every start";
    ASSERT_TRUE(saveImage(markedImage({300, 200}, Qt::blue), file("source.png"), "png"));
    const QString failure = VoskTest::encodeHeif(file("source.png"), file("photo.heic"));
    ASSERT_TRUE(failure.isEmpty()) << qPrintable(failure);
    const ThumbnailResult result = Thumbnailer::thumbnail(file("photo.heic"), {120, 120}, Thumbnailer::NoSharedCache);
    EXPECT_EQ(result.source, ThumbnailSource::Image) << qPrintable(result.reason);
    EXPECT_TRUE(VoskTest::libraryIsLoaded("libheif"));
}

TEST(ImageFormats, TheHeifLibraryIsOpenedWithTheFirstHeifImage)
{
    expectChildTestPasses(QStringLiteral("ThumbnailTest.DISABLED_TheHeifLibraryIsOpenedWithTheFirstHeifImage"));
}

// A phone's HEIC carries a small preview: a small box is served from it, a large one from the
// whole picture, both the right way up and fitted.
TEST_F(ThumbnailTest, HeifPreviewServesSmallBoxes)
{
    ASSERT_TRUE(saveImage(markedImage({640, 480}, Qt::blue), file("source.png"), "png"));
    const QString failure = VoskTest::encodeHeif(file("source.png"), file("phone.heic"), 160);
    ASSERT_TRUE(failure.isEmpty()) << qPrintable(failure);
    for (const QSize& box : {QSize(64, 64), QSize(400, 400)}) {
        const ThumbnailResult result = Thumbnailer::imageThumbnail(file("phone.heic"), box);
        ASSERT_FALSE(result.isNull()) << qPrintable(result.reason);
        EXPECT_EQ(result.image.size(), Thumbnailer::fittedSize({640, 480}, box));
        EXPECT_TRUE(isReddish(colourAt(result.image, 0.25, 0.25)));
    }
}

TEST_F(ThumbnailTest, DamagedHeifGivesAReasonAndTheIcon)
{
    QFile out(file("broken.heic"));
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(QByteArray("\0\0\0\x18" "ftypheic\0\0\0\0mif1heic", 24) + QByteArray(500, '\x33'));
    out.close();
    EXPECT_TRUE(Thumbnailer::imageThumbnail(file("broken.heic"), {100, 100}).isNull());
    const ThumbnailResult result = Thumbnailer::thumbnail(file("broken.heic"), {100, 100});
    EXPECT_TRUE(result.isIcon());
    EXPECT_FALSE(result.reason.isEmpty());
}

// 120 megapixels of PNG in a few hundred kilobytes: Qt's PNG reader would stream every row through
// its scaler for some ten seconds per request. It is refused before a pixel is read, and the icon
// comes back at once.
TEST_F(ThumbnailTest, HugeImagesAreNotDecoded)
{
    const QString path = file("huge.png");
    ASSERT_TRUE(VoskTest::writeBlankPng(path, {12000, 10000}));
    const ThumbnailResult direct = Thumbnailer::imageThumbnail(path, {256, 256});
    EXPECT_TRUE(direct.isNull());
    EXPECT_TRUE(direct.reason.contains(QLatin1String("too large"))) << qPrintable(direct.reason);
    EXPECT_TRUE(Thumbnailer::thumbnail(path, {256, 256}).isIcon());
}
