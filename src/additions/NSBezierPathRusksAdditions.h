#pragma once

// Rounded rectangles appended to a path as one open subpath: the lozenges of tag buttons, cloud
// items and counts. Coordinates are y-up (y is the bottom edge, y + height the top); the arcs are
// tangent arcs of the given radius, never clamped, so a radius above half the height overlaps.

#include <QPainterPath>
#include <QPointF>
#include <QRectF>

void appendBezierPathWithRect(QPainterPath& path, const QRectF& rect, qreal radius);
// Left end a half circle (radius height / 2).
void appendBezierPathWithRoundedLeftRect(QPainterPath& path, const QRectF& rect);
// Right end a half circle (radius height / 2).
void appendBezierPathWithRoundedRightRect(QPainterPath& path, const QRectF& rect);

// An arc of radius tangent to the line from the current point to p1 and to the line from p1
// towards p2, preceded by a line to its first tangent point; a line to p1 when the three points
// are in a line or the radius is 0.
void appendBezierPathWithArcFromPoint(QPainterPath& path, const QPointF& p1, const QPointF& p2, qreal radius);
