#pragma once

// The walk that drawing and hit testing share: a layer tree in drawing order with each layer's
// values and its matrix into the coordinates of the walk's first layer. Internal to the library.

#include "platform/layers/Layer.h"

#include <functional>

struct PlacedLayer {
    Layer* layer = nullptr;
    LayerValues values;
    QMatrix4x4 toTop;      // the layer's coordinates -> the first layer's
    double opacity = 1.0;  // including every superlayer's
};

// Visits first and every layer below it in drawing order: a layer before its sublayers, and
// siblings by z position (siblings turned out of their superlayer's plane: farthest first).
// Hidden layers, and layers that are not double-sided and face away, are skipped with their
// sublayers. visit returns whether to go on into the layer's sublayers.
void walkInDrawingOrder(Layer& first, LayerTree tree, double now, const std::function<bool(const PlacedLayer&)>& visit);

// Whether the front of a layer with this matrix faces the viewer (+z, after any perspective).
bool facesViewer(const QMatrix4x4& toTop, const QRectF& bounds);
// Whether every corner of the bounds lies in front of the eye (w > 0).
bool inFrontOfEye(const QMatrix4x4& toTop, const QRectF& bounds);
// Whether the matrix keeps the plane z = 0 flat: no turn out of it and no perspective.
bool isPlanar(const QMatrix4x4& matrix);
