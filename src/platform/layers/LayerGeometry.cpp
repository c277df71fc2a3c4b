/*
 * Builds the matrices that place layers in their tree, and uses them to convert points and
 * rectangles and to find the layer under a point. matrixToTop chains each layer's toSuperlayer
 * with its superlayer's sublayerMatrix. Conversions go up to the top and down again through the
 * target's inverse, so both layers must share one top layer.
 */
#include "platform/layers/Layer.h"

#include "platform/layers/LayerWalk.h"

QPointF LayerValues::anchorInBounds() const
{
    return QPointF(bounds.x() + anchorPoint.x() * bounds.width(), bounds.y() + anchorPoint.y() * bounds.height());
}

QMatrix4x4 LayerValues::toSuperlayer() const
{
    const QPointF anchor = anchorInBounds();
    QMatrix4x4 m;
    // Applied to a point from the last step to the first: anchor to the origin, transform, then
    // position. With bounds 100 x 50, a centred anchor and position (200, 100), corner (0, 0) goes
    // to (-50, -25) and then (150, 75).
    m.translate(float(position.x()), float(position.y()), float(zPosition));
    if (!transform.isIdentity())
        m *= transform;
    m.translate(float(-anchor.x()), float(-anchor.y()));
    return m;
}

QMatrix4x4 LayerValues::sublayerMatrix() const
{
    if (sublayerTransform.isIdentity())
        return QMatrix4x4();
    const QPointF anchor = anchorInBounds();
    QMatrix4x4 m;
    m.translate(float(anchor.x()), float(anchor.y()));
    m *= sublayerTransform;
    m.translate(float(-anchor.x()), float(-anchor.y()));
    return m;
}

// The top layer's own position and transform are left out, so the result is in its inner
// coordinates, and the top layer itself gets the identity.
QMatrix4x4 Layer::matrixToTop(LayerTree tree, double now) const
{
    QMatrix4x4 m;
    const Layer* layer = this;
    LayerValues values = layer->values(tree, now);
    while (const Layer* super = layer->m_superlayer) {
        const LayerValues superValues = super->values(tree, now);
        m = superValues.sublayerMatrix() * values.toSuperlayer() * m;
        layer = super;
        values = superValues;
    }
    return m;
}

QPointF Layer::convertPointTo(const QPointF& point, const Layer* to, LayerTree tree) const
{
    // One clock reading serves both matrices, so animated layers are compared at the same instant.
    const double now = AnimationClock::now();
    const QPointF inTop = matrixToTop(tree, now).toTransform().map(point);
    if (!to)
        return inTop;
    return to->matrixToTop(tree, now).toTransform().inverted().map(inTop);
}

QPointF Layer::convertPointFrom(const QPointF& point, const Layer* from, LayerTree tree) const
{
    if (!from)
        return matrixToTop(tree, AnimationClock::now()).toTransform().inverted().map(point);
    return from->convertPointTo(point, this, tree);
}

QRectF Layer::convertRectTo(const QRectF& rect, const Layer* to, LayerTree tree) const
{
    const double now = AnimationClock::now();
    QTransform map = matrixToTop(tree, now).toTransform();
    if (to)
        map *= to->matrixToTop(tree, now).toTransform().inverted();
    // Mapping once through the combined transform avoids taking a bounding box twice, which would
    // enlarge the result between turned layers.
    return map.mapRect(rect);
}

Layer* Layer::hitTest(const QPointF& point, LayerTree tree)
{
    Layer* hit = nullptr;
    walkInDrawingOrder(*this, tree, AnimationClock::now(), [&](const PlacedLayer& placed) {
        // Drawing order puts the nearest layer last, so the last layer that holds the point wins.
        if (!inFrontOfEye(placed.toTop, placed.values.bounds))
            return true;
        bool invertible = false;
        const QTransform toLayer = placed.toTop.toTransform().inverted(&invertible);
        // A layer scaled to zero or turned edge-on has no inverse and can't be hit.
        if (invertible && placed.values.bounds.contains(toLayer.map(point)))
            hit = placed.layer;
        return true;
    });
    return hit;
}
