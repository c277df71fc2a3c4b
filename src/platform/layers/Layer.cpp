#include "platform/layers/Layer.h"

#include "platform/layers/LayerTransaction.h"

#include <algorithm>

namespace {

quint64 gGeneration = 0;

QMatrix4x4 rotated(const QMatrix4x4& matrix, const QString& axis, double radians)
{
    QMatrix4x4 rotation;
    const float degrees = float(radians * 180.0 / M_PI);
    if (axis == QLatin1String("x"))
        rotation.rotate(degrees, 1, 0, 0);
    else if (axis == QLatin1String("y"))
        rotation.rotate(degrees, 0, 1, 0);
    else
        rotation.rotate(degrees, 0, 0, 1);
    return matrix * rotation;
}

void applyAnimatedValue(LayerValues& values, const QString& keyPath, const QVariant& value)
{
    if (keyPath == QLatin1String("position")) {
        values.position = value.toPointF();
    } else if (keyPath == QLatin1String("opacity")) {
        values.opacity = value.toDouble();
    } else if (keyPath == QLatin1String("zPosition")) {
        values.zPosition = value.toDouble();
    } else if (keyPath.startsWith(QLatin1String("transform.rotation."))) {
        values.transform = rotated(values.transform, keyPath.right(1), value.toDouble());
    } else if (keyPath.startsWith(QLatin1String("sublayerTransform.rotation."))) {
        values.sublayerTransform = rotated(values.sublayerTransform, keyPath.right(1), value.toDouble());
    }
}

} // namespace

Layer::LayerPtr Layer::create(const QString& name)
{
    return LayerPtr(new Layer(name));
}

Layer::Layer(const QString& name)
    : m_name(name)
{
}

Layer::~Layer()
{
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
    m_latestAnimationEnd = std::max(m_latestAnimationEnd, layer->m_latestAnimationEnd);
}

void Layer::detach(Layer* layer)
{
    layer->m_superlayer = nullptr;
    if (layer->m_subtreeAnimations > 0)
        adjustAnimationCount(-layer->m_subtreeAnimations);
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
    m_sublayers.insert(m_sublayers.begin() + std::min(index, m_sublayers.size()), keep);
    if (keep->m_needsLayout || keep->m_descendantNeedsLayout)
        keep->setNeedsLayout();
    setNeedsLayout();
}

void Layer::removeFromSuperlayer()
{
    Layer* super = m_superlayer;
    if (!super)
        return;
    const LayerPtr keep = shared_from_this();
    super->detach(this);
    auto& list = super->m_sublayers;
    list.erase(std::remove(list.begin(), list.end(), keep), list.end());
    super->setNeedsLayout();
}

void Layer::setSublayers(std::vector<LayerPtr> layers)
{
    for (const LayerPtr& layer : m_sublayers)
        detach(layer.get());
    m_sublayers.clear();
    for (const LayerPtr& layer : layers) {
        if (!layer || layer.get() == this)
            continue;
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
    const QPointF from = presentationValues(AnimationClock::now()).position;
    m_model.position = position;
    animateImplicitly(QStringLiteral("position"), from, position);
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
        const QPointF anchor = m_model.anchorInBounds() - m_model.bounds.topLeft();
        return QRectF(m_model.position - anchor, m_model.bounds.size());
    }
    return m_model.toSuperlayer().toTransform().mapRect(m_model.bounds);
}

void Layer::setFrame(const QRectF& frame)
{
    if (m_model.transform.isIdentity()) {
        setBounds(QRectF(m_model.bounds.topLeft(), frame.size()));
        const QPointF anchor(m_model.anchorPoint.x() * frame.width(), m_model.anchorPoint.y() * frame.height());
        setPosition(frame.topLeft() + anchor);
        return;
    }
    setPosition(m_model.position + (frame.topLeft() - this->frame().topLeft()));
}

void Layer::setOpacity(double opacity)
{
    if (opacity == m_model.opacity)
        return;
    const double from = presentationValues(AnimationClock::now()).opacity;
    m_model.opacity = opacity;
    animateImplicitly(QStringLiteral("opacity"), from, opacity);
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
    if (m_superlayer)
        m_superlayer->setNeedsLayout();
}

void Layer::setNeedsLayout()
{
    m_needsLayout = true;
    for (Layer* layer = m_superlayer; layer && !layer->m_descendantNeedsLayout; layer = layer->m_superlayer)
        layer->m_descendantNeedsLayout = true;
    changed();
}

void Layer::layoutIfNeeded()
{
    if (!m_needsLayout && !m_descendantNeedsLayout)
        return;
    LayerTransaction::Scope noActions(true);
    if (m_needsLayout) {
        m_needsLayout = false;
        if (m_layoutManager)
            m_layoutManager->layoutSublayersOfLayer(*this);
    }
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

// --- Animations ---

bool Layer::addAnimation(KeyframeAnimation animation, const QString& key)
{
    if (!KeyframeAnimation::isAnimatableKeyPath(animation.keyPath)) {
        qWarning("Layer %s: key path %s cannot animate", qPrintable(m_name), qPrintable(animation.keyPath));
        return false;
    }
    static quint64 unnamed = 0;
    const QString animationKey = key.isEmpty() ? QStringLiteral("animation-%1").arg(++unnamed) : key;
    removeAnimationForKey(animationKey);
    if (animation.beginTime == 0.0)
        animation.beginTime = AnimationClock::now();
    const double end = animation.endTime();
    m_animations.emplace_back(animationKey, std::move(animation));
    adjustAnimationCount(1);
    for (Layer* layer = this; layer; layer = layer->m_superlayer)
        layer->m_latestAnimationEnd = std::max(layer->m_latestAnimationEnd, end);
    changed();
    return true;
}

void Layer::removeAnimationForKey(const QString& key)
{
    const auto found = std::find_if(m_animations.begin(), m_animations.end(),
                                    [&](const auto& entry) { return entry.first == key; });
    if (found == m_animations.end())
        return;
    m_animations.erase(found);
    adjustAnimationCount(-1);
    changed();
}

void Layer::removeAllAnimations()
{
    if (m_animations.empty())
        return;
    adjustAnimationCount(-int(m_animations.size()));
    m_animations.clear();
    changed();
}

const KeyframeAnimation* Layer::animationForKey(const QString& key) const
{
    for (const auto& [animationKey, animation] : m_animations) {
        if (animationKey == key)
            return &animation;
    }
    return nullptr;
}

QStringList Layer::animationKeys() const
{
    QStringList keys;
    for (const auto& entry : m_animations)
        keys.append(entry.first);
    return keys;
}

void Layer::removeFinishedAnimations(double now)
{
    const auto finished = [now](const auto& entry) {
        return entry.second.removedOnCompletion && entry.second.isFinished(now);
    };
    const auto first = std::remove_if(m_animations.begin(), m_animations.end(), finished);
    const int removed = int(m_animations.end() - first);
    if (removed == 0)
        return;
    m_animations.erase(first, m_animations.end());
    adjustAnimationCount(-removed);
    changed();
}

void Layer::adjustAnimationCount(int delta)
{
    for (Layer* layer = this; layer; layer = layer->m_superlayer)
        layer->m_subtreeAnimations += delta;
}

void Layer::animateImplicitly(const QString& keyPath, const QVariant& from, const QVariant& to)
{
    if (LayerTransaction::disableActions() || !m_superlayer)
        return;
    KeyframeAnimation animation;
    animation.keyPath = keyPath;
    animation.values = {from, to};
    animation.duration = LayerTransaction::animationDuration();
    animation.timingFunctions = {TimingFunction(TimingFunction::Name::Default)};
    addAnimation(std::move(animation), keyPath);
}

// --- Presentation ---

LayerValues Layer::presentationValues(double now) const
{
    LayerValues values = m_model;
    if (m_animations.empty())
        return values;
    // Rotations turn the model matrix; one value per key path, the latest animation winning.
    QHash<QString, QVariant> latest;
    QStringList order;
    for (const auto& [key, animation] : m_animations) {
        if (animation.removedOnCompletion && animation.isFinished(now))
            continue;
        const std::optional<QVariant> value = animation.valueAt(now);
        if (!value)
            continue;
        if (!latest.contains(animation.keyPath))
            order.append(animation.keyPath);
        latest.insert(animation.keyPath, *value);
    }
    for (const QString& keyPath : order)
        applyAnimatedValue(values, keyPath, latest.value(keyPath));
    return values;
}

LayerValues Layer::values(LayerTree tree, double now) const
{
    return tree == LayerTree::Model ? m_model : presentationValues(now);
}
