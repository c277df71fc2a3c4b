// The drawer of images turned about a vertical axis, against the raster engine's own smooth
// projective draw of the same image under the same transform: the colours agree on average, the
// covered pixels agree up to one pixel at the edges, and transforms it cannot draw are left to
// the engine untouched.

#include "platform/layers/TurnedImage.h"

#include <QMatrix4x4>
#include <QPainter>
#include <QPicture>

#include <gtest/gtest.h>

#include <cmath>

namespace {

const QColor kTurnedBackdrop(255, 0, 255); // a colour the test photo never has

// A photo-like opaque image: smooth gradients crossed by sharp stripes and a dark frame.
QImage turnedPhoto(QSize size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            const bool frame = x < 3 || y < 3 || x >= size.width() - 3 || y >= size.height() - 3;
            const bool stripe = (x / 7 + y / 11) % 2 == 0;
            const int red = frame ? 10 : 40 + 180 * x / size.width();
            const int green = frame ? 10 : (stripe ? 200 : 60);
            const int blue = frame ? 10 : 30 + 150 * y / size.height();
            image.setPixel(x, y, qRgb(red, green, blue));
        }
    }
    return image;
}

// Image pixels -> logical coordinates: the image's middle at centre, scaled to width points across,
// turned by degrees about the vertical axis and seen from eye points away; flipped upside down
// first when the caller's y runs upwards, as the layers' does.
QTransform turnedAboutVertical(QSize image, double width, double degrees, QPointF centre, bool flipped = false)
{
    const float scale = float(width / image.width());
    QMatrix4x4 m;
    m.translate(float(centre.x()), float(centre.y()));
    QMatrix4x4 perspective;
    perspective(3, 2) = -1.0f / 900.0f;
    m *= perspective;
    m.rotate(float(degrees), 0, 1, 0);
    m.scale(scale, flipped ? -scale : scale);
    m.translate(-image.width() / 2.0f, -image.height() / 2.0f);
    return m.toTransform();
}

QImage turnedTarget(QSize logical, qreal ratio)
{
    QImage target(logical * ratio, QImage::Format_ARGB32_Premultiplied);
    target.setDevicePixelRatio(ratio);
    target.fill(kTurnedBackdrop);
    return target;
}

struct TurnedCase {
    const char* name;
    double degrees;
    qreal ratio;
    bool flipped;
    double opacity;
    QPointF centre;   // of the image, in a 300 x 200 target
    QRect clip;       // logical; empty for none
};

// Draws with the drawer, or with the engine as the layers did before it.
QImage drawTurnedCase(const TurnedCase& c, const QImage& photo, bool withDrawer)
{
    QImage target = turnedTarget(QSize(300, 200), c.ratio);
    QPainter painter(&target);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setOpacity(c.opacity);
    if (!c.clip.isEmpty())
        painter.setClipRect(c.clip);
    const QTransform transform = turnedAboutVertical(photo.size(), 160, c.degrees, c.centre, c.flipped);
    if (withDrawer) {
        EXPECT_TRUE(drawTurnedImage(painter, transform, photo)) << c.name;
    } else {
        painter.setTransform(transform);
        painter.drawImage(QPointF(0, 0), photo);
    }
    painter.end();
    return target;
}

bool covered(const QImage& image, int x, int y)
{
    return image.pixelColor(x, y) != kTurnedBackdrop;
}

// Pixels covered in one image and not within one pixel of a covered pixel in the other.
int coverageBeyondOnePixel(const QImage& a, const QImage& b)
{
    int stray = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            if (!covered(a, x, y))
                continue;
            bool near = false;
            for (int dy = -1; dy <= 1 && !near; ++dy) {
                for (int dx = -1; dx <= 1 && !near; ++dx) {
                    const int nx = x + dx, ny = y + dy;
                    near = nx >= 0 && ny >= 0 && nx < b.width() && ny < b.height() && covered(b, nx, ny);
                }
            }
            stray += near ? 0 : 1;
        }
    }
    return stray;
}

// Mean difference per channel, 0..255, over the pixels both cover.
double meanDifference(const QImage& a, const QImage& b, int* both)
{
    double sum = 0;
    *both = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            if (!covered(a, x, y) || !covered(b, x, y))
                continue;
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
            ++*both;
        }
    }
    return *both ? sum / (3.0 * *both) : 0.0;
}

TEST(TurnedImage, LooksLikeTheEnginesSmoothProjectiveDraw)
{
    const QImage photo = turnedPhoto(QSize(200, 150));
    const TurnedCase cases[] = {
        {"turned left", 35, 1, false, 1.0, {150, 100}, {}},
        {"turned right at scale 2", -50, 2, false, 1.0, {150, 100}, {}},
        {"steeply turned, flipped upside down", 75, 1, true, 1.0, {150, 100}, {}},
        {"slightly turned at scale 2, flipped", 8, 2, true, 1.0, {150, 100}, {}},
        {"half transparent", 30, 1, false, 0.5, {150, 100}, {}},
        {"partly off the device", 40, 2, false, 1.0, {20, 190}, {}},
        {"clipped by the painter", -30, 1, false, 1.0, {150, 100}, {100, 40, 90, 70}},
    };
    for (const TurnedCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage engine = drawTurnedCase(c, photo, false);
        const QImage drawer = drawTurnedCase(c, photo, true);
        EXPECT_EQ(coverageBeyondOnePixel(engine, drawer), 0);
        EXPECT_EQ(coverageBeyondOnePixel(drawer, engine), 0);
        int both = 0;
        const double mean = meanDifference(engine, drawer, &both);
        EXPECT_GT(both, 500);
        EXPECT_LT(mean, 0.5);
    }
}

TEST(TurnedImage, LeavesWhatItCannotDrawToTheEngineUntouched)
{
    const QImage photo = turnedPhoto(QSize(60, 40));
    QMatrix4x4 tilted;
    tilted.translate(100, 100);
    QMatrix4x4 perspective;
    perspective(3, 2) = -1.0f / 500.0f;
    tilted *= perspective;
    tilted.rotate(40, 1, 0, 0);
    QMatrix4x4 behind;
    behind.translate(100, 100);
    behind *= perspective;
    behind.rotate(-80, 0, 1, 0);
    behind.scale(20);
    const struct {
        const char* name;
        QTransform transform;
        QImage image;
    } cases[] = {
        {"plain scale and move", QTransform::fromScale(2, 1.5) * QTransform::fromTranslate(10, 5), photo},
        {"tilted about the horizontal axis", tilted.toTransform(), photo},
        {"part of the image behind the eye", behind.toTransform(), photo},
        {"an image of another format", turnedAboutVertical(photo.size(), 80, 30, {100, 100}),
         photo.convertToFormat(QImage::Format_RGB888)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QImage target = turnedTarget(QSize(200, 200), 1);
        const QImage before = target;
        QPainter painter(&target);
        EXPECT_FALSE(drawTurnedImage(painter, c.transform, c.image));
        painter.end();
        EXPECT_EQ(target, before);
    }
    // A recording keeps the images it is given: only a raster device is drawn on.
    QPicture picture;
    QPainter recorder(&picture);
    EXPECT_FALSE(drawTurnedImage(recorder, turnedAboutVertical(photo.size(), 80, 30, {100, 100}), photo));
}

} // namespace
