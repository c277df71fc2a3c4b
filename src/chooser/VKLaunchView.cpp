/*
 * Turns Qt's key, pointer, focus and hide events into calls on the launch controller. Moves merely
 * record the pointer's position; a repeating timer, started on entry, reads it and sets the
 * selection, so the highlight can trail the pointer by one interval. Leaving only clears a flag
 * that the next tick acts on, while hiding stops the timer at once.
 */
#include "chooser/VKLaunchView.h"

#include "chooser/VKLaunchController.h"

#include <QKeyEvent>

#include <cmath>

VKLaunchView::VKLaunchView(VKLaunchController* launchController, QWidget* parent)
    : LayerHostWidget(parent)
    , _launchController(launchController)
{
    setFocusPolicy(Qt::StrongFocus);
    // Without tracking, Qt sends moves only while a button is held, and the ticks would keep using
    // the point of entry.
    setMouseTracking(true);
    m_hoverTimer.setInterval(int(std::lround(kHoverInterval * 1000.0)));
    connect(&m_hoverTimer, &QTimer::timeout, this, [this] { mouseMovedTimer(); });
}

VKLaunchView::~VKLaunchView() = default;

void VKLaunchView::mouseMovedTimer()
{
    if (!_mouseInside) {
        m_hoverTimer.stop();
        return;
    }
    // The choice stays put during a launch, though the timer keeps ticking.
    if (_launchController && !_launchController->isLaunching())
        _launchController->setSelectionIndex(_launchController->appIndexAtPoint(m_pointer));
}

void VKLaunchView::keyPressEvent(QKeyEvent* event)
{
    if (!_launchController) {
        LayerHostWidget::keyPressEvent(event);
        return;
    }
    VKLaunchController& controller = *_launchController;
    const int key = event->key();
    switch (key) {
    case Qt::Key_Space:
    case Qt::Key_O:
    case Qt::Key_Escape:
        controller.orderOut();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        controller.openSelectedApplicationAction();
        return;
    case Qt::Key_Left:
        controller.previousAction();
        return;
    case Qt::Key_Tab:
    case Qt::Key_Right:
        controller.nextAction();
        return;
    default:
        break;
    }
    // Keys count from 1, indexes from 0: "3" gives index 2, and "0" gives -1.
    if (key >= Qt::Key_0 && key <= Qt::Key_9) {
        // "0" names no application, so it opens nothing.
        controller.launchWithAppAtIndex(key - Qt::Key_0 - 1);
        return;
    }
    LayerHostWidget::keyPressEvent(event);
}

void VKLaunchView::mousePressEvent(QMouseEvent* event)
{
    // Looks up the click's own position rather than the highlighted column, which may lag by a
    // tick.
    if (_launchController)
        _launchController->launchWithAppAtIndex(_launchController->appIndexAtPoint(event->position()));
}

void VKLaunchView::mouseMoveEvent(QMouseEvent* event)
{
    m_pointer = event->position();
    LayerHostWidget::mouseMoveEvent(event);
}

void VKLaunchView::enterEvent(QEnterEvent* event)
{
    LayerHostWidget::enterEvent(event);
    _mouseInside = true;
    m_pointer = event->position();
    m_hoverTimer.start();
}

void VKLaunchView::leaveEvent(QEvent* event)
{
    LayerHostWidget::leaveEvent(event);
    _mouseInside = false;
}

void VKLaunchView::focusOutEvent(QFocusEvent* event)
{
    LayerHostWidget::focusOutEvent(event);
    if (_launchController && isVisible())
        _launchController->windowDidResignKey();
}

void VKLaunchView::hideEvent(QHideEvent* event)
{
    LayerHostWidget::hideEvent(event);
    _mouseInside = false;
    m_hoverTimer.stop();
}

bool VKLaunchView::focusNextPrevChild(bool)
{
    // Qt asks this before handing Tab to keyPressEvent; false lets the key through to nextAction.
    return false;
}

#include "moc_VKLaunchView.cpp"
