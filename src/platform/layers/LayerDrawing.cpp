/*
 * Paints a single layer from back to front: background, image, drawContents, then border.
 * contentsRect places the image by its gravity, and drawImageUpright turns it over because the
 * layer's y runs upwards. drawnRect uses the same placement to tell how far the image reaches
 * beyond the bounds. The painter's transform and hints are left changed by each step, so the next
 * one sets what it needs again.
 */
#include "platform/layers/Layer.h"

#include "platform/layers/TurnedImage.h"

#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>

// When painting is redirected, as when a widget is rendered into an image, the engine's device is
// the one receiving pixels while painter.device() may still name the widget.
qreal pixelRatioOf(const QPainter& painter)
{
    const QPaintEngine* engine = painter.paintEngine();
    const QPaintDevice* device = engine && engine->paintDevice() ? engine->paintDevice() : painter.device();
    return device ? device->devicePixelRatioF() : 1.0;
}

// For a rectangle with y 10 and height 40, image row 0 lands at y 50 and the last row ends at y
// 10.
void drawImageUpright(QPainter& painter, const QTransform& toDevice, const QRectF& rect, const QImage& image)
{
    // Image rows run downwards; the layer's y runs upwards: turn the rectangle over about its
    // own middle so the first row lands at the top edge.
    const QTransform upright = QTransform(1, 0, 0, -1, rect.x(), rect.y() + rect.height()) * toDevice;
    // The scale takes image pixels to the rectangle: 200 pixels across a width of 100 give 0.5.
    // The null test also keeps the divisions from zero. The painter draws the image below only if
    // drawTurnedImage returns false.
    if (!image.isNull() &&
        drawTurnedImage(painter, QTransform::fromScale(rect.width() / image.width(), rect.height() / image.height()) * upright,
                        image))
        return;
    painter.setTransform(upright);
    // Bilinear sampling smooths the picture's own edges; antialiasing the outline as well costs
    // the raster engine several times more under a perspective and adds nothing the sampling
    // does not: drawn images are framed by transparent margins or by their layer's own fill.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.drawImage(QRectF(0, 0, rect.width(), rect.height()), image);
}

QRectF contentsRect(const QRectF& bounds, QSizeF image, ContentsGravity gravity)
{
    const double w = image.width();
    const double h = image.height();
    switch (gravity) {
    case ContentsGravity::Resize:
        return bounds;
    case ContentsGravity::ResizeAspect:
    case ContentsGravity::ResizeAspectFill: {
        if (w <= 0 || h <= 0)
            return bounds;
        const double sx = bounds.width() / w;
        const double sy = bounds.height() / h;
        // A 200 x 100 image in 100 x 100 bounds has ratios 0.5 and 1: ResizeAspect fits it as 100
        // x 50, ResizeAspectFill makes it 200 x 100 and lets 50 spill over on each side.
        const double s = gravity == ContentsGravity::ResizeAspect ? std::min(sx, sy) : std::max(sx, sy);
        const QSizeF size(w * s, h * s);
        return QRectF(bounds.center() - QPointF(size.width() / 2, size.height() / 2), size);
    }
    default:
        break;
    }
    // The image keeps its own size and starts centred; the two switches move only the axes the
    // gravity names, so Left stays centred vertically.
    double x = bounds.center().x() - w / 2;
    double y = bounds.center().y() - h / 2;
    switch (gravity) {
    case ContentsGravity::Left:
    case ContentsGravity::TopLeft:
    case ContentsGravity::BottomLeft:
        x = bounds.left();
        break;
    case ContentsGravity::Right:
    case ContentsGravity::TopRight:
    case ContentsGravity::BottomRight:
        x = bounds.right() - w;
        break;
    default:
        break;
    }
    switch (gravity) {
    case ContentsGravity::Top:
    case ContentsGravity::TopLeft:
    case ContentsGravity::TopRight:
        y = bounds.bottom() - h; // QRectF's bottom is the largest y: the top edge here
        break;
    case ContentsGravity::Bottom:
    case ContentsGravity::BottomLeft:
    case ContentsGravity::BottomRight:
        y = bounds.top();
        break;
    default:
        break;
    }
    return QRectF(x, y, w, h);
}

QRectF Layer::drawnRect() const
{
    if (m_contents.isNull())
        return m_model.bounds;
    return m_model.bounds.united(contentsRect(m_model.bounds, m_contents.deviceIndependentSize(), m_contentsGravity));
}

void Layer::draw(QPainter& painter, const QTransform& toDevice) const
{
    const QRectF& bounds = m_model.bounds;
    if (m_backgroundColor.isValid() && m_backgroundColor.alpha() > 0 && !bounds.isEmpty()) {
        painter.setTransform(toDevice);
        painter.setRenderHint(QPainter::Antialiasing);
        if (m_cornerRadius > 0) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(m_backgroundColor);
            painter.drawRoundedRect(bounds, m_cornerRadius, m_cornerRadius);
        } else {
            painter.fillRect(bounds, m_backgroundColor);
        }
    }
    if (!m_contents.isNull())
        drawImageUpright(painter, toDevice, contentsRect(bounds, m_contents.deviceIndependentSize(), m_contentsGravity), m_contents);
    drawContents(painter, toDevice);
    if (m_borderWidth > 0 && m_borderColor.alpha() > 0) {
        painter.setTransform(toDevice);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(m_borderColor, m_borderWidth));
        painter.setBrush(Qt::NoBrush);
        // A stroke straddles its outline, so moving in by half the width keeps it inside the
        // bounds: a border of 4 on a width of 100 runs from 2 to 98.
        const double inset = m_borderWidth / 2;
        painter.drawRoundedRect(bounds.adjusted(inset, inset, -inset, -inset), m_cornerRadius, m_cornerRadius);
    }
}

// Adds nothing here. The painter comes with whatever transform the previous step set, so drawing
// in layer coordinates has to set toDevice first.
void Layer::drawContents(QPainter&, const QTransform&) const
{
}
