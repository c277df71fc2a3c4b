#include "platform/layers/LayerRenderer.h"

#include "platform/layers/LayerWalk.h"

#include <QPainter>

#include <cmath>

namespace {

void prepare(QPainter& painter)
{
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
}

// Whether the subtree below layer lies in layer's plane and holds still, so one image can stand
// for it. Its rectangle in layer's coordinates goes to rect.
bool flatSubtree(Layer& layer, QRectF& rect)
{
    if (layer.sublayers().empty() || layer.subtreeAnimationCount() > layer.animationCount())
        return false;
    bool flat = isPlanar(layer.modelValues().sublayerMatrix());
    rect = QRectF();
    if (!flat)
        return false;
    walkInDrawingOrder(layer, LayerTree::Model, 0.0, [&](const PlacedLayer& placed) {
        if (!flat)
            return false;
        if (placed.layer != &layer && !isPlanar(placed.toTop)) {
            flat = false;
            return false;
        }
        rect |= placed.toTop.toTransform().mapRect(placed.layer->drawnRect());
        return true;
    });
    return flat && !rect.isEmpty();
}

// Draws the subtree of first, as seen in first's plane, with first's own opacity left out.
void drawFlat(QPainter& painter, Layer& first, const QTransform& toDevice)
{
    const double ownOpacity = first.opacity();
    walkInDrawingOrder(first, LayerTree::Model, 0.0, [&](const PlacedLayer& placed) {
        painter.setOpacity(ownOpacity > 0 ? placed.opacity / ownOpacity : 0.0);
        placed.layer->draw(painter, placed.toTop.toTransform() * toDevice);
        return true;
    });
}

const QImage* composite(Layer& layer, qreal ratio)
{
    Layer::CompositeCache& cache = layer.compositeCache();
    if (cache.generation != layer.subtreeGeneration() || cache.image.devicePixelRatio() != ratio) {
        cache.generation = layer.subtreeGeneration();
        cache.image = QImage();
        cache.reduced = QImage();
        QRectF rect;
        cache.cacheable = flatSubtree(layer, rect);
        if (cache.cacheable) {
            rect = rect.toAlignedRect();
            QImage image((rect.size() * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(ratio);
            image.fill(Qt::transparent);
            QPainter painter(&image);
            prepare(painter);
            // Layer coordinates (y upwards) -> image pixels (rows downwards).
            drawFlat(painter, layer, QTransform(1, 0, 0, -1, -rect.x(), rect.y() + rect.height()));
            painter.end();
            cache.image = image;
            cache.rect = rect;
        }
    }
    return cache.cacheable ? &cache.image : nullptr;
}

// The cached image for a paint of paintRatio device pixels per point: at half its density when
// the paint has no more than that, so a sparse frame reads a quarter of the pixels.
const QImage& imageForDensity(Layer::CompositeCache& cache, qreal paintRatio)
{
    const qreal ratio = cache.image.devicePixelRatio();
    if (ratio < 2 || paintRatio > ratio / 2)
        return cache.image;
    if (cache.reduced.isNull()) {
        cache.reduced = cache.image.scaled(cache.image.size() / 2, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        cache.reduced.setDevicePixelRatio(ratio / 2);
    }
    return cache.reduced;
}

} // namespace

namespace LayerRenderer {

void render(QPainter& painter, Layer& root, const QTransform& toDevice, double now, qreal compositeRatio)
{
    painter.save();
    prepare(painter);
    const qreal paintRatio = pixelRatioOf(painter);
    const qreal ratio = compositeRatio > 0 ? compositeRatio : paintRatio;
    walkInDrawingOrder(root, LayerTree::Presentation, now, [&](const PlacedLayer& placed) {
        if (placed.opacity <= 0.0 || !inFrontOfEye(placed.toTop, placed.values.bounds))
            return false;
        const QTransform layerToDevice = placed.toTop.toTransform() * toDevice;
        painter.setOpacity(placed.opacity);
        if (composite(*placed.layer, ratio)) {
            Layer::CompositeCache& cache = placed.layer->compositeCache();
            drawImageUpright(painter, layerToDevice, cache.rect, imageForDensity(cache, paintRatio));
            return false;
        }
        placed.layer->draw(painter, layerToDevice);
        return true;
    });
    painter.restore();
}

QImage renderToImage(Layer& root, double now, const QColor& fill)
{
    root.layoutIfNeeded();
    const QSize size = root.bounds().size().toSize();
    QImage image(size.expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    image.fill(fill);
    QPainter painter(&image);
    const QRectF& bounds = root.bounds();
    render(painter, root, QTransform(1, 0, 0, -1, -bounds.x(), bounds.y() + bounds.height()), now);
    painter.end();
    return image;
}

} // namespace LayerRenderer
