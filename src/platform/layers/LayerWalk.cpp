/*
 * Turns a layer tree into depth-first visits, multiplying matrices and opacities on the way down.
 * The public entry places the first layer with an identity matrix, then the recursion reads, sorts
 * and visits the sublayers of each layer whose visit returned true. In a presentation walk
 * finished animations are removed just before a layer's values are read, so walking can change the
 * tree.
 */
#include "platform/layers/LayerWalk.h"

#include <algorithm>
#include <cmath>

namespace {

struct Child {
    Layer* layer;
    LayerValues values;
    QMatrix4x4 local; // the child's coordinates -> its superlayer's, sublayer transform included
    qint64 depth;     // larger is farther
};

double wAt(const QMatrix4x4& m, QPointF p)
{
    // The z column is left out because a layer's own points have z = 0.
    return double(m(3, 0)) * p.x() + double(m(3, 1)) * p.y() + double(m(3, 3));
}

void walk(const PlacedLayer& placed, LayerTree tree, double now, const std::function<bool(const PlacedLayer&)>& visit)
{
    if (!visit(placed))
        return;
    Layer& layer = *placed.layer;
    if (layer.sublayers().empty())
        return;
    const QMatrix4x4 sublayerMatrix = placed.values.sublayerMatrix();
    std::vector<Child> children;
    children.reserve(layer.sublayers().size());
    bool planar = isPlanar(sublayerMatrix);
    for (const Layer::LayerPtr& sublayer : layer.sublayers()) {
        if (tree == LayerTree::Presentation && sublayer->subtreeAnimationCount() > 0)
            sublayer->removeFinishedAnimations(now);
        LayerValues values = sublayer->values(tree, now);
        if (values.hidden)
            continue;
        Child child{sublayer.get(), values, sublayerMatrix * values.toSuperlayer(), 0};
        planar = planar && isPlanar(child.local);
        children.push_back(std::move(child));
    }
    if (planar) {
        // The sort is stable, so siblings of equal z position keep their order in sublayers().
        std::stable_sort(children.begin(), children.end(),
                         [](const Child& a, const Child& b) { return a.values.zPosition < b.values.zPosition; });
    } else {
        for (Child& child : children) {
            const QMatrix4x4 toTop = placed.toTop * child.local;
            // Rounding w to an integer makes siblings that differ only by numeric noise tie and
            // fall back to z position: 1.00000001 and 1.00000002 both become 10000000. Comparing
            // integers also keeps the ordering consistent, which a tolerance inside the comparator
            // would not.
            child.depth = std::llround(wAt(toTop, child.values.bounds.center()) * 1e7);
        }
        std::stable_sort(children.begin(), children.end(), [](const Child& a, const Child& b) {
            if (a.depth != b.depth)
                return a.depth > b.depth;
            return a.values.zPosition < b.values.zPosition;
        });
    }
    for (Child& child : children) {
        PlacedLayer next{child.layer, std::move(child.values), placed.toTop * child.local,
                         placed.opacity * child.values.opacity};
        if (!child.layer->isDoubleSided() && !facesViewer(next.toTop, next.values.bounds))
            continue;
        walk(next, tree, now, visit);
    }
}

} // namespace

void walkInDrawingOrder(Layer& first, LayerTree tree, double now, const std::function<bool(const PlacedLayer&)>& visit)
{
    if (tree == LayerTree::Presentation && first.subtreeAnimationCount() > 0)
        first.removeFinishedAnimations(now);
    LayerValues values = first.values(tree, now);
    if (values.hidden)
        return;
    walk(PlacedLayer{&first, values, QMatrix4x4(), values.opacity}, tree, now, visit);
}

bool facesViewer(const QMatrix4x4& toTop, const QRectF& bounds)
{
    // The sign of the projected area: the determinant of the plane's homography, times the sign
    // of w where it is measured (the Jacobian is det / w^3).
    const QTransform h = toTop.toTransform();
    const double det = h.determinant();
    const double w = wAt(toTop, bounds.center());
    // A half turn about the y axis gives det = -1 and w = 1, so the product is negative and the
    // layer faces away. Edge-on, det is 0 and the layer counts as not facing.
    return det * w > 0.0;
}

bool inFrontOfEye(const QMatrix4x4& toTop, const QRectF& bounds)
{
    // w varies linearly over the plane, so testing the four corners covers the whole rectangle.
    for (const QPointF corner : {bounds.topLeft(), bounds.topRight(), bounds.bottomLeft(), bounds.bottomRight()}) {
        if (wAt(toTop, corner) <= 1e-6)
            return false;
    }
    return true;
}

bool isPlanar(const QMatrix4x4& m)
{
    // A shift or scale along z alone still passes, since m(2, 3) and m(2, 2) are not tested.
    // Perspective without a turn fails on m(3, 2), because it would act on anything placed off the
    // plane.
    return m(0, 2) == 0.0f && m(1, 2) == 0.0f && m(2, 0) == 0.0f && m(2, 1) == 0.0f && m(3, 0) == 0.0f
           && m(3, 1) == 0.0f && m(3, 2) == 0.0f && m(3, 3) == 1.0f;
}
