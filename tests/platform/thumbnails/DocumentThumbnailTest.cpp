// PDFs and raw previews. No raw camera file can be made in code here, so the preview path is
// tested on JPEGs carrying an EXIF thumbnail, which exiv2's preview manager finds the same way.

#include "platform/thumbnails/Thumbnailer.h"

#include "ThumbnailFixtures.h"

#include "support/SpawnedChild.h"
#include "support/TestSupport.h"

#include <QFile>

using namespace ThumbnailFixtures;

TEST_F(ThumbnailTest, PdfGivesItsFirstPageFittedToTheBox)
{
    const QString path = file("page.pdf");
    ASSERT_TRUE(writeOnePagePdf(path));

    const ThumbnailResult result = Thumbnailer::thumbnail(path, {200, 200});
    ASSERT_FALSE(result.isNull()) << qPrintable(result.reason);
    EXPECT_EQ(result.source, ThumbnailSource::Pdf);
    // A4 is 595 by 842 points: 200 high, 141 or so wide.
    EXPECT_EQ(result.image.height(), 200);
    EXPECT_NEAR(result.image.width(), 141, 1);
    EXPECT_LT(colourAt(result.image, 0.5, 0.1).lightness(), 60);  // the black bar
    EXPECT_GT(colourAt(result.image, 0.5, 0.7).lightness(), 200); // the white paper
}

// Run only as the child of the test below: what a process has loaded stays loaded.
TEST_F(ThumbnailTest, DISABLED_PopplerIsOpenedWithTheFirstPdf)
{
    EXPECT_FALSE(VoskTest::libraryIsLoaded("libpoppler")) << "loaded with the program, at a cost to every start";
    const QString path = file("page.pdf");
    ASSERT_TRUE(writeOnePagePdf(path));
    const ThumbnailResult result = Thumbnailer::thumbnail(path, {200, 200}, Thumbnailer::NoSharedCache);
    EXPECT_EQ(result.source, ThumbnailSource::Pdf) << qPrintable(result.reason);
    EXPECT_TRUE(VoskTest::libraryIsLoaded("libpoppler"));
}

TEST(DocumentThumbnails, PopplerIsOpenedWithTheFirstPdf)
{
    expectChildTestPasses(QStringLiteral("ThumbnailTest.DISABLED_PopplerIsOpenedWithTheFirstPdf"));
}

TEST_F(ThumbnailTest, BrokenPdfGivesNullImage)
{
    const QString path = file("broken.pdf");
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write("%PDF-1.4\nnot really\n");
    out.close();
    const ThumbnailResult result = Thumbnailer::pdfThumbnail(path, {200, 200});
    EXPECT_TRUE(result.isNull());
    EXPECT_FALSE(result.reason.isEmpty());
}

TEST_F(ThumbnailTest, RawPreviewIsTheEmbeddedImageTurnedByTheFileOrientation)
{
    // The main image is blue, the embedded preview green: the colour tells which was used.
    const QString path = file("camera.jpg");
    ASSERT_TRUE(saveImage(markedImage({1600, 1200}, Qt::blue), path, "jpg"));
    ASSERT_TRUE(setExifThumbnail(path, markedImage({160, 120}, Qt::green)));
    ASSERT_TRUE(setOrientation(path, 6));

    const ThumbnailResult result = Thumbnailer::rawPreviewThumbnail(path, {100, 100});
    ASSERT_FALSE(result.isNull()) << qPrintable(result.reason);
    EXPECT_EQ(result.source, ThumbnailSource::RawPreview);
    EXPECT_EQ(result.image.size(), QSize(75, 100));
    const QColor body = colourAt(result.image, 0.5, 0.75);
    EXPECT_GT(body.green(), 150);
    EXPECT_LT(body.blue(), 100);
    EXPECT_TRUE(isReddish(colourAt(result.image, 0.75, 0.25)));
}

TEST_F(ThumbnailTest, FileWithoutPreviewGivesNullRawPreview)
{
    const QString path = file("plain.jpg");
    ASSERT_TRUE(saveImage(markedImage({64, 48}, Qt::blue), path, "jpg"));
    const ThumbnailResult result = Thumbnailer::rawPreviewThumbnail(path, {100, 100});
    EXPECT_TRUE(result.isNull());
    EXPECT_FALSE(result.reason.isEmpty());
}

TEST_F(ThumbnailTest, RawTypedFileIsRenderedFromItsPreview)
{
    const QString path = file("camera.nef");
    ASSERT_TRUE(saveImage(markedImage({1600, 1200}, Qt::blue), path, "jpg"));
    ASSERT_TRUE(setExifThumbnail(path, markedImage({160, 120}, Qt::green)));

    const ThumbnailResult result = Thumbnailer::thumbnail(path, {100, 100}, Thumbnailer::NoSharedCache);
    ASSERT_FALSE(result.isNull()) << qPrintable(result.reason);
    EXPECT_EQ(result.source, ThumbnailSource::RawPreview);
    EXPECT_EQ(result.image.size(), QSize(100, 75));
}
