/*
 * Tests the image helpers in ZBImageUtils and the ZBCGImage wrapper on small pictures built in
 * memory or in a temporary directory. Noise, flat colours and two-coloured halves are chosen so
 * that a single size, signature or pixel tells which path the code took. The tests go from
 * choosing PNG or JPEG, through cropping, fitting and drawing, to decoding files and packages. Two
 * limits recur: a picture may be at most ten times as long as it is wide or high, and a bitmap may
 * have at most 25 million pixels.
 */
#include "images/ZBCGImage.h"
#include "images/ZBImageUtils.h"
#include "support/TestImages.h"

#include <QBuffer>
#include <QImageWriter>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <random>

namespace {

// Looks only at the opening bytes, which tell the chosen format but not whether the rest decodes.
bool isJpeg(const QByteArray& data)
{
    return data.startsWith("\xFF\xD8");
}

bool isPng(const QByteArray& data)
{
    return data.startsWith("\x89PNG");
}

QImage noise(int width, int height, bool colour)
{
    QImage image(width, height, QImage::Format_RGB32);
    // The fixed seed gives the same picture on each run, so the encoded sizes the tests depend on
    // do not wander.
    std::mt19937 random(11);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const int v = int(random() & 255);
            image.setPixel(x, y, colour ? qRgb(v, int(random() & 255), int(random() & 255)) : qRgb(v, v, v));
        }
    }
    return image;
}

QImage twoHalves(int width, int height, QRgb top, QRgb bottom)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(bottom);
    // The unnamed painter is destroyed at the end of this statement, so painting is over before
    // the image is returned.
    QPainter(&image).fillRect(QRect(0, 0, width, height / 2), QColor(top));
    return image;
}

TEST(ImageEncoding, HintsAndForcedPng)
{
    const QImage image = noise(64, 64, true);
    unsigned flag = 0;
    EXPECT_TRUE(isJpeg(ZBImageUtils::createDataForImageOptimalFormat(image, &flag, QStringLiteral("JPG"), false)));
    EXPECT_EQ(flag, kImageCacheFlagCachedImageJPEG);
    // Forcing PNG outranks the hint, and the reported flag follows the format actually used. The
    // hint is recognised in capitals as well.
    EXPECT_TRUE(isPng(ZBImageUtils::createDataForImageOptimalFormat(image, &flag, QStringLiteral("jpg"), true)));
    EXPECT_EQ(flag, kImageCacheFlagCachedImagePNG);
    EXPECT_TRUE(ZBImageUtils::createDataForCGImage(QImage(), true, 0.5f).isEmpty());
}

TEST(ImageEncoding, PngKeptWhenSmall)
{
    // The bitmap takes 300 * 300 * 4 = 360000 bytes, 5% of which is 18000. One flat colour
    // compresses far below that, so the PNG is kept.
    QImage flat(300, 300, QImage::Format_RGB32);
    flat.fill(qRgb(20, 120, 200));
    unsigned flag = 0;
    const QByteArray data = ZBImageUtils::createDataForImageOptimalFormat(flat, &flag, QString(), false);
    EXPECT_TRUE(isPng(data));
    EXPECT_EQ(flag, kImageCacheFlagCachedImagePNG);
}

TEST(ImageEncoding, JpegWinsOnlyByTheMargin)
{
    // Colour noise: PNG barely compresses, JPEG at 0.51 is far below half of it.
    const QImage photo = noise(256, 256, true);
    unsigned flag = 0;
    EXPECT_TRUE(isJpeg(ZBImageUtils::createDataForImageOptimalFormat(photo, &flag, QString(), false)));
    EXPECT_EQ(flag, kImageCacheFlagCachedImageJPEG);
    // A small noisy image: the PNG is over 5% of the bitmap, but half of it less 15000 bytes
    // (the "png" threshold) is below zero, so JPEG cannot win.
    const QImage small = noise(48, 48, true);
    const QByteArray png = ZBImageUtils::createDataForCGImage(small, false, 0);
    // The PNG has to fail the size rule first; otherwise it would be kept on size alone and the
    // margin would not be tested.
    ASSERT_FALSE(ZBImageUtils::pngDataSizeOKForImage(small, quint64(png.size())));
    // At 30000 bytes, half less 15000 is exactly zero. Below that the threshold is negative, and
    // no JPEG can be smaller.
    ASSERT_LT(png.size(), 30000);
    EXPECT_TRUE(isPng(ZBImageUtils::createDataForImageOptimalFormat(small, &flag, QStringLiteral("png"), false)));
    EXPECT_EQ(flag, kImageCacheFlagCachedImagePNG);
}

TEST(ImageEncoding, PngSizeRule)
{
    const QImage hundred(100, 100, QImage::Format_RGB32);  // 5% of its bitmap is 2000 bytes
    const QImage twoHundred(200, 200, QImage::Format_RGB32);  // 8000 bytes
    // 2499 bytes pass although 5% is only 2000, so there is a floor of 2500 under the rule. For
    // the larger image the 5% takes over: 200 * 200 * 4 = 160000, giving 8000. In both cases the
    // limit itself is already too much.
    EXPECT_TRUE(ZBImageUtils::pngDataSizeOKForImage(hundred, 2499));
    EXPECT_FALSE(ZBImageUtils::pngDataSizeOKForImage(hundred, 2500));
    EXPECT_TRUE(ZBImageUtils::pngDataSizeOKForImage(twoHundred, 7999));
    EXPECT_FALSE(ZBImageUtils::pngDataSizeOKForImage(twoHundred, 8000));
}

TEST(ImageCrop, KeepsTheTopOrTheLeft)
{
    // Ten times the width of 50 allows 500 rows, exactly the red half. Row 499 is the last one
    // kept and the last red one, so a crop that started even one row lower would show blue there.
    const QImage tall = twoHalves(50, 1000, qRgb(255, 0, 0), qRgb(0, 0, 255));
    const QImage cropped = CropImageForMaxAspectRatioCreate(tall);
    EXPECT_EQ(cropped.size(), QSize(50, 500));
    EXPECT_EQ(cropped.pixel(25, 499), qRgb(255, 0, 0));
    // Exactly ten to one is still allowed and stays whole; at 1000 by 50 the width is cut to 500.
    EXPECT_EQ(CropImageForMaxAspectRatioCreate(QImage(1000, 100, QImage::Format_RGB32)).size(), QSize(1000, 100));
    EXPECT_EQ(CropImageForMaxAspectRatioCreate(QImage(1000, 50, QImage::Format_RGB32)).size(), QSize(500, 50));
    EXPECT_TRUE(CropImageForMaxAspectRatioCreate(QImage()).isNull());
}

TEST(ImageFit, ScalesDownOnly)
{
    QImage image(400, 300, QImage::Format_RGB32);
    image.fill(Qt::red);
    // The smaller of 200 / 400 and 200 / 300 decides, so both sides are halved.
    const QImage fitted = ZBImageUtils::resizeImageIfNeededCreate(image, QSizeF(200, 200), 0);
    EXPECT_EQ(fitted.size(), QSize(200, 150));
    EXPECT_EQ(fitted.pixel(100, 75), qRgb(255, 0, 0));
    QImage small(100, 50, QImage::Format_RGB32);
    small.fill(Qt::blue);
    // An image that already fits comes back sharing its pixel data, without being drawn again.
    EXPECT_EQ(ZBImageUtils::resizeImageIfNeededCreate(small, QSizeF(200, 200), 0).cacheKey(), small.cacheKey());
    // A box with a zero side means no fitting at all.
    EXPECT_EQ(ZBImageUtils::resizeImageIfNeededCreate(image, QSizeF(0, 100), 0).size(), QSize(400, 300));
    EXPECT_TRUE(ZBImageUtils::resizeImageIfNeededCreate(QImage(), QSizeF(10, 10), 0).isNull());
}

// A 1-bit image keeps the fixture small; the limit is on the bitmap the fit would make.
TEST(ImageFit, RefusesResultsAboveTwentyFiveMillionPixels)
{
    QImage big(6000, 5000, QImage::Format_Mono);
    big.fill(0);
    // 5000 * 200 / 6000 is 166.67, and the fraction is dropped.
    EXPECT_EQ(ZBImageUtils::resizeImageIfNeededCreate(big, QSizeF(200, 200), 0).size(), QSize(200, 166));
    // Fitting would give about 5999 by 4999, nearly 30 million pixels, so the original comes back
    // at its full size. A caller cannot take for granted that the result fits the box.
    const QImage refused = ZBImageUtils::resizeImageIfNeededCreate(big, QSizeF(5999, 5000), 0);
    EXPECT_EQ(refused.size(), QSize(6000, 5000));
}

TEST(ImageFit, BitmapContextRows)
{
    int bytesPerRow = -1;
    const QImage context = MyCreateBitmapContext(5, 3, &bytesPerRow);
    ASSERT_FALSE(context.isNull());
    // Five pixels of four bytes need 20 bytes, but rows are padded, here to 32. Code that walks
    // the rows must use this number and not the width.
    EXPECT_EQ(bytesPerRow, 32);
    EXPECT_EQ(context.bytesPerLine(), 32);
    EXPECT_EQ(context.pixel(4, 2), 0u) << "zero-filled";
    bytesPerRow = -1;
    // 5001 * 5000 is just above 25 million and is refused without touching the output argument,
    // which is why it was reset to -1. 5000 * 5000 meets the limit exactly and is allowed.
    EXPECT_TRUE(MyCreateBitmapContext(5001, 5000, &bytesPerRow).isNull());
    EXPECT_EQ(bytesPerRow, -1);
    EXPECT_FALSE(MyCreateBitmapContext(5000, 5000, &bytesPerRow).isNull());
}

TEST(ImageSizes, FittingArithmetic)
{
    // This fit never enlarges: 16 by 8 stays as it is in a larger box, while 400 by 100 is halved.
    // setNSImageSizeRetainShape below does enlarge, here four times to 64 by 32, and returns the
    // size unchanged if the box has a zero side.
    EXPECT_EQ(ZBImageUtils::makeOptimalDestinationRect(QSizeF(16, 8), QSizeF(64, 64)), QRectF(0, 0, 16, 8));
    EXPECT_EQ(ZBImageUtils::makeOptimalDestinationRect(QSizeF(400, 100), QSizeF(200, 200)), QRectF(0, 0, 200, 50));
    EXPECT_EQ(ZBImageUtils::setNSImageSizeRetainShape(QSizeF(16, 8), QSizeF(64, 64)), QSizeF(64, 32));
    EXPECT_EQ(ZBImageUtils::setNSImageSizeRetainShape(QSizeF(16, 8), QSizeF(0, 64)), QSizeF(16, 8));
    // An icon without pictures is reported as 64 by 64, whatever size was asked for. With pictures
    // the largest one counts.
    EXPECT_EQ(ZBImageUtils::sizeOfLargestRep(QIcon(), QSizeF(16, 16)), QSizeF(64, 64));
    QIcon icon;
    icon.addPixmap(QPixmap(16, 16));
    icon.addPixmap(QPixmap(32, 32));
    EXPECT_EQ(ZBImageUtils::sizeOfLargestRep(icon, QSizeF(16, 16)), QSizeF(32, 32));
}

TEST(ImageDrawing, StackedTextAndFlippedDrawing)
{
    ZBTextAttributes attributes;
    attributes.colour = Qt::white;
    const QImage text = ZBImageUtils::createVerticalStackedTextImage(QStringLiteral("W"), 3, QSizeF(40, 90), attributes);
    ASSERT_EQ(text.size(), QSize(40, 90));
    // The far corner lies outside the letters, so a zero alpha there shows that the background
    // stays transparent.
    EXPECT_EQ(qAlpha(text.pixel(39, 89)), 0);

    QImage canvas = ZBImageUtils::createBlankAlphaImageContextReadyToDraw(QSizeF(10, 10));
    ASSERT_EQ(canvas.pixel(5, 5), 0u);
    const QImage picture = twoHalves(10, 10, qRgb(255, 0, 0), qRgb(0, 0, 255));
    QPainter painter(&canvas);
    ZBImageUtils::drawCGImageFlipped(painter, QRectF(0, 0, 10, 10), picture);
    painter.end();
    EXPECT_EQ(canvas.pixel(5, 0), qRgb(0, 0, 255)) << "drawn upside down";
}

TEST(CGImage, EmptyAndUse)
{
    ZBCGImage empty;
    EXPECT_TRUE(empty.imageRef().isNull());
    EXPECT_EQ(empty.size(), QSizeF(0, 0));

    ZBCGImage image(QImage(30, 20, QImage::Format_RGB32));
    // The time is 0 until the image is used. Asking for its footprint and size is enough to set
    // it, so this check has to come first.
    EXPECT_EQ(image.lastUsedTime(), 0.0);
    // 30 * 20 pixels at four bytes each.
    EXPECT_EQ(image.ramFootprint(), 2400.0);
    EXPECT_EQ(image.size(), QSizeF(30, 20));
    EXPECT_GT(image.lastUsedTime(), 0.0);
    ZBCGImage other(QImage(1, 1, QImage::Format_RGB32));
    // Five added to the first image's time puts the other one clearly later, without waiting for
    // the clock. The one used longer ago sorts first.
    other.setLastUsedTime(image.lastUsedTime() + 5);
    EXPECT_EQ(image.sortByLastUsedTime(other), -1);
    EXPECT_EQ(other.sortByLastUsedTime(image), 1);
    image.setDescription(QStringLiteral("thumb"));
    EXPECT_EQ(image.description(), QStringLiteral("thumb"));
}

TEST(CGImage, CropUsesBottomLeftCoordinates)
{
    ZBCGImage image(twoHalves(10, 10, qRgb(255, 0, 0), qRgb(0, 0, 255)));
    // Counted from the bottom left, this rectangle is the lower half, which is blue. Read from the
    // top left it would have been the red one.
    image.cropToRect(QRectF(0, 0, 10, 5));
    ASSERT_EQ(image.size(), QSizeF(10, 5));
    EXPECT_EQ(image.imageRef().pixel(5, 2), qRgb(0, 0, 255));
    image.cropToRect(QRectF(50, 50, 4, 4));
    EXPECT_EQ(image.size(), QSizeF(10, 5)) << "a part outside the image leaves it as it was";
}

TEST(CGImage, FromJpegFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.jpg"));
    ASSERT_TRUE(QImage(16, 12, QImage::Format_RGB32).save(path, "JPEG"));
    EXPECT_EQ(ZBCGImage::initWithJPEGPath(path)->size(), QSizeF(16, 12));
    // A missing file still gives an object that can be used, with a null image inside.
    EXPECT_TRUE(ZBCGImage::initWithJPEGPath(dir.filePath(QStringLiteral("none.jpg")))->imageRef().isNull());
}

TEST(ImageFiles, PackagePreviewsAndFiles)
{
    QTemporaryDir dir;
    const QString package = dir.filePath(QStringLiteral("Doc.pages"));
    QDir().mkpath(package + QStringLiteral("/thumbs"));
    // "a.txt" comes before "b.png" by name and is no image; the preview must be found all the
    // same.
    QFile junk(package + QStringLiteral("/thumbs/a.txt"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not an image");
    junk.close();
    ASSERT_TRUE(QImage(400, 200, QImage::Format_RGB32).save(package + QStringLiteral("/thumbs/b.png")));
    // Starts as true, so the false expected below can only have been written by the call.
    bool thumbIsOk = true;
    EXPECT_EQ(ZBImageUtils::createCGImageFromPackage(package, 100, &thumbIsOk).size(), QSize(100, 50));
    EXPECT_FALSE(thumbIsOk);
    // A maximum of 0 means no scaling.
    EXPECT_EQ(ZBImageUtils::createCGImageFromPackage(package, 0, &thumbIsOk).size(), QSize(400, 200));
    EXPECT_EQ(ZBImageUtils::createResizedCGImageFromFile(package + QStringLiteral("/thumbs/b.png"), 40).size(),
              QSize(40, 20));
    EXPECT_TRUE(ZBImageUtils::createResizedCGImageFromFile(package + QStringLiteral("/thumbs/a.txt"), 40).isNull());
}

// Files are decoded at about the final size, upright: a photo larger than one whole bitmap may be
// (36 megapixels here) still gives its picture, and a camera's turned JPEG stands up.
TEST(ImageFiles, ResizedFromFileIsScaledWhileDecodedAndUpright)
{
    QTemporaryDir dir;
    const QString large = dir.filePath(QStringLiteral("large.png"));
    // Six thousand squared is 36 million pixels, above the limit for one bitmap, so the picture
    // can only come from scaled decoding.
    ASSERT_TRUE(VoskTest::writeBlankPng(large, {6000, 6000}));
    EXPECT_EQ(ZBImageUtils::createResizedCGImageFromFile(large, 100).size(), QSize(100, 100));

    QImage picture(400, 200, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    // Red covers the top left quarter of the stored picture; where it ends up shows the direction
    // of the turn.
    QPainter(&picture).fillRect(0, 0, 200, 100, Qt::red);
    const QString turned = dir.filePath(QStringLiteral("turned.jpg"));
    ASSERT_TRUE(picture.save(turned, "JPEG", 95));
    ASSERT_TRUE(VoskTest::setJpegOrientation(turned, 6));
    const QImage upright = ZBImageUtils::createResizedCGImageFromFile(turned, 100);
    // The stored 400 by 200 stands as 200 by 400 once turned, so a limit of 100 on the longer side
    // gives 50 by 100.
    ASSERT_EQ(upright.size(), QSize(50, 100));
    // A quarter turn clockwise brings the stored top-left corner to the top right.
    EXPECT_GT(upright.pixelColor(37, 25).red(), 180);
    // The two points are the middles of the upper quarters. JPEG does not keep colours exactly,
    // hence bounds instead of equal values.
    EXPECT_LT(upright.pixelColor(12, 25).red(), 80);

    // A strip is cropped to ten times its height, then fitted.
    const QString strip = dir.filePath(QStringLiteral("strip.png"));
    ASSERT_TRUE(QImage(2000, 100, QImage::Format_RGB32).save(strip));
    // Cropping first gives 1000 by 100 and then 50 by 5. Fitted without the crop, the strip would
    // be less than 3 pixels high.
    EXPECT_EQ(ZBImageUtils::createResizedCGImageFromFile(strip, 50).size(), QSize(50, 5));
}

} // namespace
