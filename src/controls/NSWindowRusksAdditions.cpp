/*
 * Works out the top-left corner for a piece placed over a view and moves widgets there. The
 * functions that take a QRect are plain arithmetic; those that take widgets first turn the view's
 * bounds into the coordinates that window is moved in. They use the window's size at the time of
 * the call, so it should be sized before it is placed.
 */
#include "controls/NSWindowRusksAdditions.h"

#include <QRect>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace {

int centredLeft(const QRect& viewRect, const QSize& pieceSize)
{
    // Floor rounds halves the same way on both sides of zero: x -10, width 25 and a piece 40 wide
    // give -17.5, so -18.
    return int(std::floor(viewRect.x() + 0.5 * viewRect.width() - 0.5 * pieceSize.width()));
}

// The view's bounds in the coordinates window is placed in.
QRect viewRectFor(const QWidget& window, const QWidget& view)
{
    // Screen coordinates are the common ground, since the view and the window may have different
    // parents.
    const QPoint topLeft = view.mapToGlobal(QPoint(0, 0));
    const QPoint origin = window.isWindow() || !window.parentWidget() ? topLeft
                                                                        : window.parentWidget()->mapFromGlobal(topLeft);
    return QRect(origin, view.size());
}

} // namespace

QPoint centreOverViewFromBottom(const QRect& viewRect, const QSize& pieceSize, int pixelsFromBottom)
{
    // Height is added to y because QRect::bottom() is one less than the true edge. A view of
    // height 600 at y 0 with 50 pixels puts the edge at 550, and a piece 80 high starts at 470.
    const int bottomEdge = viewRect.y() + viewRect.height() - pixelsFromBottom;
    return QPoint(centredLeft(viewRect, pieceSize), bottomEdge - pieceSize.height());
}

QPoint centreOverView(const QRect& viewRect, const QSize& pieceSize)
{
    return QPoint(centredLeft(viewRect, pieceSize),
                  int(std::floor(viewRect.y() + 0.5 * viewRect.height() - 0.5 * pieceSize.height())));
}

QPoint centreOverViewPercentFromTop(const QRect& viewRect, const QSize& pieceSize, double fraction)
{
    // A fraction of 0.25 on a view 400 high at y 0 puts the edge at 100; a piece 30 high starts at
    // 70.
    const double bottomEdge = viewRect.y() + fraction * viewRect.height();
    return QPoint(centredLeft(viewRect, pieceSize), int(std::floor(bottomEdge)) - pieceSize.height());
}

void centreWindowNewBottomOfView(QWidget& window, const QWidget& view)
{
    centreWindowOverView(window, view, 50);
}

void centreWindowOverView(QWidget& window, const QWidget& view, int thisManyPixelsFromBottom)
{
    window.move(centreOverViewFromBottom(viewRectFor(window, view), window.size(), thisManyPixelsFromBottom));
}

void centreWindowOverView(QWidget& window, const QWidget& view)
{
    window.move(centreOverView(viewRectFor(window, view), window.size()));
}

void centreWindowOverViewPercentFromTop(QWidget& window, const QWidget& view, double percentFromTop)
{
    window.move(centreOverViewPercentFromTop(viewRectFor(window, view), window.size(), percentFromTop));
}

void keepWindowInsideView(QWidget& window, const QWidget& view)
{
    const QRect bounds = viewRectFor(window, view);
    const QRect placed = window.geometry();
    // The outer max is applied last, so the left edge wins when the window is too wide. In a view
    // from 0 to 300, a window 100 wide at 250 moves to 200.
    const int x = std::max(bounds.left(), std::min(placed.x(), bounds.x() + bounds.width() - placed.width()));
    const int y = std::max(bounds.top(), std::min(placed.y(), bounds.y() + bounds.height() - placed.height()));
    window.move(x, y);
}
