/*
 * Lays out the constrained sublayers in one depth-first pass: placing a layer first places the
 * constrained siblings it reads from, so outside cycles the order of the sublayer list does not
 * matter. Each constraint becomes a number on one of two independent axes, and the two resolved
 * axes form the frame that is set. The placing states live in a pass object made anew for each
 * layout call.
 */
#include "platform/layers/ConstraintLayoutManager.h"

#include <optional>
#include <unordered_map>

namespace {

// Placing marks a layer whose constraints are still being read; meeting it again ends the
// recursion of a cycle.
enum class State { Unplaced, Placing, Placed };

double attributeOf(const QRectF& r, ConstraintAttribute attribute)
{
    switch (attribute) {
    case ConstraintAttribute::MinX: return r.left();
    case ConstraintAttribute::MidX: return r.center().x();
    case ConstraintAttribute::MaxX: return r.right();
    case ConstraintAttribute::Width: return r.width();
    case ConstraintAttribute::MinY: return r.top(); // QRectF's top is the smallest y
    case ConstraintAttribute::MidY: return r.center().y();
    case ConstraintAttribute::MaxY: return r.bottom();
    case ConstraintAttribute::Height: return r.height();
    }
    return 0.0;
}

struct Axis {
    std::optional<double> min, mid, max, size;

    // The start and length on this axis; keep is the current start.
    std::pair<double, double> resolve(double natural, double keep) const
    {
        // A given size wins over a pair of edges. With only mid 50 and max 80 the length is 2 *
        // (80 - 50) = 60, and the start then comes from mid as 50 - 60 / 2 = 20.
        double length = natural;
        if (size)
            length = *size;
        else if (min && max)
            length = *max - *min;
        else if (min && mid)
            length = 2 * (*mid - *min);
        else if (mid && max)
            length = 2 * (*max - *mid);
        if (min)
            return {*min, length};
        if (mid)
            return {*mid - length / 2, length};
        if (max)
            return {*max - length, length};
        return {keep, length};
    }
};

class Pass {
public:
    explicit Pass(Layer& superlayer)
        : m_superlayer(superlayer)
    {
    }

    void place(Layer& layer)
    {
        State& state = m_state[&layer];
        if (state != State::Unplaced)
            return;
        state = State::Placing;
        Axis x, y;
        // Of several constraints on the same attribute the last one counts.
        for (const LayerConstraint& constraint : layer.constraints()) {
            const double value = sourceValue(layer, constraint) * constraint.scale + constraint.offset;
            switch (constraint.attribute) {
            case ConstraintAttribute::MinX: x.min = value; break;
            case ConstraintAttribute::MidX: x.mid = value; break;
            case ConstraintAttribute::MaxX: x.max = value; break;
            case ConstraintAttribute::Width: x.size = value; break;
            case ConstraintAttribute::MinY: y.min = value; break;
            case ConstraintAttribute::MidY: y.mid = value; break;
            case ConstraintAttribute::MaxY: y.max = value; break;
            case ConstraintAttribute::Height: y.size = value; break;
            }
        }
        const QRectF current = layer.frame();
        const QSizeF natural = naturalFrameSize(layer);
        const auto [left, width] = x.resolve(natural.width(), current.left());
        const auto [bottom, height] = y.resolve(natural.height(), current.top());
        layer.setFrame(QRectF(left, bottom, width, height));
        m_state[&layer] = State::Placed;
    }

private:
    static QSizeF naturalFrameSize(const Layer& layer)
    {
        // Constraints deal in frames, so a transformed layer is measured by the box its preferred
        // size takes once transformed: 100 x 40 turned by a quarter counts as 40 x 100.
        const QSizeF preferred = layer.preferredFrameSize();
        if (layer.transform().isIdentity())
            return preferred;
        return layer.transform().toTransform().mapRect(QRectF(QPointF(0, 0), preferred)).size();
    }

    double sourceValue(const Layer& layer, const LayerConstraint& constraint)
    {
        // The superlayer's bounds are used, not its frame, because sublayer frames are expressed
        // in the coordinates of those bounds.
        if (constraint.sourceName == LayerConstraint::superlayer())
            return attributeOf(m_superlayer.bounds(), constraint.sourceAttribute);
        Layer* sibling = m_superlayer.sublayerNamed(constraint.sourceName);
        if (!sibling || sibling == &layer)
            return attributeOf(layer.frame(), constraint.sourceAttribute);
        if (!sibling->constraints().empty())
            place(*sibling); // a cycle finds it Placing and reads its current frame
        return attributeOf(sibling->frame(), constraint.sourceAttribute);
    }

    Layer& m_superlayer;
    std::unordered_map<Layer*, State> m_state;
};

} // namespace

std::shared_ptr<ConstraintLayoutManager> ConstraintLayoutManager::shared()
{
    // The heap-held pointer is never deleted, so it remains usable while other static objects are
    // being destroyed at exit.
    static auto* manager = new std::shared_ptr<ConstraintLayoutManager>(std::make_shared<ConstraintLayoutManager>());
    return *manager;
}

void ConstraintLayoutManager::layoutSublayersOfLayer(Layer& layer)
{
    Pass pass(layer);
    // The copy keeps the loop valid if the change observer, called as frames are set, alters the
    // list.
    const std::vector<Layer::LayerPtr> sublayers = layer.sublayers();
    for (const Layer::LayerPtr& sublayer : sublayers) {
        if (!sublayer->constraints().empty())
            pass.place(*sublayer);
    }
}
