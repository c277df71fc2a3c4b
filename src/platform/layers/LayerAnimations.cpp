// Animations of a layer and the presentation values computed from them.

#include "platform/layers/Layer.h"

#include "platform/layers/LayerTransaction.h"

#include <algorithm>

namespace {

// The rotation is multiplied on the right, so a point is turned first and then goes through the
// matrix that was already there: the layer turns within its own axes. Angles arrive in radians and
// QMatrix4x4::rotate takes degrees, so pi/2 becomes 90. An axis other than "x" or "y" turns about
// z.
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

// Position, opacity and zPosition replace the model's value, while scale and rotation multiply
// onto the matrix already in values. Applying the same rotation path twice would therefore add the
// angles up, and the order of calls matters for the transform paths.
void applyAnimatedValue(LayerValues& values, const QString& keyPath, const QVariant& value)
{
    if (keyPath == QLatin1String("position")) {
        values.position = value.toPointF();
    } else if (keyPath == QLatin1String("opacity")) {
        values.opacity = value.toDouble();
    } else if (keyPath == QLatin1String("zPosition")) {
        values.zPosition = value.toDouble();
    } else if (keyPath == QLatin1String("transform.scale")) {
        const float factor = float(value.toDouble());
        values.transform.scale(factor, factor);
    } else if (keyPath.startsWith(QLatin1String("transform.rotation."))) {
        values.transform = rotated(values.transform, keyPath.right(1), value.toDouble());
    } else if (keyPath.startsWith(QLatin1String("sublayerTransform.rotation."))) {
        values.sublayerTransform = rotated(values.sublayerTransform, keyPath.right(1), value.toDouble());
    }
}

} // namespace

// --- Animations ---

bool Layer::addAnimation(KeyframeAnimation animation, const QString& key)
{
    if (!KeyframeAnimation::isAnimatableKeyPath(animation.keyPath)) {
        qWarning("Layer %s: key path %s cannot animate", qPrintable(m_name), qPrintable(animation.keyPath));
        return false;
    }
    static quint64 unnamed = 0;
    // The counter is shared by all layers and gives "animation-1", "animation-2" and so on, so
    // animations added without a key don't replace one another.
    const QString animationKey = key.isEmpty() ? QStringLiteral("animation-%1").arg(++unnamed) : key;
    // Removing first keeps a key unique in m_animations and puts the new entry at the end, where
    // presentationValues lets it win over earlier ones on the same key path.
    removeAnimationForKey(animationKey);
    // A begin time of exactly 0 stands for "start now".
    if (animation.beginTime == 0.0)
        animation.beginTime = AnimationClock::now();
    m_animations.emplace_back(animationKey, std::move(animation));
    adjustAnimationCount(1);
    animationEndsChanged();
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
    animationEndsChanged();
    changed();
}

void Layer::removeAllAnimations()
{
    if (m_animations.empty())
        return;
    // Has to run before clear(), which would leave a size of 0 and the ancestors' counts too high.
    adjustAnimationCount(-int(m_animations.size()));
    m_animations.clear();
    animationEndsChanged();
    changed();
}

// The pointer leads into m_animations, so don't hold it across a call that adds or removes
// animations.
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
    // remove_if keeps the remaining entries in order, so the later animation still wins. With two
    // of five finished, first stands at index 3 and removed is 2.
    const auto first = std::remove_if(m_animations.begin(), m_animations.end(), finished);
    const int removed = int(m_animations.end() - first);
    if (removed == 0)
        return;
    m_animations.erase(first, m_animations.end());
    adjustAnimationCount(-removed);
    animationEndsChanged();
    changed();
}

// The layer and every ancestor carry the count, so whoever changes m_animations must pass the
// matching delta.
void Layer::adjustAnimationCount(int delta)
{
    for (Layer* layer = this; layer; layer = layer->m_superlayer)
        layer->m_subtreeAnimations += delta;
}

void Layer::animationEndsChanged()
{
    // A stale layer's ancestors are stale already: every change marks the whole way up.
    for (Layer* layer = this; layer && !layer->m_latestAnimationEndStale; layer = layer->m_superlayer)
        layer->m_latestAnimationEndStale = true;
}

// Gives 0.0 when nothing in the subtree is animated. With own animations ending at 3.0 and a
// sublayer's at 5.0 it gives 5.0.
double Layer::latestAnimationEnd() const
{
    if (!m_latestAnimationEndStale)
        return m_latestAnimationEnd;
    double latest = 0.0;
    for (const auto& entry : m_animations)
        latest = std::max(latest, entry.second.endTime());
    // Only sublayers marked stale work anything out again; the others answer what they kept.
    for (const LayerPtr& layer : m_sublayers)
        latest = std::max(latest, layer->latestAnimationEnd());
    m_latestAnimationEnd = latest;
    // Cleared only after the sublayers have answered and so are fresh themselves;
    // animationEndsChanged relies on this when it stops at the first stale layer.
    m_latestAnimationEndStale = false;
    return latest;
}

bool Layer::animatesImplicitly() const
{
    return !LayerTransaction::disableActions() && m_superlayer;
}

// The key path doubles as the key, so a second change of a property replaces its running
// animation.
void Layer::animateImplicitly(const QString& keyPath, const QVariant& from, const QVariant& to)
{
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
        // Skipped here as well, so the result doesn't depend on whether removeFinishedAnimations
        // has run yet.
        if (animation.removedOnCompletion && animation.isFinished(now))
            continue;
        const std::optional<QVariant> value = animation.valueAt(now);
        if (!value)
            continue;
        // QHash iterates in no fixed order and turns about different axes don't commute, so the
        // first appearance of each path fixes the order. Entries x = 0.1, y = 0.2, x = 0.3 apply x
        // once with 0.3, then y.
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
