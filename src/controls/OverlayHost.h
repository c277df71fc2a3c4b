#pragma once

// Keeps a floating overlay (tooltip, status window) inside one browser window at a time. The
// overlay becomes a child of its host window; when the host closes or hides, the overlay leaves
// it, hidden and parentless, so that a shared overlay outlives every window it visited.
// Main thread only.

#include <QObject>
#include <QPointer>
#include <QWidget>

class OverlayHost : public QObject {
public:
    // The helper belongs to overlay.
    explicit OverlayHost(QWidget* overlay);
    ~OverlayHost() override;

    // Moves the overlay into window's top-level window (nothing for null), keeping it shown or
    // hidden as it was.
    void setHost(QWidget* window);
    QWidget* host() const { return hostWindow; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* overlay;
    QPointer<QWidget> hostWindow;
};
