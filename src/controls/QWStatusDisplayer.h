#pragma once

// The one status window of the program: a short text that fades in over a view, stays for the
// seconds asked and fades out. An overlay in the view's window that ignores the mouse. Each show
// restarts the one fade-out, so a second text is never hidden early by the first text's timer.
// The fade is painted by the bubble itself (its fill and its texts' colour) rather than by a
// graphics effect: a child under an effect is drawn at twice its offset when its window is
// rendered into an image. Main thread only.

#include <QPointer>
#include <QTimer>
#include <QWidget>

class OverlayHost;
class QLabel;
class QPropertyAnimation;

// The display time the tag writer passes.
inline constexpr float kDefaultStatusReportDuration = 0.8f;

class QWStatusDisplayer : public QWidget {
    Q_OBJECT
    Q_PROPERTY(qreal alphaValue READ alphaValue WRITE setAlphaValue)
public:
    // The shared instance, made on first use. A window that is deleted without being closed takes
    // the instance with it; the next call then makes a new one.
    static QWStatusDisplayer* singleInstance();
    static bool hasInstance();

    void showStatusString(const QString& text, double seconds, QWidget* overView);
    void stopShowingStatus();

    QLabel* mainText() const { return mainTextField; }
    QLabel* subText() const { return subTextField; }
    qreal alphaValue() const;
    // The fade-out timer (for the time left before the text fades).
    const QTimer& fadeOutTimer() const { return holdTimer; }
    // Fades take this long; 250 ms unless changed.
    void setAnimationDuration(int milliseconds);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWStatusDisplayer();
    void animateAlphaTo(qreal alpha);
    void setAlphaValue(qreal alpha);

    QLabel* mainTextField;
    QLabel* subTextField;
    qreal alpha = 0.0;
    QPropertyAnimation* fade;
    OverlayHost* overlayHost;
    QTimer holdTimer;
};
