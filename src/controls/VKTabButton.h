#pragma once

// The pieces of the tab strip: a tab (a hover button with separator lines that draws as a raised
// tab when selected), the overflow button that pops up the tabs that do not fit, and the strip's
// background. Main thread only.

#include "controls/VKHoverButton.h"

#include <QPixmap>
#include <QPointer>

#include <QMenu>

class VKTabButton : public VKHoverButton {
    Q_OBJECT
public:
    explicit VKTabButton(QWidget* parent = nullptr);

    bool lineLeft() const { return lineLeftFlag; }
    bool lineRight() const { return lineRightFlag; }
    void setLineLeft(bool line);
    void setLineRight(bool line);
    // Pressed, or switched on.
    bool showSelected() const;
    // The image and where it is drawn: 8 from the left with a title, else centred; vertically
    // centred. Without an image, a rectangle of width 0 at the left edge.
    QPixmap getIconAndBounds(QRectF* bounds) const;
    QPixmap image() const { return imageValue; }
    void setImage(const QPixmap& image);
    QString description() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void drawTitle(QPainter& painter) const;

    bool lineLeftFlag = false;
    bool lineRightFlag = false;
    QPixmap imageValue;
};

class VKOverflowButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit VKOverflowButton(QWidget* parent = nullptr);

    QPixmap image() const { return imageValue; }
    // Takes the image and sizes the button to it.
    void setImage(const QPixmap& image);
    // One of our named images, drawn afresh for each screen's pixel density. Either way the image
    // is a template: drawn in the palette's button text colour.
    void setImageNamed(const QString& name);
    QMenu* menu() const { return menuRef; }
    void setMenu(QMenu* menu);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap imageValue;
    QString imageName;
    QPointer<QMenu> menuRef;
};

class VKTabBarBackgroundView : public QWidget {
public:
    explicit VKTabBarBackgroundView(QWidget* parent = nullptr) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent* event) override;
};
