#pragma once

// A rounded dark tooltip of one line of centred text, 250 by 25, that hangs below the spot it is
// given (its top-left corner on the spot) and glides there when it moves while shown. An overlay
// in the window of the view it is placed in; it ignores the mouse. Main thread only.
//
// ZBToolTipTextField: a label with a light one-pixel frame, for tooltip contents.

#include <QLabel>
#include <QPointer>
#include <QWidget>

class OverlayHost;
class QPropertyAnimation;

class VKToolTipWindow : public QWidget {
public:
    static constexpr qreal kWindowHeight = 25.0;
    static constexpr qreal kWindowWidth = 250.0;

    VKToolTipWindow();

    void hide();
    void positionTooltipAt(QPointF point, QWidget* view);
    void positionTooltipAtScreenLocation(QPoint screenPoint);
    QString toolTipString() const { return text; }
    void setTooltipString(const QString& string);
    // Where the window is going (its position once a glide ends).
    QPoint targetPosition() const { return target; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text;
    QPoint target;
    QPropertyAnimation* glide;
    OverlayHost* overlayHost;
};

class ZBToolTipTextField : public QLabel {
public:
    explicit ZBToolTipTextField(QWidget* parent = nullptr) : QLabel(parent) {}

protected:
    void paintEvent(QPaintEvent* event) override;
};
