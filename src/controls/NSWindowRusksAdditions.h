#pragma once

// Placing a floating piece (an overlay, a dialog) centred over a view of another window.
// Everything is in edges of the view: "from the bottom" and "from the top" are measured on the
// view's bounds. The piece is moved in its parent's coordinates, or on the screen when it is a
// window of its own.

class QPoint;
class QRect;
class QSize;
class QWidget;

// The top-left corner that puts a piece of pieceSize centred across viewRect, with its bottom edge
// pixelsFromBottom above the view's bottom edge.
QPoint centreOverViewFromBottom(const QRect& viewRect, const QSize& pieceSize, int pixelsFromBottom);
// Centred both ways.
QPoint centreOverView(const QRect& viewRect, const QSize& pieceSize);
// Centred across, with the bottom edge the fraction of the view's height below its top edge
// (0: on the top edge, 1: on the bottom edge).
QPoint centreOverViewPercentFromTop(const QRect& viewRect, const QSize& pieceSize, double fraction);

// The same, moving window: its bottom edge 50 above the view's bottom edge, or the given
// pixels above it, centred both ways, or the fraction of the view's height below its top.
void centreWindowNewBottomOfView(QWidget& window, const QWidget& view);
void centreWindowOverView(QWidget& window, const QWidget& view, int thisManyPixelsFromBottom);
void centreWindowOverView(QWidget& window, const QWidget& view);
void centreWindowOverViewPercentFromTop(QWidget& window, const QWidget& view, double percentFromTop);
// Moves window the least it takes to lie inside the view's bounds (its top-left edges first when
// it is the larger).
void keepWindowInsideView(QWidget& window, const QWidget& view);
