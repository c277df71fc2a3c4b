/*
 * Keeps the layer tree and its model values, and carries news of a change up to the root. A setter
 * that alters something visible stores it and calls changed(), which stamps the ancestors and
 * calls the root's observer; position and opacity may first start an implicit animation from the
 * value now shown. Layout is tracked by two flags, one for the layer itself and one for work
 * further down, and layoutIfNeeded follows them from the top. Attaching and detaching also carry a
 * subtree's animation count over to its superlayer.
 */
#include "platform/layers/Layer.h"

#include "platform/layers/LayerTransaction.h"

#include <algorithm>

namespace {

// One counter serves all trees, so a layer moved between them still gets a larger number at its
// next change.
quint64 gGeneration = 0;

} // namespace

Layer::LayerPtr Layer::create(const QString& name)
{
    // The constructor is protected, which rules out std::make_shared here.
    return LayerPtr(new Layer(name));
}

Layer::Layer(const QString& name)
    : m_name(name)
{
}

Layer::~Layer()
{
    // Sublayers with another owner outlive this layer and would otherwise keep a dangling back
    // pointer.
    for (const LayerPtr& layer : m_sublayers)
        layer->m_superlayer = nullptr;
}

// --- Tree ---

void Layer::attach(const LayerPtr& layer)
{
    if (layer->m_superlayer)
        layer->removeFromSuperlayer();
    layer->m_superlayer = this;
    if (layer->m_subtreeAnimations > 0)
        adjustAnimationCount(layer->m_subtreeAnimations);
    animationEndsChanged();
}

// Leaves m_sublayers alone; the caller must take the layer out of the list.
void Layer::detach(Layer* layer)
{
    layer->m_superlayer = nullptr;
    if (layer->m_subtreeAnimations > 0)
        adjustAnimationCount(-layer->m_subtreeAnimations);
    animationEndsChanged();
}

void Layer::addSublayer(const LayerPtr& layer)
{
    insertSublayer(layer, m_sublayers.size());
}

void Layer::insertSublayer(const LayerPtr& layer, size_t index)
{
    if (!layer || layer.get() == this)
        return;
    const LayerPtr keep = layer; // removal below may drop the last other owner
    attach(keep);
    // The index is clamped only after attach, which shortens this list when the layer was already
    // in it: moving A to index 2 in [A, B, C] first leaves [B, C] and then gives [B, C, A].
    m_sublayers.insert(m_sublayers.begin() + std::min(index, m_sublayers.size()), keep);
    // A layout request made before the layer joined this tree never reached the new ancestors, so
    // it is raised again.
    if (keep->m_needsLayout || keep->m_descendantNeedsLayout)
        keep->setNeedsLayout();
    setNeedsLayout();
}

void Layer::removeFromSuperlayer()
{
    Layer* super = m_superlayer;
    if (!super)
        return;
    // Erasing the list entry may drop the last other owner, which would destroy this layer in the
    // middle of the call.
    const LayerPtr keep = shared_from_this();
    super->detach(this);
    auto& list = super->m_sublayers;
    list.erase(std::remove(list.begin(), list.end(), keep), list.end());
    super->setNeedsLayout();
}

void Layer::setSublayers(std::vector<LayerPtr> layers)
{
    // Back pointers are cleared while the old list still holds the layers; clearing the list may
    // destroy those that are not in the new one.
    for (const LayerPtr& layer : m_sublayers)
        detach(layer.get());
    m_sublayers.clear();
    for (const LayerPtr& layer : layers) {
        if (!layer || layer.get() == this)
            continue;
        // A layer listed twice is taken out of its earlier place here, so [A, B, A] ends as [B,
        // A].
        attach(layer);
        m_sublayers.push_back(layer);
    }
    setNeedsLayout();
}

Layer* Layer::sublayerNamed(const QString& name) const
{
    for (const LayerPtr& layer : m_sublayers) {
        if (layer->m_name == name)
            return layer.get();
    }
    return nullptr;
}

Layer* Layer::topLayer()
{
    Layer* layer = this;
    while (layer->m_superlayer)
        layer = layer->m_superlayer;
    return layer;
}

// --- Changes ---

void Layer::changed()
{
    // The layer and its ancestors get the same number, while siblings keep theirs and so still
    // count as unchanged.
    const quint64 generation = ++gGeneration;
    Layer* layer = this;
    for (;;) {
        layer->m_subtreeGeneration = generation;
        if (!layer->m_superlayer)
            break;
        layer = layer->m_superlayer;
    }
    if (layer->m_changeObserver)
        layer->m_changeObserver();
}

// --- Geometry ---

void Layer::setBounds(const QRectF& bounds)
{
    if (bounds == m_model.bounds)
        return;
    // Moving only the origin of the bounds leaves the sublayers' layout valid.
    const bool resized = bounds.size() != m_model.bounds.size();
    m_model.bounds = bounds;
    if (resized)
        setNeedsLayout();
    changed();
}

void Layer::setPosition(const QPointF& position)
{
    if (position == m_model.position)
        return;
    if (animatesImplicitly()) {
        // Read before the model value is replaced, so a change made in mid-animation continues
        // from what is on screen instead of jumping.
        const QPointF from = presentationValues(AnimationClock::now()).position;
        animateImplicitly(QStringLiteral("position"), from, position);
    }
    m_model.position = position;
    changed();
}

void Layer::setAnchorPoint(const QPointF& anchorPoint)
{
    if (anchorPoint == m_model.anchorPoint)
        return;
    m_model.anchorPoint = anchorPoint;
    changed();
}

void Layer::setZPosition(double zPosition)
{
    if (zPosition == m_model.zPosition)
        return;
    m_model.zPosition = zPosition;
    changed();
}

void Layer::setTransform(const QMatrix4x4& transform)
{
    if (transform == m_model.transform)
        return;
    m_model.transform = transform;
    changed();
}

void Layer::setSublayerTransform(const QMatrix4x4& transform)
{
    if (transform == m_model.sublayerTransform)
        return;
    m_model.sublayerTransform = transform;
    changed();
}

QRectF Layer::frame() const
{
    if (m_model.transform.isIdentity()) {
        // Position (100, 50), size 40 x 20 and a centred anchor give an offset of (20, 10) and a
        // frame starting at (80, 40).
        const QPointF anchor = m_model.anchorInBounds() - m_model.bounds.topLeft();
        return QRectF(m_model.position - anchor, m_model.bounds.size());
    }
    return m_model.toSuperlayer().toTransform().mapRect(m_model.bounds);
}

void Layer::setFrame(const QRectF& frame)
{
    if (m_model.transform.isIdentity()) {
        // The bounds keep their origin; only the size comes from the frame.
        setBounds(QRectF(m_model.bounds.topLeft(), frame.size()));
        const QPointF anchor(m_model.anchorPoint.x() * frame.width(), m_model.anchorPoint.y() * frame.height());
        setPosition(frame.topLeft() + anchor);
        return;
    }
    // The size asked for is ignored: the position shifts by the distance between the old and new
    // top-left corners.
    setPosition(m_model.position + (frame.topLeft() - this->frame().topLeft()));
}

void Layer::setOpacity(double opacity)
{
    if (opacity == m_model.opacity)
        return;
    if (animatesImplicitly()) {
        const double from = presentationValues(AnimationClock::now()).opacity;
        animateImplicitly(QStringLiteral("opacity"), from, opacity);
    }
    m_model.opacity = opacity;
    changed();
}

void Layer::setHidden(bool hidden)
{
    if (hidden == m_model.hidden)
        return;
    m_model.hidden = hidden;
    changed();
}

// --- Appearance ---

void Layer::setBackgroundColor(const QColor& colour)
{
    if (colour == m_backgroundColor)
        return;
    m_backgroundColor = colour;
    changed();
}

void Layer::setCornerRadius(double radius)
{
    if (radius == m_cornerRadius)
        return;
    m_cornerRadius = radius;
    changed();
}

void Layer::setBorderWidth(double width)
{
    if (width == m_borderWidth)
        return;
    m_borderWidth = width;
    changed();
}

void Layer::setBorderColor(const QColor& colour)
{
    if (colour == m_borderColor)
        return;
    m_borderColor = colour;
    changed();
}

void Layer::setContents(const QImage& image)
{
    // Equal pixels in separately made images have different keys and count as a change.
    if (image.cacheKey() == m_contents.cacheKey())
        return;
    m_contents = image;
    changed();
}

void Layer::setContentsGravity(ContentsGravity gravity)
{
    if (gravity == m_contentsGravity)
        return;
    m_contentsGravity = gravity;
    changed();
}

void Layer::setDoubleSided(bool doubleSided)
{
    if (doubleSided == m_doubleSided)
        return;
    m_doubleSided = doubleSided;
    changed();
}

void Layer::setValueForKey(const QVariant& value, const QString& key)
{
    // Storing a value does not call changed(), so neither the generation nor the observer notices
    // it.
    if (value.isValid())
        m_values.insert(key, value);
    else
        m_values.remove(key);
}

// --- Layout ---

void Layer::setLayoutManager(std::shared_ptr<LayoutManager> manager)
{
    m_layoutManager = std::move(manager);
    setNeedsLayout();
}

void Layer::addConstraint(const LayerConstraint& constraint)
{
    m_constraints.push_back(constraint);
    // Constraints are read when the superlayer is laid out, so that is the layer to mark.
    if (m_superlayer)
        m_superlayer->setNeedsLayout();
}

void Layer::setNeedsLayout()
{
    m_needsLayout = true;
    // The walk stops at the first marked ancestor, relying on those above it being marked as well.
    for (Layer* layer = m_superlayer; layer && !layer->m_descendantNeedsLayout; layer = layer->m_superlayer)
        layer->m_descendantNeedsLayout = true;
    changed();
}

void Layer::layoutIfNeeded()
{
    if (!m_needsLayout && !m_descendantNeedsLayout)
        return;
    // Without this scope, positions set by the layout manager could start implicit animations.
    LayerTransaction::Scope noActions(true);
    if (m_needsLayout) {
        m_needsLayout = false;
        if (m_layoutManager)
            m_layoutManager->layoutSublayersOfLayer(*this);
    }
    // Cleared only after the manager has run, because resizing sublayers there sets it again; the
    // loop below serves those requests.
    m_descendantNeedsLayout = false;
    // A copy: a layout manager may replace sublayers of the layers it lays out.
    const std::vector<LayerPtr> sublayers = m_sublayers;
    for (const LayerPtr& layer : sublayers)
        layer->layoutIfNeeded();
}

QSizeF Layer::preferredFrameSize() const
{
    return m_model.bounds.size();
}
