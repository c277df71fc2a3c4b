/*
 * Checks the rounded-rectangle and arc helpers by geometry instead of by their path elements:
 * points that should lie on the outline, or at a known distance from it, are measured against
 * samples of the path.
 */
#include "additions/NSBezierPathRusksAdditions.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// The smallest distance from point to the path's outline, sampled finely.
qreal distanceToPath(const QPainterPath& path, const QPointF& point)
{
    qreal best = 1e9;
    // For the longest outline here, about 266 units, 4000 steps are roughly 0.07 apart, so a point
    // on the outline measures at most about 0.035, within the 0.05 tolerance used below.
    for (int i = 0; i <= 4000; ++i) {
        const QPointF p = path.pointAtPercent(i / 4000.0);
        best = std::min(best, std::hypot(p.x() - point.x(), p.y() - point.y()));
    }
    return best;
}

} // namespace

TEST(RoundedRects, AllCornersRoundedStaysInsideTheRectangleAndIsOpen)
{
    QPainterPath path;
    const QRectF rect(10, 20, 100, 40);
    appendBezierPathWithRect(path, rect, 8);
    const QRectF bounds = path.boundingRect();
    EXPECT_NEAR(bounds.left(), 10, 1e-6);
    EXPECT_NEAR(bounds.right(), 110, 1e-6);
    EXPECT_NEAR(bounds.top(), 20, 1e-6);
    EXPECT_NEAR(bounds.bottom(), 60, 1e-6);
    // Corners are cut: the corner point itself is r * (sqrt 2 - 1) away from the arc.
    EXPECT_NEAR(distanceToPath(path, {110, 60}), 8 * (std::sqrt(2.0) - 1), 0.05);
    EXPECT_NEAR(distanceToPath(path, {60, 20}), 0, 0.05);
    EXPECT_EQ(path.elementAt(0).type, QPainterPath::MoveToElement);
    // The path begins on the y = 60 edge, one radius in from the left: 10 + 8 = 18.
    EXPECT_NEAR(path.elementAt(0).x, 18, 1e-9);
    EXPECT_NEAR(path.elementAt(0).y, 60, 1e-9);
}

TEST(RoundedRects, HalfRoundEndsHaveRadiusHalfTheHeight)
{
    const QRectF rect(0, 0, 100, 20);
    QPainterPath left;
    // Height 20 gives radius 10, so the left end is centred on (10, 10) and the right one below on
    // (90, 10).
    appendBezierPathWithRoundedLeftRect(left, rect);
    EXPECT_NEAR(distanceToPath(left, {0, 10}), 0, 0.05) << "the half circle reaches the left edge at mid-height";
    EXPECT_NEAR(distanceToPath(left, {10, 10}), 10, 0.05) << "every point of the left end is 10 from its centre";
    EXPECT_NEAR(distanceToPath(left, {100, 0}), 0, 0.05) << "the right corners stay square";

    QPainterPath right;
    appendBezierPathWithRoundedRightRect(right, rect);
    EXPECT_NEAR(distanceToPath(right, {100, 10}), 0, 0.05);
    EXPECT_NEAR(distanceToPath(right, {90, 10}), 10, 0.05);
    EXPECT_NEAR(distanceToPath(right, {0, 20}), 0, 0.05);
    EXPECT_NEAR(right.boundingRect().width(), 100, 1e-6);
}

TEST(RoundedRects, ArcDegeneratesToALineForPointsInALine)
{
    QPainterPath path;
    path.moveTo(0, 0);
    // No circle touches two sides of a straight line, so the path just runs to the corner point.
    appendBezierPathWithArcFromPoint(path, {10, 0}, {20, 0}, 5);
    EXPECT_EQ(path.currentPosition(), QPointF(10, 0));
    // Here the corner is a right angle but the radius is 0. An arc of radius 5 would end at (5,
    // 10) instead of the corner.
    appendBezierPathWithArcFromPoint(path, {10, 10}, {0, 10}, 0);
    EXPECT_EQ(path.currentPosition(), QPointF(10, 10));
}
