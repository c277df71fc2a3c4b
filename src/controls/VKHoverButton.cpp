/*
 * Keeps a hover flag and a tracking tag for a push button and paints from the flag. Showing or
 * resizing the button runs resetCursorRects, which sets the cursor, clears the flag and hands the
 * visible area to resetTrackingRect. That takes a new tag and sets the flag at once if the pointer
 * is already inside. Enter events set the flag only while the tag is non-zero, and hiding zeroes
 * the tag.
 */
#include "controls/VKHoverButton.h"

#include <QCursor>
#include <QEnterEvent>
#include <QStyleOptionButton>
#include <QStylePainter>

namespace {

int nextTrackingTag()
{
    // One count shared by all buttons; it starts at 1 because 0 means not tracked.
    static int last = 0;
    return ++last;
}

} // namespace

VKHoverButton::VKHoverButton(QWidget* parent) : QAbstractButton(parent) {}

void VKHoverButton::removeTrackingRect()
{
    trackingTag = 0;
}

void VKHoverButton::resetTrackingRect(const QRect& rect)
{
    removeTrackingRect();
    if (!isVisible() || rect.height() <= 0)
        return;
    trackingTag = nextTrackingTag();
    const bool inside = rect.contains(mapFromGlobal(QCursor::pos()));
    if (inside && isEnabled() && !showHoveredFlag) {
        setShowHovered(true);
        update();
    }
}

void VKHoverButton::resetCursorRects()
{
    const QRect visible = visibleRegion().boundingRect();
    if (visible.height() > 0)
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
    // Cleared first, because resetTrackingRect sets the flag and repaints only when it finds it
    // off.
    setShowHovered(false);
    resetTrackingRect(visible);
}

void VKHoverButton::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    QStyleOptionButton option;
    option.initFrom(this);
    option.text = text();
    option.icon = icon();
    option.iconSize = iconSize();
    // initFrom knows nothing of pressed or checked, so both states are added by hand.
    if (isDown())
        option.state |= QStyle::State_Sunken;
    if (isChecked())
        option.state |= QStyle::State_On;
    if (showHoveredFlag)
        option.state |= QStyle::State_MouseOver;
    painter.drawControl(QStyle::CE_PushButton, option);
}

void VKHoverButton::enterEvent(QEnterEvent* event)
{
    if (trackingTag != 0 && isEnabled()) {
        setShowHovered(true);
        update();
    }
    QAbstractButton::enterEvent(event);
}

void VKHoverButton::leaveEvent(QEvent* event)
{
    setShowHovered(false);
    if (isEnabled())
        update();
    QAbstractButton::leaveEvent(event);
}

void VKHoverButton::showEvent(QShowEvent* event)
{
    QAbstractButton::showEvent(event);
    resetCursorRects();
}

void VKHoverButton::hideEvent(QHideEvent* event)
{
    // The flag stays as it is; resetCursorRects clears it at the next show.
    removeTrackingRect();
    QAbstractButton::hideEvent(event);
}

void VKHoverButton::resizeEvent(QResizeEvent* event)
{
    QAbstractButton::resizeEvent(event);
    if (isVisible())
        resetCursorRects();
}

#include "moc_VKHoverButton.cpp"
