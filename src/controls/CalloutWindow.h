#pragma once

// A borderless callout with an arrow that points at a spot: the floating piece behind the
// tooltips. It lives as an overlay inside the window that holds the spot (its host), never as a
// window of its own, so it works the same on X11 and Wayland. It ignores the mouse.
//
// Placement codes say where the callout sits relative to the spot, and so which edge carries the
// arrow; the alignment says where the spot lies along that edge. When the host is too small the
// body slides to stay inside it while the arrow keeps pointing at the spot.
//
// Ownership: the callout owns its content view. While it has a host it is the host's child; when
// the host closes it leaves the host, hidden, so that it outlives every browser window.
// Main thread only.

#include <QPointer>
#include <QWidget>

class OverlayHost;

enum CalloutPlacement : int {
    kCalloutRight = 0,        // right of the spot, spot at the middle of its left edge
    kCalloutRightTop = 1,     // right of the spot, spot near the top of its left edge
    kCalloutRightBottom = 2,  // right of the spot, spot near the bottom of its left edge
    kCalloutLeft = 3,
    kCalloutLeftTop = 4,
    kCalloutLeftBottom = 5,
    kCalloutAbove = 6,        // above the spot, spot at the middle of its bottom edge
    kCalloutAboveLeft = 7,    // above the spot, spot near the left end of its bottom edge
    kCalloutAboveRight = 8,
    kCalloutBelowLeft = 9,    // below the spot, spot near the left end of its top edge
    kCalloutBelowRight = 10,
    kCalloutBelow = 11,       // below the spot, spot at the middle of its top edge
};

class CalloutWindow : public QWidget {
    Q_OBJECT
public:
    // content becomes the callout's child. A placement code outside the table counts as kCalloutBelow.
    CalloutWindow(QWidget* content, QPoint attachedPoint, int placement, qreal distance);
    ~CalloutWindow() override;

    void setBorderWidth(qreal width);
    void setArrowHeight(qreal height);
    // The spot in screen coordinates; the host is the window under it unless one was given.
    void setAttachedPoint(QPoint screenPoint);
    void setHostWindow(QWidget* host);
    QWidget* hostWindow() const;
    void orderFront();
    void orderOut();

    QWidget* contentView() const { return content; }
    int placement() const { return placementCode; }
    // The spot in the host's coordinates (where the arrow's tip lies).
    QPoint arrowTip() const { return tip; }
    // The body (without the arrow) in the callout's own coordinates.
    QRect bodyRect() const { return body; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void layOut();
    QPainterPath outline() const;

    QPointer<QWidget> content;
    OverlayHost* overlayHost;
    QPoint screenPoint;
    QPoint tip;
    QRect body;
    int placementCode;
    qreal distanceToSpot;
    qreal borderWidth = 1.0;
    qreal arrowHeight = 10.0;
};
