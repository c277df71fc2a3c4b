/*
 * Appends rectangles with rounded corners to a QPainterPath. Each corner is a line to the point
 * where the circle touches the first side, then an arc to where it touches the second, and it
 * starts from the path's current position. The shapes therefore begin with a moveTo, and their
 * corners must stay in order around the outline. In them "top" is the edge at y + height.
 */
#include "additions/NSBezierPathRusksAdditions.h"

#include <QLineF>
#include <QtMath>

#include <cmath>

namespace {

// A zero vector gives a null point instead of a division by zero, and the arc function tests for
// that.
QPointF unit(const QPointF& v)
{
    const qreal length = std::hypot(v.x(), v.y());
    return length > 0 ? v / length : QPointF();
}

// The angle of point around centre, as QPainterPath::arcTo counts it (degrees, y taken upwards).
qreal angleOf(const QPointF& point, const QPointF& centre)
{
    return qRadiansToDegrees(std::atan2(-(point.y() - centre.y()), point.x() - centre.x()));
}

} // namespace

void appendBezierPathWithArcFromPoint(QPainterPath& path, const QPointF& p1, const QPointF& p2, qreal radius)
{
    const QPointF p0 = path.currentPosition();
    const QPointF toStart = unit(p0 - p1);
    const QPointF toEnd = unit(p2 - p1);
    const qreal cross = toStart.x() * toEnd.y() - toStart.y() * toEnd.x();
    // With no radius, two points that coincide or all three on one line, there is no corner to
    // round, and the tangent below could be zero. The path then goes straight to p1 and stops
    // there, not at p2.
    if (radius <= 0 || toStart.isNull() || toEnd.isNull() || qFuzzyIsNull(cross)) {
        path.lineTo(p1);
        return;
    }
    // The two tangents meet at p1 with angle theta; the circle touches both at distance
    // radius / tan(theta / 2) from p1, and its centre lies on the bisector.
    const qreal cosTheta = std::clamp(toStart.x() * toEnd.x() + toStart.y() * toEnd.y(), -1.0, 1.0);
    const qreal halfTheta = std::acos(cosTheta) / 2;
    // At a right angle halfTheta is 45 degrees and its tangent 1, so the circle touches both sides
    // exactly radius away from p1, and the centre lies about 1.414 * radius along the bisector.
    const qreal tangentDistance = radius / std::tan(halfTheta);
    const QPointF t1 = p1 + toStart * tangentDistance;
    const QPointF t2 = p1 + toEnd * tangentDistance;
    const QPointF centre = p1 + unit(toStart + toEnd) * (radius / std::sin(halfTheta));
    const qreal startAngle = angleOf(t1, centre);
    qreal sweep = angleOf(t2, centre) - startAngle;
    // Brings the sweep to the short way round: from 170 to -170 degrees the difference is -340,
    // and adding 360 gives the 20 degrees meant.
    while (sweep > 180)
        sweep -= 360;
    while (sweep < -180)
        sweep += 360;
    path.lineTo(t1);
    path.arcTo(QRectF(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius), startAngle, sweep);
}

// The radius is used as given and should be at most half the shorter side. With width 10 and
// radius 6 the top edge would start at x + 6 and run back to x + 4. A radius of 0 gives square
// corners.
void appendBezierPathWithRect(QPainterPath& path, const QRectF& rect, qreal radius)
{
    const qreal x = rect.x();
    const qreal y = rect.y();
    const qreal right = x + rect.width();
    const qreal top = y + rect.height();
    // Starts just past the top left corner, which is rounded last, so the final arc ends on this
    // very point and the outline meets itself.
    path.moveTo(x + radius, top);
    appendBezierPathWithArcFromPoint(path, {right, top}, {right, y}, radius);
    appendBezierPathWithArcFromPoint(path, {right, y}, {x + radius, y}, radius);
    path.lineTo(x + radius, y);
    appendBezierPathWithArcFromPoint(path, {x, y}, {x, top}, radius);
    appendBezierPathWithArcFromPoint(path, {x, top}, {x + radius, top}, radius);
}

void appendBezierPathWithRoundedLeftRect(QPainterPath& path, const QRectF& rect)
{
    // Half the height lets the two left arcs meet in a half circle: at height 20 the first ends at
    // y + 10, where the second begins. The width has to be at least this radius.
    const qreal radius = rect.height() / 2;
    const qreal x = rect.x();
    const qreal y = rect.y();
    const qreal right = x + rect.width();
    const qreal top = y + rect.height();
    path.moveTo(x + radius, top);
    path.lineTo(right, top);
    path.lineTo(right, y);
    path.lineTo(x + radius, y);
    appendBezierPathWithArcFromPoint(path, {x, y}, {x, top}, radius);
    appendBezierPathWithArcFromPoint(path, {x, top}, {x + radius, top}, radius);
}

void appendBezierPathWithRoundedRightRect(QPainterPath& path, const QRectF& rect)
{
    // The mirror case: the half circle is on the right, and the left side is drawn with plain
    // lines back to the starting point.
    const qreal radius = rect.height() / 2;
    const qreal x = rect.x();
    const qreal y = rect.y();
    const qreal right = x + rect.width();
    const qreal top = y + rect.height();
    path.moveTo(x, top);
    appendBezierPathWithArcFromPoint(path, {right, top}, {right, y}, radius);
    appendBezierPathWithArcFromPoint(path, {right, y}, {x + radius, y}, radius);
    path.lineTo(x, y);
    path.lineTo(x, top);
}
