/*
 * Draws a line of text into an image on demand and positions that image inside the bounds when the
 * layer is painted. Setters ignore an unchanged value; the others report the change, and those
 * that alter the glyphs or their colour also invalidate the image. The image is rebuilt at the
 * next request, or when the requested pixel ratio differs from the one it was made for.
 */
#include "platform/layers/TextLayer.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

std::shared_ptr<TextLayer> TextLayer::create(const QString& name)
{
    return std::shared_ptr<TextLayer>(new TextLayer(name));
}

TextLayer::TextLayer(const QString& name)
    : Layer(name)
{
}

void TextLayer::textChanged()
{
    m_imageValid = false;
    // The preferred size follows the text, so whoever lays this layer out must do it again.
    if (superlayer())
        superlayer()->setNeedsLayout();
    changed();
}

void TextLayer::setString(const QString& string)
{
    if (string == m_string)
        return;
    m_string = string;
    textChanged();
}

void TextLayer::setFont(const QFont& font)
{
    if (font == m_font)
        return;
    m_font = font;
    textChanged();
}

void TextLayer::setFontSize(double pixels)
{
    if (pixels == m_fontSize)
        return;
    m_fontSize = pixels;
    textChanged();
}

void TextLayer::setForegroundColor(const QColor& colour)
{
    if (colour == m_foregroundColor)
        return;
    m_foregroundColor = colour;
    // Colour is baked into the image but does not affect its size, so the superlayer need not lay
    // out again.
    m_imageValid = false;
    changed();
}

void TextLayer::setAlignmentMode(Alignment alignment)
{
    if (alignment == m_alignment)
        return;
    m_alignment = alignment;
    // Alignment only moves the finished image in drawContents, so the image stays valid.
    changed();
}

QFont TextLayer::effectiveFont() const
{
    QFont font = m_font;
    // QFont takes a whole pixel size above zero: 12.5 becomes 13 and 0.3 becomes 1, while
    // fontSize() still returns the exact value.
    font.setPixelSize(std::max(1, int(std::lround(m_fontSize))));
    return font;
}

QSizeF TextLayer::preferredFrameSize() const
{
    const QFontMetricsF metrics(effectiveFont());
    return QSizeF(std::ceil(metrics.horizontalAdvance(m_string)), std::ceil(metrics.height()));
}

QImage TextLayer::textImage(qreal devicePixelRatio) const
{
    if (m_imageValid && m_image.devicePixelRatio() == devicePixelRatio)
        return m_image;
    m_imageValid = true;
    const QSizeF size = preferredFrameSize();
    if (m_string.isEmpty() || size.isEmpty()) {
        // A null image has a pixel ratio of 1, so at other ratios empty text comes through here on
        // each call, without painting anything.
        m_image = QImage();
        return m_image;
    }
    QImage image((size * devicePixelRatio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(devicePixelRatio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(effectiveFont());
    painter.setPen(m_foregroundColor);
    painter.drawText(QRectF(QPointF(0, 0), size), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, m_string);
    painter.end();
    m_image = image;
    return m_image;
}

void TextLayer::drawContents(QPainter& painter, const QTransform& toDevice) const
{
    const qreal ratio = pixelRatioOf(painter);
    const QImage image = textImage(ratio);
    if (image.isNull())
        return;
    // The size comes from the image, whose pixels were rounded, so the draw does not rescale it:
    // 101 points at ratio 1.5 make 152 pixels, or about 101.33 points.
    const QSizeF size = image.deviceIndependentSize();
    const QRectF& bounds = this->bounds();
    double x = bounds.left();
    if (m_alignment == Alignment::Right)
        x = bounds.right() - size.width();
    else if (m_alignment == Alignment::Center)
        x = bounds.center().x() - size.width() / 2;
    // Text starts at the top edge, which is the largest y.
    drawImageUpright(painter, toDevice, QRectF(x, bounds.bottom() - size.height(), size.width(), size.height()), image);
}
