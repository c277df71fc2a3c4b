/*
 * Gives the controls common ways to draw images, colours and text. Named images are rendered for
 * the pixel density that deviceScale finds, and the three-part image is built from such pieces.
 * Artwork for a dark palette is drawn into an off-screen layer, tinted there and then put on the
 * real painter. Text colours are judged by the contrast of their relative luminance, and legibleOn
 * blends a colour in small steps until that contrast is enough. Nothing is remembered here between
 * calls.
 */
#include "controls/ControlDrawing.h"

#include "images/ZBImageUtils.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPaintDevice>
#include <QPaintEngine>

#include <cmath>
#include <QWidget>

namespace ControlDrawing {

QFont font(const QString& family, int pixelSize)
{
    QFont result(family);
    // Pixel sizes do not vary with the screen's logical DPI as point sizes would.
    result.setPixelSize(pixelSize);
    return result;
}

QFont systemFont(int pixelSize)
{
    QFont result = QFont();
    result.setPixelSize(pixelSize);
    return result;
}

qreal deviceScale(const QPainter& painter)
{
    // A widget drawn into a picture (render, grab) paints on the picture, not on the widget's screen.
    const QPaintEngine* engine = painter.paintEngine();
    // The engine's device is asked first because painter.device() can still name the widget during
    // a redirected paint. A painter that is not active has neither and counts as 1.0.
    const QPaintDevice* device = engine && engine->paintDevice() ? engine->paintDevice() : painter.device();
    return device ? device->devicePixelRatioF() : 1.0;
}

QPixmap namedImage(const QString& name, qreal scale)
{
    return ZBImageUtils::imageNamed(name, QSizeF(), scale);
}

QPixmap namedImageOfHeight(const QString& name, qreal height, qreal scale)
{
    // Looked up at scale 1 just for its proportions: an image 30 by 20 asked for at height 10
    // becomes 15 by 10.
    const QPixmap natural = namedImage(name);
    if (natural.isNull() || natural.height() <= 0 || height <= 0)
        return QPixmap();
    const qreal width = natural.width() * height / natural.height();
    // The width is kept at 1 or more, so that rounding cannot make a very narrow image vanish.
    return ZBImageUtils::imageNamed(name, QSizeF(std::max(1.0, std::round(width)), std::round(height)), scale);
}

void drawThreePartImage(QPainter& painter, const QRectF& rect, const QString& left, const QString& middle,
                        const QString& right, qreal opacity)
{
    const qreal scale = deviceScale(painter);
    const QPixmap leftImage = namedImageOfHeight(left, rect.height(), scale);
    const QPixmap rightImage = namedImageOfHeight(right, rect.height(), scale);
    const QPixmap middleImage = namedImageOfHeight(middle, rect.height(), scale);
    painter.save();
    painter.setOpacity(opacity);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Widths in points; the source rectangles of drawPixmap are in the images' own pixels.
    const qreal leftWidth = std::min<qreal>(leftImage.deviceIndependentSize().width(), rect.width() / 2);
    // Each cap gets at most half of rect, so the two never overlap. A cap that is too wide is
    // cropped, not squeezed: one 12 wide in a rect of 16 shows 8 points, which at density 2 are 16
    // source pixels.
    const qreal rightWidth = std::min<qreal>(rightImage.deviceIndependentSize().width(), rect.width() / 2);
    const qreal leftScale = leftImage.devicePixelRatio();
    const qreal rightScale = rightImage.devicePixelRatio();
    painter.drawPixmap(QRectF(rect.left(), rect.top(), leftWidth, rect.height()), leftImage,
                       QRectF(0, 0, leftWidth * leftScale, leftImage.height()));
    const QRectF middleRect(rect.left() + leftWidth, rect.top(), rect.width() - leftWidth - rightWidth, rect.height());
    if (middleRect.width() > 0)
        painter.drawPixmap(middleRect, middleImage, QRectF(middleImage.rect()));
    // The crop drops the inner, left part of this cap and keeps its outer edge.
    painter.drawPixmap(QRectF(rect.right() - rightWidth, rect.top(), rightWidth, rect.height()), rightImage,
                       QRectF(rightImage.width() - rightWidth * rightScale, 0, rightWidth * rightScale, rightImage.height()));
    painter.restore();
}

bool isDark(const QPalette& palette)
{
    // The active colours: a disabled control belongs to the same palette.
    return palette.color(QPalette::Active, QPalette::WindowText).lightness()
        > palette.color(QPalette::Active, QPalette::Window).lightness();
}

void drawArtworkForPalette(QPainter& painter, const QRectF& rect, const QPalette& palette, const QColor& darkTint,
                           const std::function<void(QPainter&)>& draw)
{
    // An empty rect has no area to tint, so it takes the direct path too.
    if (!isDark(palette) || rect.isEmpty()) {
        draw(painter);
        return;
    }
    const qreal scale = deviceScale(painter);
    // The size is in device pixels, at least 1 by 1 so that a painter can open on it. The ratio
    // set next lets the layers be drawn in the same units as rect.
    QImage artwork((rect.size() * scale).toSize().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    artwork.setDevicePixelRatio(scale);
    artwork.fill(Qt::transparent);
    {
        // The block ends this painter before the image is copied and read.
        QPainter layer(&artwork);
        // Moves rect's corner to the layer's origin, so that draw can use the same coordinates as
        // on the real painter.
        layer.translate(-rect.topLeft());
        draw(layer);
    }
    // Multiplying keeps the artwork's shading on the tint; its own alpha then cuts the shape back out.
    QImage darkened = artwork;
    {
        QPainter layer(&darkened);
        // A grey of 0.9 times a tint channel of 0.3 gives 0.27, so lighter parts of the artwork
        // stay lighter.
        layer.setCompositionMode(QPainter::CompositionMode_Multiply);
        layer.fillRect(QRectF(QPointF(), rect.size()), darkTint);
        // The fill also coloured the transparent pixels; without this step they would show as a
        // tinted rectangle.
        layer.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        layer.drawImage(QPointF(), artwork);
    }
    painter.drawImage(rect.topLeft(), darkened);
}

QPixmap tinted(const QPixmap& templateImage, const QColor& colour)
{
    if (templateImage.isNull())
        return templateImage;
    // Pixmaps share their data until one is painted on, so templateImage itself stays unchanged.
    QPixmap result = templateImage;
    QPainter painter(&result);
    // SourceIn scales the colour by the alpha already there, which keeps soft edges soft.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(QRectF(QPointF(), result.deviceIndependentSize()), colour);
    return result;
}

namespace {

// Undoes the sRGB curve for each channel, then weights them by how bright they look. The weights
// add up to 1, so the result runs from 0 for black to 1 for white.
qreal relativeLuminance(const QColor& colour)
{
    const auto linear = [](float channel) {
        return channel <= 0.03928f ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
    };
    const QColor rgb = colour.toRgb();
    return 0.2126 * linear(rgb.redF()) + 0.7152 * linear(rgb.greenF()) + 0.0722 * linear(rgb.blueF());
}

// Text at or above this contrast reads well at the small sizes of the controls.
constexpr qreal kReadableContrast = 4.6;

} // namespace

QColor mixed(const QColor& from, const QColor& to, qreal amount)
{
    const QColor a = from.toRgb();
    const QColor b = to.toRgb();
    // Going 0.25 of the way from 0.2 to 0.6 gives 0.3.
    const auto channel = [amount](float x, float y) { return float(x + (y - x) * amount); };
    return QColor::fromRgbF(channel(a.redF(), b.redF()), channel(a.greenF(), b.greenF()), channel(a.blueF(), b.blueF()),
                            a.alphaF());
}

qreal contrastRatio(const QColor& first, const QColor& second)
{
    const qreal a = relativeLuminance(first);
    const qreal b = relativeLuminance(second);
    // The 0.05 keeps the divisor above zero and sets the largest ratio, 1.05 / 0.05 = 21. The
    // order of the two colours does not matter.
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

QColor legibleOn(const QColor& wanted, const QColor& background, const QColor& text)
{
    if (contrastRatio(wanted, background) >= kReadableContrast)
        return wanted;
    const QColor plain = contrastRatio(Qt::black, background) > contrastRatio(Qt::white, background) ? QColor(Qt::black)
                                                                                                     : QColor(Qt::white);
    // The palette's text colour is the goal only if it is readable itself; otherwise black or
    // white is, whichever contrasts more.
    const QColor towards = contrastRatio(text, background) >= kReadableContrast ? text : plain;
    // Steps of 5 per cent, stopping at the first that passes, keep the result close to wanted.
    for (int step = 1; step <= 20; ++step) {
        const QColor candidate = mixed(wanted, towards, step / 20.0);
        if (contrastRatio(candidate, background) >= kReadableContrast)
            return candidate;
    }
    // Reached when no step passes. On a background of luminance near 0.18, black and white both
    // reach only about 4.58, just short of the limit, so the goal itself is the best there is.
    return towards;
}

QSizeF textSize(const QString& text, const QFont& font)
{
    const QFontMetricsF metrics(font);
    // The height is the font's line height, so an empty text still has one.
    return QSizeF(metrics.horizontalAdvance(text), metrics.height());
}

void drawTruncatedText(QPainter& painter, const QRectF& rect, const QString& text, Qt::Alignment alignment,
                       Qt::TextElideMode elide)
{
    // Measured with the painter's current font, so callers set the font before calling.
    const QFontMetricsF metrics(painter.font());
    painter.drawText(rect, int(alignment) | Qt::TextSingleLine, metrics.elidedText(text, elide, rect.width()));
}

QColor textColour(const QWidget& widget)
{
    return widget.palette().color(widget.isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText);
}

} // namespace ControlDrawing
