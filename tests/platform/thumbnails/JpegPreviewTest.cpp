// Camera JPEGs thumbnailed from their embedded previews. The main image is blue and the preview
// green, so the pixels tell which one the thumbnail came from.

#include "platform/thumbnails/FreedesktopThumbnailCache.h"
#include "platform/thumbnails/Thumbnailer.h"

#include "ThumbnailFixtures.h"

using namespace ThumbnailFixtures;

namespace {

bool isGreen(QColor colour)
{
    return colour.green() > 150 && colour.blue() < 100;
}

bool isBlue(QColor colour)
{
    return colour.blue() > 150 && colour.green() < 100;
}

// Body colour (away from the red quarter) and the red quarter where an upright image has it.
void expectPicture(const QImage& image, bool fromPreview, const char* name)
{
    const QColor body = colourAt(image, 0.75, 0.75);
    EXPECT_TRUE(fromPreview ? isGreen(body) : isBlue(body)) << name << ": body " << qPrintable(body.name());
    EXPECT_TRUE(isReddish(colourAt(image, 0.25, 0.25))) << name;
}

struct PreviewCase {
    const char* name;
    QSize preview;
    QSize box;
    bool used;
};

// The photo is 1600 by 1200.
const PreviewCase kPreviewCases[] = {
    {"preview of the same shape covering the box", {320, 240}, {128, 128}, true},
    {"preview exactly the thumbnail's size", {160, 120}, {160, 160}, true},
    {"preview off the shape by under 1%", {322, 240}, {128, 128}, true},
    {"preview smaller than the box", {160, 120}, {256, 256}, false},
    {"square preview of a cropped edit", {240, 240}, {128, 128}, false},
    {"preview off the shape by 2%", {327, 240}, {128, 128}, false},
    {"box larger than the photo", {320, 240}, {2000, 2000}, false},
};

} // namespace

TEST_F(ThumbnailTest, JpegPreviewStandsInOnlyWhereItHasTheShapeAndCoversTheBox)
{
    for (const PreviewCase& c : kPreviewCases) {
        const QString path = file(QString::fromLatin1(c.name) + u".jpg"_qs);
        ASSERT_TRUE(saveImage(markedImage({1600, 1200}, Qt::blue), path, "jpg"));
        ASSERT_TRUE(setExifThumbnail(path, markedImage(c.preview, Qt::green)));
        // The size the decoded photo would have: a preview may not change it.
        const QSize expected = Thumbnailer::fittedSize({1600, 1200}, c.box);

        const ThumbnailResult first = Thumbnailer::thumbnail(path, c.box);
        ASSERT_FALSE(first.isNull()) << c.name << ": " << qPrintable(first.reason);
        EXPECT_EQ(first.source, ThumbnailSource::Image) << c.name;
        EXPECT_EQ(first.image.size(), expected) << c.name;
        expectPicture(first.image, c.used, c.name);

        // The shared entry is written as for a decoded photo and serves the next request.
        if (FreedesktopThumbnailCache::bucketSizeForBox(c.box) == 0)
            continue;
        const ThumbnailResult again = Thumbnailer::thumbnail(path, c.box);
        EXPECT_EQ(again.source, ThumbnailSource::SharedCache) << c.name;
        EXPECT_EQ(again.image.size(), expected) << c.name;
        expectPicture(again.image, c.used, c.name);
    }
}

TEST_F(ThumbnailTest, TurnedJpegGivesAPortraitThumbnailFromPreviewOrDecodeAlike)
{
    const QString path = file("turned.jpg");
    ASSERT_TRUE(saveImage(markedImage({1600, 1200}, Qt::blue), path, "jpg"));
    ASSERT_TRUE(setExifThumbnail(path, markedImage({320, 240}, Qt::green)));
    ASSERT_TRUE(setOrientation(path, 6));

    const struct {
        QSize box;
        QSize expected;
        bool fromPreview;
    } cases[] = {
        {{128, 128}, {96, 128}, true},
        {{512, 512}, {384, 512}, false},
    };
    for (const auto& c : cases) {
        const ThumbnailResult result = Thumbnailer::thumbnail(path, c.box, Thumbnailer::NoSharedCache);
        ASSERT_FALSE(result.isNull()) << qPrintable(result.reason);
        EXPECT_EQ(result.image.size(), c.expected);
        const QColor body = colourAt(result.image, 0.25, 0.75);
        EXPECT_TRUE(c.fromPreview ? isGreen(body) : isBlue(body)) << qPrintable(body.name());
        // A quarter turn clockwise brings the stored top-left corner to the top right.
        EXPECT_TRUE(isReddish(colourAt(result.image, 0.75, 0.25)));
        EXPECT_FALSE(isReddish(colourAt(result.image, 0.25, 0.25)));
    }
}

TEST_F(ThumbnailTest, JpegWithUnreadablePreviewIsDecoded)
{
    const QString path = file("odd.jpg");
    ASSERT_TRUE(saveImage(markedImage({1600, 1200}, Qt::blue), path, "jpg"));
    ASSERT_TRUE(setExifThumbnailBytes(path, QByteArray("\xff\xd8\xff\xdb not a picture")));

    const ThumbnailResult result = Thumbnailer::thumbnail(path, {128, 128}, Thumbnailer::NoSharedCache);
    ASSERT_FALSE(result.isNull()) << qPrintable(result.reason);
    EXPECT_EQ(result.image.size(), QSize(128, 96));
    expectPicture(result.image, false, "unreadable preview");
}
