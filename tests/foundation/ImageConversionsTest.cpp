/*
 * Checks decoding of image bytes, conversion of images and icons to a plain bitmap, and conversion
 * of colours to RGB. Input that holds no image or colour must give a null image or an invalid
 * colour.
 */
#include "foundation/ImageConversions.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QPixmap>

TEST(ImageConversions, DecodesImagesAndRejectsOtherBytes)
{
    QImage drawn(7, 5, QImage::Format_RGB32);
    drawn.fill(QColor(10, 200, 30));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(drawn.save(&buffer, "PNG"));

    const QImage decoded = CGImageCreateFromData(png);
    ASSERT_FALSE(decoded.isNull());
    EXPECT_EQ(decoded.size(), QSize(7, 5));
    EXPECT_EQ(decoded.pixelColor(3, 2), QColor(10, 200, 30));
    EXPECT_TRUE(AutoReleasedCGImageFromData(QByteArray("not an image")).isNull());
    EXPECT_TRUE(CGImageCreateFromData(QByteArray()).isNull());
}

TEST(ImageConversions, BitmapOfTheWidestRepresentationAtPixelSize)
{
    // The palette format forces a pixel conversion. The ratio of 2 must be dropped, not applied:
    // the result has 40 by 20 pixels at ratio 1, not 20 by 10.
    QImage hiDpi(40, 20, QImage::Format_Indexed8);
    hiDpi.setColorCount(1);
    hiDpi.setColor(0, qRgb(1, 2, 3));
    hiDpi.fill(0);
    hiDpi.setDevicePixelRatio(2.0);
    const QImage bitmap = CGImageCreateWithNSImage(hiDpi);
    EXPECT_EQ(bitmap.size(), QSize(40, 20));
    EXPECT_EQ(bitmap.devicePixelRatio(), 1.0);
    EXPECT_EQ(bitmap.format(), QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(bitmap.pixelColor(0, 0), QColor(1, 2, 3));
    EXPECT_TRUE(CGImageCreateWithNSImage(QImage()).isNull());

    QIcon icon;
    // The widest pixmap is added neither first nor last, so taking either end of the list would
    // fail.
    for (int width : {16, 64, 32}) {
        QPixmap pixmap(width, width / 2);
        pixmap.fill(Qt::red);
        icon.addPixmap(pixmap);
    }
    EXPECT_EQ(CGImageCreateWithNSImage(icon).size(), QSize(64, 32));
    EXPECT_TRUE(CGImageCreateWithNSImage(QIcon()).isNull());
}

TEST(ImageConversions, ColoursBecomeRgb)
{
    const QColor rgb = CreateCGColorFromNSColor(QColor::fromHsvF(0.0, 1.0, 1.0, 0.5));
    EXPECT_EQ(rgb.spec(), QColor::Rgb);
    EXPECT_FLOAT_EQ(rgb.redF(), 1.0f);
    EXPECT_FLOAT_EQ(rgb.greenF(), 0.0f);
    // QColor stores RGB components as 16-bit integers, so 0.5 is not exact.
    EXPECT_NEAR(rgb.alphaF(), 0.5, 1e-3);
    EXPECT_FALSE(CreateCGColorFromNSColor(QColor()).isValid());
}
