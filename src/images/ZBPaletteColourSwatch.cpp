// Swatch images of the colour regions: gradients drawn once per region.

#include "images/ZBPaletteColour.h"

#include <QLinearGradient>
#include <QPainter>

#include <cmath>

namespace {

QColor hsb(double hue, double sat, double bright, double alpha = 1)
{
    return QColor::fromHsvF(float(hue), float(sat), float(bright), float(alpha));
}

// A left-to-right gradient over the whole swatch.
void fillAcross(QPainter& painter, const QRectF& rect, const QColor& from, const QColor& to)
{
    QLinearGradient gradient(rect.topLeft(), rect.topRight());
    gradient.setColorAt(0, from);
    gradient.setColorAt(1, to);
    painter.fillRect(rect, gradient);
}

// A top-to-bottom gradient over rect.
void fillDown(QPainter& painter, const QRectF& rect, const QColor& from, const QColor& to)
{
    QLinearGradient gradient(rect.topLeft(), rect.bottomLeft());
    gradient.setColorAt(0, from);
    gradient.setColorAt(1, to);
    painter.fillRect(rect, gradient);
}

QImage blankSwatch(float height)
{
    // The height is cut to whole pixels and kept at 1 or more, so 20.7 gives an 80 by 20 image and
    // 0.5 gives 4 by 1.
    const int h = std::max(1, int(height));
    QImage image(4 * h, h, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels, and the translucent layers painted later would blend with
    // them.
    image.fill(Qt::transparent);
    return image;
}

// A hue family: its hues across, lightened towards the top and darkened towards the bottom.
QImage primaryGradientImage(double startHue, double endHue, float height)
{
    QImage image = blankSwatch(height);
    QPainter painter(&image);
    const QRectF all(image.rect());
    const double half = all.height() / 2;
    fillAcross(painter, all, hsb(startHue, 0.8, 1), hsb(endHue, 0.8, 1));
    // The white layer fades out at mid-height, where the black one below begins at zero, so the
    // plain hues show along the middle.
    fillDown(painter, QRectF(0, 0, all.width(), half), hsb(0, 0, 1, 0.6), hsb(0, 0, 1, 0));
    fillDown(painter, QRectF(0, half, all.width(), half), hsb(0, 0, 0, 0), hsb(0, 0, 0, 0.6));
    return image;
}

QImage gradientImage(double startHue, double endHue, double sat, double brightLow, double brightHigh, float height)
{
    QImage image = blankSwatch(height);
    QPainter painter(&image);
    const QRectF all(image.rect());
    const double hueRange = endHue - startHue < 0 ? endHue - startHue + 1 : endHue - startHue;
    // White and the two lighter greys come here with saturations of about 0.033, 0.047 and 0.1.
    // They get a ramp from dark to light, since a run of hues would hardly show.
    if (hueRange > 0.5 && sat < 0.2) {
        fillAcross(painter, all, hsb(0, 0, brightLow), hsb(endHue, sat, brightHigh));
        return image;
    }
    // Two thirds of the way to the bright bound: 0.25 to 0.65 gives about 0.52. The black layer
    // then reaches an opacity of 0.4 at the bottom.
    const double bright = (brightLow + 2 * brightHigh) / 3;
    fillAcross(painter, all, hsb(startHue, sat, bright), hsb(endHue, sat, bright));
    fillDown(painter, all, hsb(0, 0, 0, 0), hsb(0, 0, 0, std::fabs(brightLow - brightHigh)));
    return image;
}

} // namespace

QImage ZBPaletteColour::cgImage(float height) const
{
    // Threads that ask at the same moment wait here until the image is finished. After that it is
    // only read, so the return below needs no lock.
    std::call_once(cgImageOnce_, [&] {
        if (isPrimaryColour_ && !isBlack()) {
            cgImage_ = primaryGradientImage(hueStart_, hueEnd_, height);
            return;
        }
        cgImage_ = gradientImage(hueStart_, hueEnd_, (2 * satHigh_ + satLow_) / 3, brightLow_, brightHigh_, height);
    });
    return cgImage_;
}
