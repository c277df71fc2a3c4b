/*
 * Moves the overlay between top-level windows and watches the current one through an event filter.
 * The filter moves along with the overlay, and a Close or Hide of the host leads back into
 * setHost, which detaches the overlay.
 */
#include "controls/OverlayHost.h"

#include <QEvent>

OverlayHost::OverlayHost(QWidget* overlay) : QObject(overlay), overlay(overlay) {}

OverlayHost::~OverlayHost()
{
    if (hostWindow)
        hostWindow->removeEventFilter(this);
}

void OverlayHost::setHost(QWidget* window)
{
    if (window)
        window = window->window();
    if (window == hostWindow)
        return;
    if (hostWindow)
        hostWindow->removeEventFilter(this);
    hostWindow = window;
    // Read before setParent, which hides the widget.
    const bool wasVisible = overlay->isVisible();
    overlay->setParent(window);
    if (window)
        window->installEventFilter(this);
    overlay->setVisible(wasVisible && window);
}

bool OverlayHost::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == hostWindow && (event->type() == QEvent::Close || event->type() == QEvent::Hide)) {
        // Hidden first, so that setHost finds it hidden and leaves it so.
        overlay->hide();
        setHost(nullptr);
    }
    return QObject::eventFilter(watched, event);
}
