/*
 * Checks thumbnail sizes, orientation, failure answers and icon mode. A table first pins down the
 * sizing arithmetic without touching a file; the later tests draw or write a file in the test's
 * own folder, ask for a thumbnail by path and look at the size, pixels, source and reason that
 * come back. The imageThumbnail calls show what decoding the picture gives, while thumbnail adds
 * the fallback to a type icon, so tests that expect a null image for an existing file pass
 * NoIconFallback there.
 */
#include "platform/thumbnails/Thumbnailer.h"

#include "ThumbnailFixtures.h"

#include <QFile>

using namespace ThumbnailFixtures;

namespace {

// One row of the sizing table; name is printed when the row fails, since the loop gives no other
// hint of which row it was.
struct FitCase {
    const char* name;
    QSize source;
    QSize box;
    // The smaller of the two side ratios sets the scale. For 3000 by 4000 in 600 by 600 that is
    // 600/4000 = 0.15, giving 450 by 600. With box -1 by 300 the width counts as 1024, so 2048 by
    // 4096 scales by 300/4096 to 150 by 300. A 10000 by 10 strip at 0.01 would be 0.1 pixel high
    // and is raised to 1.
    QSize expected;
};

// 3000 by 4000 in 300 by 600 has its longer side 400.
const FitCase kFitCases[] = {
    {"portrait into a tall box", {3000, 4000}, {300, 600}, {300, 400}},
    {"portrait into a square box", {3000, 4000}, {600, 600}, {450, 600}},
    {"never enlarged", {100, 50}, {200, 200}, {100, 50}},
    {"box 0 means 1024", {4096, 2048}, {0, 0}, {1024, 512}},
    {"negative side means 1024", {2048, 4096}, {-1, 300}, {150, 300}},
    {"thin strip keeps a pixel", {10000, 10}, {100, 100}, {100, 1}},
    {"empty source", {0, 10}, {100, 100}, {0, 0}},
};

TEST(ThumbnailerSizes, FittedSizeTable)
{
    for (const FitCase& c : kFitCases)
        EXPECT_EQ(Thumbnailer::fittedSize(c.source, c.box), c.expected) << c.name;
}

} // namespace

TEST_F(ThumbnailTest, JpegWithOrientation6IsTurnedUprightAndFitsByItsLongestSide)
{
    // Stored 4000 by 3000, the picture stands 3000 by 4000 once turned. Sizes are fitted after the
    // turn: fitting the stored shape into 600 by 600 would give 600 by 450 instead of 450 by 600.
    const QString path = file("turned.jpg");
    ASSERT_TRUE(saveImage(markedImage({4000, 3000}, Qt::blue), path, "jpg"));
    ASSERT_TRUE(setOrientation(path, 6));

    const ThumbnailResult tall = Thumbnailer::imageThumbnail(path, {300, 600});
    ASSERT_FALSE(tall.isNull()) << qPrintable(tall.reason);
    EXPECT_EQ(tall.image.size(), QSize(300, 400));
    EXPECT_EQ(tall.source, ThumbnailSource::Image);

    const ThumbnailResult square = Thumbnailer::thumbnail(path, {600, 600}, Thumbnailer::NoSharedCache);
    EXPECT_EQ(square.image.size(), QSize(450, 600));
    // A quarter turn clockwise brings the stored top-left corner to the top right.
    EXPECT_TRUE(isReddish(colourAt(square.image, 0.75, 0.25)));
    // Red here would mean the pixels were scaled to the upright size without being turned.
    EXPECT_FALSE(isReddish(colourAt(square.image, 0.25, 0.25)));
}

TEST_F(ThumbnailTest, SmallBoxesFromSmallImages)
{
    const QString square = file("square.png");
    const QString wide = file("wide.png");
    ASSERT_TRUE(saveImage(markedImage({32, 32}, Qt::green), square, "png"));
    ASSERT_TRUE(saveImage(markedImage({32, 16}, Qt::green), wide, "png"));

    EXPECT_EQ(Thumbnailer::thumbnail(square, {16, 16}).image.size(), QSize(16, 16));
    EXPECT_EQ(Thumbnailer::thumbnail(wide, {16, 16}).image.size(), QSize(16, 8));
}

// The 2048 by 1536 source is larger than the default box, so the default really limits it:
// 1024/2048 halves both sides to 1024 by 768.
TEST_F(ThumbnailTest, BoxZeroMeans1024)
{
    const QString path = file("big.jpg");
    ASSERT_TRUE(saveImage(markedImage({2048, 1536}, Qt::blue), path, "jpg"));
    const ThumbnailResult result = Thumbnailer::thumbnail(path, {0, 0});
    EXPECT_EQ(result.image.size(), QSize(1024, 768));
    EXPECT_EQ(result.source, ThumbnailSource::Image);
}

TEST_F(ThumbnailTest, CorruptJpegGivesNullImageWithReason)
{
    const QString path = file("broken.jpg");
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    // The first four bytes are JPEG's start and APP0 markers, so the file passes for a JPEG until
    // the decoder reaches the filler.
    out.write(QByteArray("\xff\xd8\xff\xe0", 4) + QByteArray(3000, '\x5a'));
    out.close();

    const ThumbnailResult direct = Thumbnailer::imageThumbnail(path, {200, 200});
    EXPECT_TRUE(direct.isNull());
    EXPECT_FALSE(direct.reason.isEmpty());
    // Without this flag an icon could stand in for the picture and hide the failed decoding.
    const ThumbnailResult strict = Thumbnailer::thumbnail(path, {200, 200}, Thumbnailer::NoIconFallback);
    EXPECT_TRUE(strict.isNull());
    EXPECT_EQ(strict.source, ThumbnailSource::None);
}

TEST_F(ThumbnailTest, TruncatedJpegDoesNotCrash)
{
    const QString whole = file("whole.jpg");
    ASSERT_TRUE(saveImage(markedImage({800, 600}, Qt::blue), whole, "jpg"));
    QFile in(whole);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    // QFile::size() is the size of the whole file, not of what is left to read, so the half is
    // right even though readAll() has already run.
    const QByteArray half = in.readAll().left(int(in.size() / 2));
    QFile out(file("half.jpg"));
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(half);
    // Closing flushes the bytes before the thumbnailer opens the file by its path.
    out.close();

    const ThumbnailResult result = Thumbnailer::imageThumbnail(file("half.jpg"), {100, 100});
    // The decoder may show what arrived; either way the answer fits the box.
    if (!result.isNull()) {
        EXPECT_LE(std::max(result.image.width(), result.image.height()), 100);
    }
}

TEST_F(ThumbnailTest, UnknownFileFallsBackToItsTypeIcon)
{
    const QString path = file("notes.qqzz");
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(QByteArray(100, '\x01'));
    out.close();

    const ThumbnailResult icon = Thumbnailer::thumbnail(path, {64, 64});
    ASSERT_FALSE(icon.isNull()) << qPrintable(icon.reason);
    EXPECT_TRUE(icon.isIcon());
    // An upper bound rather than an exact size: an icon may come out smaller than the box.
    EXPECT_LE(icon.image.width(), 64);
    EXPECT_LE(icon.image.height(), 64);

    // Same file and box as above, so the flag alone makes the difference; an icon kept from the
    // first call must not be returned here.
    const ThumbnailResult none = Thumbnailer::thumbnail(path, {64, 64}, Thumbnailer::NoIconFallback);
    EXPECT_TRUE(none.isNull());
    EXPECT_FALSE(none.reason.isEmpty());
}

TEST_F(ThumbnailTest, MissingFileAndEmptyPathGiveReasons)
{
    // The default flags allowed an icon for notes.qqzz, but a path with no file behind it gets
    // none, even with a familiar extension.
    for (const QString& path : {QString(), file("absent.jpg")}) {
        const ThumbnailResult result = Thumbnailer::thumbnail(path, {128, 128});
        EXPECT_TRUE(result.isNull()) << qPrintable(path);
        EXPECT_FALSE(result.reason.isEmpty()) << qPrintable(path);
    }
}

TEST_F(ThumbnailTest, IconModeFramesTheThumbnailInsideTheBox)
{
    const QString path = file("framed.png");
    ASSERT_TRUE(saveImage(markedImage({400, 300}, Qt::blue), path, "png"));
    const ThumbnailResult result = Thumbnailer::thumbnail(path, {200, 200}, Thumbnailer::IconMode);
    ASSERT_FALSE(result.isNull());
    EXPECT_LE(result.image.width(), 200);
    EXPECT_LE(result.image.height(), 200);
    EXPECT_EQ(result.image.pixelColor(0, 0), QColor(0xb4, 0xb4, 0xb4)); // the frame
    // The picture is red or blue along its left edge and PNG keeps colours exactly, so grey at the
    // corner and white at x = 2 can come only from the decoration.
    EXPECT_EQ(result.image.pixelColor(2, result.image.height() / 2), QColor(Qt::white)); // the margin
}
