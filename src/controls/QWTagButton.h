#pragma once

// A lozenge-shaped button that shows one tag, drawn in one of six styles (a user tag, a place, a
// source, a grey tag, an excluded tag, a head-up-display look), lit while hovered, its title in a
// second text style while switched on, and an optional icon while hovered. A click does not
// switch it: its owner does. The lozenge drawings are shared for any view. Main thread only.

#include "controls/VKHoverButton.h"
#include "images/ZBImageUtils.h"

#include <QPixmap>

class QPainter;

constexpr qreal kTagHeightSmall = 14.0;
constexpr qreal kTagInternalPadding = 20.0;
constexpr qreal kLeftOffsetForCancelButton = 0.0;

class QWTagButton : public QWHoverButton {
    Q_OBJECT
public:
    enum ButtonStyle { Tag = 0, Where = 1, Source = 2, GrayTag = 3, NotTag = 4, HUD = 5 };

    // A null hoverIcon: no icon.
    QWTagButton(const QRect& frame, const QString& title, int buttonStyle, const QPixmap& hoverIcon,
                QWidget* parent = nullptr);

    int buttonStyle() const { return buttonStyleValue; }
    void setButtonStyle(int style);
    bool hasHoverIcon() const { return hasHoverIconValue; }
    ZBTextAttributes textAttributes() const { return textAttributesValue; }
    void setTextAttributes(const ZBTextAttributes& attributes);
    ZBTextAttributes selectedTextAttributes() const { return selectedTextAttributesValue; }
    void setSelectedTextAttributes(const ZBTextAttributes& attributes);
    // Width: the title's width in textAttributes plus 20; origin and height unchanged.
    void sizeToFit();

    void drawHUDButtonInRect(QPainter& painter, const QRectF& rect, bool asSelected) const;

    // The shared title styles: the system font at 11, black, centred; bold when switched on.
    static ZBTextAttributes defaultTextAttributes();
    static ZBTextAttributes selectedTextAttributesShared();

    // Lozenges of the five coloured styles in rect, deeper when asSelected (lit under the pointer).
    static void drawTagInRect(QPainter& painter, const QRectF& rect, bool asSelected);
    static void drawWhereInRect(QPainter& painter, const QRectF& rect, bool asSelected);
    static void drawSourceInRect(QPainter& painter, const QRectF& rect, bool asSelected);
    static void drawGrayTagInRect(QPainter& painter, const QRectF& rect, bool asSelected);
    static void drawNotTagInRect(QPainter& painter, const QRectF& rect, bool asSelected);

protected:
    void nextCheckState() override {}
    void paintEvent(QPaintEvent* event) override;

private:
    bool hasHoverIconValue = false;
    int buttonStyleValue = Tag;
    QPixmap hoverIcon;
    ZBTextAttributes textAttributesValue;
    ZBTextAttributes selectedTextAttributesValue;
};
