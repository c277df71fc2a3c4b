// Motion of the wheel: spins, cruises and stops as keyframe animations that stay installed, and
// the central position read back from the presentation tree. The scroller marker moves in step
// with the wheel, so its drawn place encodes the position the wheel shows.

#include "wheel/ZBCAController.h"

#include "platform/layers/LayerTransaction.h"

#include <cmath>

namespace {

const QString kRotationKeyPath = QStringLiteral("sublayerTransform.rotation.y");

// The animation stays installed after its end and holds its last value, which is what
// centralDocPositionNOW then goes on reading from the marker. One timing function is needed per
// gap between values, so 11 values get 10.
KeyframeAnimation heldAnimation(const QString& keyPath, QList<QVariant> values, double duration)
{
    KeyframeAnimation animation;
    animation.keyPath = keyPath;
    animation.values = std::move(values);
    animation.duration = duration;
    animation.removedOnCompletion = false;
    animation.fillMode = KeyframeAnimation::FillMode::Forwards;
    const qsizetype segments = std::max<qsizetype>(0, animation.values.size() - 1);
    animation.timingFunctions.assign(size_t(segments), TimingFunction());
    return animation;
}

} // namespace

double ZBCAController::markerX(double position) const
{
    return markerX(position, m_containerLayer->bounds());
}

// With 101 results in a container 1000 wide, the inset is 30, the track 940, and position 50 lands
// at 500. In a container narrower than 60 the inset is half the width, so every position falls in
// the middle. One result or none puts the marker at the left end, which also avoids dividing by 0.
double ZBCAController::markerX(double position, const QRectF& container) const
{
    const double inset = std::min(kTargetMarkerWidth / 2.0, container.width() / 2.0);
    if (m_totalResultCount <= 1)
        return container.left() + inset;
    return container.left() + inset + (container.width() - 2.0 * inset) * position / (m_totalResultCount - 1);
}

// The inverse of markerX, so the two must change together: 500 gives 50 again. It does not clamp:
// x 10 gives about -2.1.
double ZBCAController::positionAtMarkerX(double x, const QRectF& container) const
{
    const double inset = std::min(kTargetMarkerWidth / 2.0, container.width() / 2.0);
    const double track = container.width() - 2.0 * inset;
    if (m_totalResultCount <= 1 || track <= 0)
        return 0.0;
    return (x - container.left() - inset) * (m_totalResultCount - 1) / track;
}

double ZBCAController::centralDocPositionNOW() const
{
    if (m_totalResultCount <= 1)
        return 0.0;
    const double now = AnimationClock::now();
    // Marker and container are read at one time, so both belong to the same moment. The place is
    // decoded with the present m_totalResultCount: the same x that means 50 of 101 results means
    // 100 of 201.
    const double x = m_scrollPositionLayer->presentationValues(now).position.x();
    return constrainCentralDoc(positionAtMarkerX(x, m_containerLayer->presentationValues(now).bounds));
}

double ZBCAController::constrainCentralDoc(double position) const
{
    if (m_totalResultCount <= 0)
        return 0.0;
    return std::max(0.0, std::min(position, double(m_totalResultCount - 1)));
}

void ZBCAController::updateCentralDoc(double position, bool fast)
{
    animateToTargetPosition(constrainCentralDoc(position), fast);
}

void ZBCAController::moveCentralDoc(double delta, bool fast)
{
    // Adds to the place drawn now, not to the target: from 12 on the way to 20, a delta of 5 aims
    // at 17.
    updateCentralDoc(centralDocPositionNOW() + delta, fast);
}

std::optional<KeyframeAnimation> ZBCAController::wheelAnimation(double target, QList<double>& positions, bool fast) const
{
    const double start = centralDocPositionNOW();
    const double delta = target - start;
    if (std::abs(delta) < 0.001)
        return std::nullopt;
    // The fourth root keeps long spins short: 1 result takes 1 second, 16 take 2 and 10000 take
    // 10.
    double duration = std::sqrt(std::sqrt(std::abs(delta)));
    if (fast)
        duration *= 0.1;
    if (duration == 0.0)
        duration = 0.1;
    const double slotTotal = slotCount();
    // One step for each twentieth of a turn, within 10 to 1000: with 90 slots, 180 results are two
    // turns and get 40 steps.
    const int steps = std::clamp(int(std::abs(delta / slotTotal / 0.05)), 10, 1000);
    QList<QVariant> angles;
    positions.clear();
    for (int k = 0; k <= steps; ++k) {
        // A sine ease-out: fastest at the start, arriving with no speed.
        const double p = start + delta * std::sin(k * (duration / steps) * M_PI / (2.0 * duration));
        positions.append(p);
        // Angles are not brought back within one turn, so a spin over several turns really goes
        // round. The positions go out as well, for the marker to run through the same keyframes.
        angles.append(-2.0 * M_PI * p / slotTotal);
    }
    return heldAnimation(kRotationKeyPath, angles, duration);
}

KeyframeAnimation ZBCAController::scrollPositionAnimation(const QList<double>& positions, double duration) const
{
    const double y = m_scrollPositionLayer->position().y();
    QList<QVariant> points;
    for (double p : positions)
        points.append(QPointF(markerX(p), y));
    return heldAnimation(QStringLiteral("position"), points, duration);
}

void ZBCAController::animateToTargetPosition(double position, bool fast)
{
    QList<double> positions;
    // Worked out before the old animations are removed, because the start is read from the drawn
    // marker, which would fall back to its model position without them.
    const std::optional<KeyframeAnimation> spin = wheelAnimation(position, positions, fast);
    if (!spin)
        return;
    const KeyframeAnimation scroll = scrollPositionAnimation(positions, spin->duration);
    // Also while the view is hidden and paints nothing: paging and auto-select follow the motion.
    wakeSlotUpdates();
    LayerTransaction::Scope noActions(true);
    setRealLayerRotationAndScrollPositionToMatchPresentation();
    m_bodyLayer->removeAllAnimations();
    m_bodyLayer->addAnimation(*spin, QStringLiteral("spinAnimation"));
    m_scrollPositionLayer->removeAllAnimations();
    m_scrollPositionLayer->addAnimation(scroll, QStringLiteral("scrollPosition"));
    updateTargetScrollerPosition(position);
}

std::optional<KeyframeAnimation> ZBCAController::cruiseAnimation(QList<double>& positions, double rate, double duration) const
{
    if (duration <= 0)
        duration = 0.1;
    const double start = centralDocPositionNOW();
    const double target = constrainCentralDoc(start + numRows() * rate * duration);
    const double delta = target - start;
    // A rate of 0, or a wheel already at the end it would turn to, stops here, so the division by
    // rate below is never by 0. Delta has the sign of rate, so the time is positive; if the end is
    // 12 results away, a rate of 5 takes 2.4 seconds.
    if (std::abs(delta) < 0.001)
        return std::nullopt;
    const double slotTotal = slotCount();
    const int steps = std::max(15, int(std::abs(delta / slotTotal / 0.05)));
    QList<QVariant> angles;
    positions.clear();
    for (int k = 0; k <= steps; ++k) {
        const double p = start + delta * k / steps;
        positions.append(p);
        angles.append(-2.0 * M_PI * p / slotTotal);
    }
    // Constant speed of |rate| results per second.
    return heldAnimation(kRotationKeyPath, angles, delta / rate);
}

void ZBCAController::cruise(double rate, double duration)
{
    QList<double> positions;
    const std::optional<KeyframeAnimation> turn = cruiseAnimation(positions, rate, duration);
    if (!turn)
        return;
    wakeSlotUpdates();
    // Before the transaction, so the target marker glides there on its own.
    updateTargetScrollerPosition(positions.last());
    LayerTransaction::Scope noActions(true);
    const KeyframeAnimation scroll = scrollPositionAnimation(positions, turn->duration);
    m_bodyLayer->removeAllAnimations();
    m_bodyLayer->addAnimation(*turn, QStringLiteral("spinAnimation"));
    m_scrollPositionLayer->removeAllAnimations();
    m_scrollPositionLayer->addAnimation(scroll, QStringLiteral("scrollPosition"));
}

// Two equal values with no duration: once held, they pin the wheel at one angle. Position 45 of 90
// slots gives -pi, half a turn.
KeyframeAnimation ZBCAController::instantWheelAnimation(double position) const
{
    const double angle = -2.0 * M_PI * position / slotCount();
    KeyframeAnimation animation = heldAnimation(kRotationKeyPath, {angle, angle}, 0.0);
    animation.calculationMode = KeyframeAnimation::CalculationMode::Discrete;
    return animation;
}

KeyframeAnimation ZBCAController::instantScrollPositionAnimation(double position) const
{
    const QPointF point(markerX(position), m_scrollPositionLayer->position().y());
    KeyframeAnimation animation = heldAnimation(QStringLiteral("position"), {point, point}, 0.0);
    animation.calculationMode = KeyframeAnimation::CalculationMode::Discrete;
    return animation;
}

void ZBCAController::stopAnimationsDeadInTracks()
{
    wakeSlotUpdates();
    LayerTransaction::Scope noActions(true);
    // Read while the marker still has its animation, then given to the wheel and both markers, so
    // currentTargetDoc agrees with the drawn place.
    const double position = centralDocPositionNOW();
    const KeyframeAnimation wheel = instantWheelAnimation(position);
    const KeyframeAnimation scroll = instantScrollPositionAnimation(position);
    m_bodyLayer->removeAllAnimations();
    m_bodyLayer->addAnimation(wheel, QStringLiteral("instantWheelAnimationKey"));
    m_scrollPositionLayer->removeAllAnimations();
    m_scrollPositionLayer->addAnimation(scroll, QStringLiteral("instantScrollAnimationKey"));
    updateTargetScrollerPosition(position);
}

void ZBCAController::updateTargetScrollerPosition(double position)
{
    m_targetScrollPositionLayer->setPosition(QPointF(markerX(position), m_targetScrollPositionLayer->position().y()));
}

double ZBCAController::currentTargetDoc() const
{
    if (m_totalResultCount == 0)
        return 0.0;
    // Uses the model position, so it tells the target even while the marker is still gliding
    // there.
    return positionAtMarkerX(m_targetScrollPositionLayer->position().x(), m_containerLayer->bounds());
}

void ZBCAController::updateCentralDocFromMouse(QPointF point)
{
    if (m_totalResultCount == 0) {
        updateCentralDoc(0, false);
        return;
    }
    if (m_containerLayer->bounds().width() <= 0)
        return;
    const double x = toLayerPoint(point, m_containerLayer.get()).x();
    updateCentralDoc(positionAtMarkerX(x, m_containerLayer->bounds()), false);
}

double ZBCAController::spinRateDocsPerSecond() const
{
    // The result is the mean speed since the stored pass, negative when turning back: from 20 to
    // 20.6 in 0.075 seconds is 8 results per second.
    const double elapsed = AnimationClock::now() - m_timeAtLastUpdateImagesCall;
    if (elapsed == 0.0)
        return 0.0;
    return (centralDocPositionNOW() - m_centralDocAtLastUpdateImagesCall) / elapsed;
}

double ZBCAController::spinRateColumsPerSecond() const
{
    return spinRateDocsPerSecond() / numRows();
}

// The held angle was worked out for the old number of rows: position 45 is half a turn with 90
// slots, but three quarters with 60. The marker's place does not depend on rows, so stopping reads
// the position there and sets the angle anew. A spin under way ends here.
void ZBCAController::numRowsChanged()
{
    stopAnimationsDeadInTracks();
}
