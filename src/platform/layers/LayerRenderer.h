#pragma once

// Paints a layer tree with QPainter: each layer's 4x4 matrix projected to a 2D homography
// (QMatrix4x4::toTransform), presentation values at the clock's time. A subtree that lies flat in
// its top layer's plane and has no animations below that layer is drawn once into an image (as a
// backing store would) and then painted as one image until something in it changes.

#include "platform/layers/Layer.h"

class QPainter;

namespace LayerRenderer {

// Paints root and everything below it. toDevice maps root's coordinates (y upwards) to the
// painter's device, the flip included. Cached subtree images are drawn at compositeRatio device
// pixels per point, or at the painter's density for 0.
void render(QPainter& painter, Layer& root, const QTransform& toDevice, double now, qreal compositeRatio = 0);

// Renders root into a new image of its bounds' size (y flipped once), for tests and tools.
QImage renderToImage(Layer& root, double now, const QColor& fill = Qt::transparent);

} // namespace LayerRenderer
