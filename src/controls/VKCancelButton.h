#pragma once

// Two small hover buttons of the layouts, on the palette's window colour: a round stop button that
// lights up under the pointer and shows the highlight colour while pressed, and a summary button
// (an image and a grey title, legible in any palette) that pops up its menu. Main thread only.

#include "controls/VKHoverButton.h"

#include <QPixmap>
#include <QPointer>

#include <QMenu>

class VKCancelButton : public VKHoverButton {
    Q_OBJECT
public:
    using VKHoverButton::VKHoverButton;
    QSize sizeHint() const override { return QSize(13, 13); }

protected:
    void paintEvent(QPaintEvent* event) override;
};

class VKSummaryButton : public VKHoverButton {
    Q_OBJECT
public:
    using VKHoverButton::VKHoverButton;

    void setShowHovered(bool hovered) override;
    void setImage(const QPixmap& image);
    void setAlternateImage(const QPixmap& image);
    // A button with a menu pops it up where it is pressed instead of clicking.
    void setMenu(QMenu* menu) { menuRef = menu; }
    QMenu* menu() const { return menuRef; }
    QSize sizeHint() const override;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap currentImage() const;

    QPixmap image;
    QPixmap alternateImage;
    QPointer<QMenu> menuRef;
};
