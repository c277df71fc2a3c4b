#pragma once

// A button that knows whether the pointer is over it (showHovered), redraws when that changes and
// shows the pointing-hand cursor over its visible part. The base of every button that changes
// its look under the pointer. Hover follows enter and leave events; it is tracked only while the
// button is shown with a visible height. QWHoverButton adds the object the button stands for.
// Main thread only.

#include <QAbstractButton>
#include <QVariant>

class VKHoverButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit VKHoverButton(QWidget* parent = nullptr);

    bool showHovered() const { return showHoveredFlag; }
    // Only stores the flag; subclasses that must redraw on every change say so.
    virtual void setShowHovered(bool hovered) { showHoveredFlag = hovered; }
    // Non-zero while the pointer is tracked over the button.
    int trackingRectTag() const { return trackingTag; }

    // Tracks the pointer over rect (button coordinates), or stops tracking when the button is not
    // shown or rect has no height. A pointer already inside an enabled button counts as hovering.
    void resetTrackingRect(const QRect& rect);
    // The hand cursor over the visible part, the flag cleared, tracking over the visible part.
    void resetCursorRects();

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void removeTrackingRect();

    bool showHoveredFlag = false;
    int trackingTag = 0;
};

class QWHoverButton : public VKHoverButton {
    Q_OBJECT
public:
    using VKHoverButton::VKHoverButton;

    QVariant referenceObject() const { return referenceObjectValue; }
    void setReferenceObject(const QVariant& object) { referenceObjectValue = object; }

private:
    QVariant referenceObjectValue;
};
