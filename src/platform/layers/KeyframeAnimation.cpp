/*
 * Turns a clock time into an animated value: the time becomes a fraction of the duration, the
 * fraction picks two neighbouring values, and the segment's timing curve bends the progress
 * between them. The curve is solved numerically, because a Bezier gives both elapsed time and
 * progress as functions of a third parameter. Evaluation changes nothing in the animation, so
 * times may be asked for in any order.
 */
#include "platform/layers/KeyframeAnimation.h"

#include <QSet>

#include <algorithm>
#include <cmath>

namespace {

double bezier(double a, double b, double t)
{
    // One coordinate of the cubic with end points 0 and 1 and control values a and b.
    const double u = 1.0 - t;
    return 3.0 * u * u * t * a + 3.0 * u * t * t * b + t * t * t;
}

// The derivative of bezier with respect to t, by which the Newton steps divide.
double bezierSlope(double a, double b, double t)
{
    const double u = 1.0 - t;
    return 3.0 * u * u * a + 6.0 * u * t * (b - a) + 3.0 * t * t * (1.0 - b);
}

QVariant interpolate(const QVariant& from, const QVariant& to, double progress)
{
    // One point is enough to have both ends read as points. Progress is not clamped, so a timing
    // curve that overshoots carries the value past its end.
    if (from.typeId() == QMetaType::QPointF || to.typeId() == QMetaType::QPointF) {
        const QPointF a = from.toPointF();
        const QPointF b = to.toPointF();
        return QVariant(a + (b - a) * progress);
    }
    const double a = from.toDouble();
    const double b = to.toDouble();
    return QVariant(a + (b - a) * progress);
}

} // namespace

TimingFunction::TimingFunction(Name name)
{
    switch (name) {
    case Name::Linear:
        break;
    case Name::EaseIn:
        *this = TimingFunction(0.42, 0.0, 1.0, 1.0);
        break;
    case Name::EaseOut:
        *this = TimingFunction(0.0, 0.0, 0.58, 1.0);
        break;
    case Name::EaseInEaseOut:
        *this = TimingFunction(0.42, 0.0, 0.58, 1.0);
        break;
    case Name::Default:
        *this = TimingFunction(0.25, 0.1, 0.25, 1.0);
        break;
    }
}

TimingFunction::TimingFunction(double x1, double y1, double x2, double y2)
    : m_x1(x1), m_y1(y1), m_x2(x2), m_y2(y2)
{
}

double TimingFunction::valueAt(double t) const
{
    t = std::clamp(t, 0.0, 1.0);
    // With both control points on the diagonal, x equals y all along the curve, so there is
    // nothing to solve.
    if (m_x1 == m_y1 && m_x2 == m_y2)
        return t; // the straight line
    // Find the curve parameter whose x is t: Newton steps, then bisection if they stall.
    double s = t;
    for (int i = 0; i < 8; ++i) {
        const double error = bezier(m_x1, m_x2, s) - t;
        if (std::abs(error) < 1e-7)
            return bezier(m_y1, m_y2, s);
        const double slope = bezierSlope(m_x1, m_x2, s);
        // Dividing by a nearly flat slope would throw the next guess far off.
        if (std::abs(slope) < 1e-6)
            break;
        s = std::clamp(s - error / slope, 0.0, 1.0);
    }
    // Halving the range relies on x growing with s, which holds while both x control values lie in
    // 0..1.
    double low = 0.0, high = 1.0;
    s = t;
    for (int i = 0; i < 60; ++i) {
        const double x = bezier(m_x1, m_x2, s);
        if (std::abs(x - t) < 1e-9)
            break;
        (x < t ? low : high) = s;
        s = (low + high) * 0.5;
    }
    return bezier(m_y1, m_y2, s);
}

std::optional<QVariant> KeyframeAnimation::valueAt(double now) const
{
    if (values.isEmpty() || now < beginTime)
        return std::nullopt;
    // The end instant itself already counts as over.
    if (now >= endTime()) {
        if (fillMode != FillMode::Forwards)
            return std::nullopt;
        return values.last();
    }
    const double fraction = duration > 0.0 ? (now - beginTime) / duration : 1.0;
    const qsizetype count = values.size();
    if (calculationMode == CalculationMode::Discrete) {
        // Each of the values holds for an equal share of the duration.
        const qsizetype index = std::min<qsizetype>(count - 1, qsizetype(fraction * double(count)));
        return values.at(index);
    }
    if (count == 1)
        return values.first();
    const qsizetype segments = count - 1;
    // With three values and a fraction of 0.75, scaled is 1.5: segment 1, halfway from the second
    // value to the third.
    const double scaled = fraction * double(segments);
    const qsizetype segment = std::min<qsizetype>(segments - 1, qsizetype(scaled));
    double progress = scaled - double(segment);
    if (!timingFunctions.empty()) {
        // When there are fewer functions than segments, the last one also paces the remaining
        // segments.
        const size_t index = timingFunctions.size() == 1 ? 0 : std::min(size_t(segment), timingFunctions.size() - 1);
        progress = timingFunctions[index].valueAt(progress);
    }
    return interpolate(values.at(segment), values.at(segment + 1), progress);
}

bool KeyframeAnimation::isAnimatableKeyPath(const QString& keyPath)
{
    // Whole strings are matched, so a rotation path without its axis is not accepted.
    static const QSet<QString> paths{
        QStringLiteral("position"),
        QStringLiteral("opacity"),
        QStringLiteral("zPosition"),
        QStringLiteral("transform.rotation.x"),
        QStringLiteral("transform.rotation.y"),
        QStringLiteral("transform.rotation.z"),
        QStringLiteral("transform.scale"),
        QStringLiteral("sublayerTransform.rotation.x"),
        QStringLiteral("sublayerTransform.rotation.y"),
        QStringLiteral("sublayerTransform.rotation.z"),
    };
    return paths.contains(keyPath);
}
