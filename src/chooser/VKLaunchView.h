#pragma once

// The open-with chooser's panel: hosts the controller's layers and turns the keys and the pointer
// into its actions. While the pointer rests inside, the highlight follows it every 0.08 s; a click
// opens the application under it. Made, moved between windows and shown by its VKLaunchController,
// owned by the window it sits in. Main thread.

#include "platform/layers/LayerHostWidget.h"

#include <QPointer>
#include <QTimer>

class VKLaunchController;

class VKLaunchView : public LayerHostWidget {
    Q_OBJECT
public:
    // How often the application under a resting pointer is looked for, in seconds.
    static constexpr double kHoverInterval = 0.08;

    explicit VKLaunchView(VKLaunchController* launchController, QWidget* parent = nullptr);
    ~VKLaunchView() override;

    VKLaunchController* launchController() const { return _launchController; }
    bool isMouseInside() const { return _mouseInside; }
    bool isHoverTimerRunning() const { return m_hoverTimer.isActive(); }

    // One tick of the hover timer: the choice jumps to the column under the pointer's last known
    // place; once the pointer has left, the timer stops.
    void mouseMovedTimer();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    // Tab moves the choice, not the keyboard focus.
    bool focusNextPrevChild(bool next) override;

private:
    QPointer<VKLaunchController> _launchController;
    bool _mouseInside = false;
    QPointF m_pointer;
    QTimer m_hoverTimer;
};
