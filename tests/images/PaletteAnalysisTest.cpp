/*
 * Checks the palette text that figureOutPalette gives for small images painted by hand. Each test
 * builds an image and reads the text, in most cases through paletteOf, which passes the fixed
 * stamp t5b. The text opens with as or xs, for transparency seen or not, then lists region indices
 * and ends with the stamp it was given. Black and the hue families, 0 to 6, come before the spot
 * colours from 7 up.
 */
#include "images/ZBDocPalette.h"
#include "images/ZBPaletteAccumulator.h"

#include <QPainter>

#include <gtest/gtest.h>

namespace {

const QRgb kRed = qRgb(255, 0, 0);
const QRgb kBlue = qRgb(0, 0, 255);
const QRgb kGreen = qRgb(0, 255, 0);
const QRgb kWhite = qRgb(255, 255, 255);

QImage filled(int width, int height, QRgb colour)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

void paint(QImage& image, const QRect& rect, QRgb colour)
{
    // QRect's bottom() and right() still lie inside the rectangle, hence <=: QRect(10, 10, 35, 11)
    // covers y 10 to 20 and x 10 to 44, 385 pixels.
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x)
            image.setPixel(x, y, colour);
    }
}

QString paletteOf(const QImage& image)
{
    return ZBPaletteAccumulator::figureOutPalette(image, QStringLiteral("t5b"));
}

// 100 by 100: the border is not scanned (N = 9604), families need more than 384 pixels and
// spot colours more than 25.
TEST(PaletteAnalysis, ThresholdsOfAHundredSquareImage)
{
    QImage image = filled(100, 100, kGreen);  // the border only: never counted
    paint(image, QRect(1, 1, 98, 98), kRed);
    paint(image, QRect(10, 10, 35, 11), kBlue);  // 385 pixels
    EXPECT_EQ(paletteOf(image), QStringLiteral("xs.1.5.23.72.t5b"));

    // Without this the old blue would add to the next count.
    paint(image, QRect(10, 10, 35, 11), kRed);
    paint(image, QRect(10, 10, 32, 12), kBlue);  // 384 pixels: the family no longer passes
    EXPECT_EQ(paletteOf(image), QStringLiteral("xs.1.23.72.t5b"));

    paint(image, QRect(10, 10, 32, 12), kRed);
    paint(image, QRect(10, 10, 5, 5), kBlue);  // 25 pixels: nor does the spot colour
    EXPECT_EQ(paletteOf(image), QStringLiteral("xs.1.23.t5b"));
}

// With the border skipped only blue would count. No pixel is light grey, yet 8 is in the result,
// because white pixels count for regions 7 and 8 alike.
TEST(PaletteAnalysis, SmallImageIsScannedWhole)
{
    QImage image = filled(4, 4, kBlue);  // the 4 inner pixels
    for (int i = 0; i < 4; ++i) {
        image.setPixel(i, 0, i < 3 ? kRed : kWhite);
        image.setPixel(i, 3, i < 3 ? kWhite : kRed);
    }
    image.setPixel(0, 1, kRed);
    image.setPixel(0, 2, kRed);
    image.setPixel(3, 1, kWhite);
    image.setPixel(3, 2, kWhite);
    // 6 red, 6 white, 4 blue against thresholds of 5; equal counts go lowest index first.
    EXPECT_EQ(paletteOf(image), QStringLiteral("xs.1.7.8.23.t5b"));
}

TEST(PaletteAnalysis, Transparency)
{
    QImage clear(20, 20, QImage::Format_ARGB32);
    clear.fill(Qt::transparent);
    EXPECT_EQ(paletteOf(clear), QStringLiteral("as.t5b"));

    QImage framed(10, 10, QImage::Format_ARGB32);
    framed.fill(Qt::transparent);
    paint(framed, QRect(1, 1, 8, 8), kRed);
    EXPECT_EQ(paletteOf(framed), QStringLiteral("xs.1.23.t5b")) << "transparency only in the unscanned border";

    EXPECT_EQ(ZBPaletteAccumulator::figureOutPalette(QImage(), QStringLiteral("txxxb")), QStringLiteral("xs.txxxb"));
}

// Premultiplied (0.25, 0.1, 0.1) at alpha 0.5 is the colour (0.5, 0.2, 0.2): a mid red (14), not
// the dark red (11) the stored values alone would give.
TEST(PaletteAnalysis, HalfTransparentPixelsAreUnpremultiplied)
{
    // fill stores the value as given, already premultiplied: 64 / 128 is 0.5 and 26 / 128 about
    // 0.2.
    QImage image(4, 4, QImage::Format_ARGB32_Premultiplied);
    image.fill(qRgba(64, 26, 26, 128));
    EXPECT_EQ(paletteOf(image), QStringLiteral("as.1.14.t5b"));
}

TEST(PaletteAnalysis, FamiliesFirstAndAtMostSixteen)
{
    QImage image(100, 100, QImage::Format_ARGB32);
    image.fill(Qt::black);
    const double bands[][2] = {{1.0, 1.0}, {0.35, 0.9}, {0.8, 0.45}, {0.3, 0.45}};
    for (int y = 20; y < 100; ++y) {
        const auto& band = bands[(y - 20) / 20];
        for (int x = 0; x < 100; ++x)
            image.setPixel(x, y, QColor::fromHsvF(x / 100.0f, float(band[0]), float(band[1])).rgb());
    }
    const QString text = paletteOf(image);
    const auto palette = ZBDocPalette::initWithString(text);
    ASSERT_TRUE(palette) << qPrintable(text);
    const int8_t* colours = palette->rawColors();
    // An unused slot reads as -1 and would pass here; the dot count below proves that all 16 are
    // in use.
    for (int slot = 0; slot < 7; ++slot)
        EXPECT_LE(colours[slot], 6) << qPrintable(text);
    for (int slot = 7; slot < 16; ++slot)
        EXPECT_GE(colours[slot], 7) << qPrintable(text);
    // One dot stands before each colour and one before the stamp. The text is counted because a
    // parsed palette keeps 16 colours at most and would hide a seventeenth.
    EXPECT_EQ(text.count(QLatin1Char('.')), 1 + 16) << qPrintable(text);
}

} // namespace
