/*
 * Draws widgets under a light and a dark palette and measures from the pixels how well text stands
 * out. Saving sets a palette on the widget and then draws it, and the drawing reads its background
 * from that same palette, so the order matters. The image carries its scale with it, which lets
 * the contrast measurement take areas in points at either density.
 */
#include "support/Pictures.h"

#include <QDir>
#include <QHash>
#include <QStyle>
#include <QStyleFactory>
#include <QWidget>

#include <cmath>
#include <memory>

namespace VoskTest {

QPalette lightPalette()
{
    const std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    // The palette is returned by value, so it remains valid after the style is deleted here.
    return fusion->standardPalette();
}

QPalette darkPalette()
{
    // Roles that are not set below keep the light palette's colours.
    QPalette palette = lightPalette();
    const QColor window(53, 53, 53), base(35, 35, 35), text(230, 230, 230), mid(110, 110, 115);
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::Window, window);
        palette.setColor(group, QPalette::WindowText, text);
        palette.setColor(group, QPalette::Base, base);
        palette.setColor(group, QPalette::AlternateBase, window);
        palette.setColor(group, QPalette::Text, text);
        palette.setColor(group, QPalette::Button, window);
        palette.setColor(group, QPalette::ButtonText, text);
        palette.setColor(group, QPalette::Mid, mid);
        palette.setColor(group, QPalette::Midlight, QColor(80, 80, 84));
        palette.setColor(group, QPalette::Dark, QColor(20, 20, 22));
        palette.setColor(group, QPalette::PlaceholderText, QColor(150, 150, 150));
    }
    palette.setColor(QPalette::Disabled, QPalette::WindowText, QColor(140, 140, 140));
    palette.setColor(QPalette::Disabled, QPalette::Text, QColor(140, 140, 140));
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(140, 140, 140));
    return palette;
}

QImage drawnAtScale(QWidget& widget, qreal scale)
{
    QImage image(widget.size() * scale, QImage::Format_ARGB32_Premultiplied);
    // Set before drawing so that the widget is painted in its own points: a 200 by 100 widget at
    // scale 2 fills 400 by 200 pixels.
    image.setDevicePixelRatio(scale);
    image.fill(widget.palette().color(QPalette::Window));
    // The flags leave out the window background, so what shows behind the widget is the fill
    // above.
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

namespace {

qreal luminance(QColor colour)
{
    // Undoes the screen's gamma, since the weights below apply to linear light. They add up to 1,
    // so white gives 1 and black 0.
    const auto linear = [](qreal channel) {
        return channel <= 0.03928 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) + 0.0722 * linear(colour.blueF());
}

} // namespace

qreal contrastRatio(QColor first, QColor second)
{
    const qreal a = luminance(first);
    const qreal b = luminance(second);
    // The lighter colour goes on top, so the order of the arguments does not matter. The added
    // 0.05 keeps black from dividing by zero and sets the upper end: 1.05 / 0.05 = 21.
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

qreal textContrast(const QImage& image, const QRectF& area)
{
    const qreal scale = image.devicePixelRatio();
    // Points become pixels, rounded outwards and cut to the image: an area at (10, 10) of 20 by 5
    // points at scale 2 covers columns 20 to 59 and rows 20 to 29. An area outside the image
    // leaves nothing to count.
    const QRect pixels = QRectF(area.topLeft() * scale, area.size() * scale).toAlignedRect().intersected(image.rect());
    const QImage opaque = image.convertToFormat(QImage::Format_RGB32);
    QHash<QRgb, int> counts;
    for (int y = pixels.top(); y <= pixels.bottom(); ++y)
        for (int x = pixels.left(); x <= pixels.right(); ++x)
            ++counts[opaque.pixel(x, y)];
    if (counts.isEmpty())
        return 1.0;
    // Ties go to the lower value: the hash's order changes from run to run.
    QRgb background = counts.constBegin().key();
    for (auto it = counts.constBegin(); it != counts.constEnd(); ++it) {
        const int seen = counts.value(background);
        if (it.value() > seen || (it.value() == seen && it.key() < background))
            background = it.key();
    }
    // The strongest contrast is taken because smoothed edges blend text into background and would
    // pull an average down. A single pixel is enough to decide it.
    qreal best = 1.0;
    for (auto it = counts.constBegin(); it != counts.constEnd(); ++it)
        best = std::max(best, contrastRatio(QColor(it.key()), QColor(background)));
    return best;
}

bool savePictures(QWidget& widget, const QString& folder, const QString& name)
{
    QDir().mkpath(folder);
    const QPalette own = widget.palette();
    bool saved = true;
    for (const bool dark : {false, true}) {
        widget.setPalette(dark ? darkPalette() : lightPalette());
        for (const int scale : {1, 2}) {
            const QString file = QStringLiteral("%1/%2-%3-x%4.png").arg(folder, name, dark ? "dark" : "light").arg(scale);
            // The drawing stands on the right of &=, so the remaining pictures are still saved
            // after one has failed.
            saved &= drawnAtScale(widget, scale).save(file);
        }
    }
    widget.setPalette(own);
    return saved;
}

} // namespace VoskTest
