/*
 * Paints a tag as a lozenge with a vertical gradient, an outline and a centred title. Three
 * independent inputs decide the look: the style number picks the drawing function, the hover state
 * picks the lit colours, and the checked state picks the title attributes. The static drawing
 * functions depend only on their arguments, while the head-up-display one also reads the button's
 * checked state. Setters schedule a repaint but leave the size alone.
 */
#include "controls/QWTagButton.h"

#include "additions/NSBezierPathRusksAdditions.h"
#include "controls/ControlDrawing.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

using ControlDrawing::deviceGrey;
using ControlDrawing::deviceRGB;

constexpr int kTitlePixelSize = 11;
// A percentage for QColor::darker: 115 divides the colour's HSV value by 1.15, so a brightest
// channel of 0.984 drops to about 0.856.
constexpr int kLitBottomDarker = 115;
constexpr qreal kOnTopDepth = 0.7;

// A lozenge in rect (inset by half a pixel) filled top to bottom and stroked with border.
void drawLozenge(QPainter& painter, const QRectF& rect, const QColor& top, const QColor& bottom, const QColor& border)
{
    // A pen 1 wide is centred on its path. In a rect 14 high the path runs from 0.5 to 13.5, so
    // the stroke fills whole pixels and stays inside the rect.
    const QRectF inset = rect.adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    // Half the inset height rounds the ends completely: 13 / 2 = 6.5 for a rect 14 high.
    appendBezierPathWithRect(path, inset, inset.height() / 2);
    path.closeSubpath();
    QLinearGradient gradient(inset.topLeft(), inset.bottomLeft());
    gradient.setColorAt(0, top);
    gradient.setColorAt(1, bottom);
    // Saving and restoring keeps the antialiasing hint from leaking into the caller's painter,
    // which goes on to draw the title.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(path, gradient);
    painter.strokePath(path, QPen(border, 1.0));
    painter.restore();
}

// A coloured lozenge, deepened while lit as the grey one is: its top takes the middle of the
// gradient and its bottom darkens.
void drawColouredLozenge(QPainter& painter, const QRectF& rect, bool lit, const QColor& top, const QColor& bottom,
                         const QColor& border)
{
    if (lit)
        drawLozenge(painter, rect, ControlDrawing::mixed(top, bottom, 0.5), bottom.darker(kLitBottomDarker), border);
    else
        drawLozenge(painter, rect, top, bottom, border);
}

} // namespace

QWTagButton::QWTagButton(const QRect& frame, const QString& title, int buttonStyle, const QPixmap& icon, QWidget* parent)
    : QWHoverButton(parent), buttonStyleValue(buttonStyle), hoverIcon(icon),
      textAttributesValue(defaultTextAttributes()), selectedTextAttributesValue(selectedTextAttributesShared())
{
    // The lozenge leaves the corners of the widget unpainted, so what lies behind must show
    // through.
    setAttribute(Qt::WA_TranslucentBackground);
    setGeometry(frame);
    // Without this setChecked would have no effect and isChecked would stay false. Clicks still
    // leave the state alone because nextCheckState is overridden to do nothing.
    setCheckable(true);
    hasHoverIconValue = !icon.isNull();
    setText(title);
}

void QWTagButton::setButtonStyle(int style)
{
    buttonStyleValue = style;
    update();
}

void QWTagButton::setTextAttributes(const ZBTextAttributes& attributes)
{
    textAttributesValue = attributes;
    update();
}

void QWTagButton::setSelectedTextAttributes(const ZBTextAttributes& attributes)
{
    selectedTextAttributesValue = attributes;
    update();
}

// Measures with the unchecked attributes even while the button is checked. A title 41.3 wide gives
// 61.3, rounded up to 62. Call it again after changing the title or its attributes, since neither
// resizes the button.
void QWTagButton::sizeToFit()
{
    const qreal titleWidth = ControlDrawing::textSize(text(), textAttributesValue.font).width();
    resize(int(std::ceil(titleWidth + kTagInternalPadding + kLeftOffsetForCancelButton)), height());
}

ZBTextAttributes QWTagButton::defaultTextAttributes()
{
    static const ZBTextAttributes shared{ControlDrawing::systemFont(kTitlePixelSize), Qt::black};
    return shared;
}

ZBTextAttributes QWTagButton::selectedTextAttributesShared()
{
    // Bold, so that a switched-on button shows it in every style; the padding leaves it room.
    static const ZBTextAttributes shared = [] {
        // Starts from a copy of the default style, so size and colour follow it and only the
        // weight differs.
        ZBTextAttributes bold = defaultTextAttributes();
        bold.font.setBold(true);
        return bold;
    }();
    return shared;
}

void QWTagButton::drawTagInRect(QPainter& painter, const QRectF& rect, bool asSelected)
{
    drawColouredLozenge(painter, rect, asSelected, deviceRGB(0.745, 0.933, 0.996), deviceRGB(0.604, 0.776, 0.984), deviceRGB(0.427, 0.584, 0.878));
}

void QWTagButton::drawWhereInRect(QPainter& painter, const QRectF& rect, bool asSelected)
{
    drawColouredLozenge(painter, rect, asSelected, deviceRGB(0.882, 0.949, 0.682), deviceRGB(0.643, 0.8, 0.333), deviceGrey(0.6));
}

void QWTagButton::drawSourceInRect(QPainter& painter, const QRectF& rect, bool asSelected)
{
    drawColouredLozenge(painter, rect, asSelected, deviceRGB(0.949, 0.882, 0.682), deviceRGB(0.8, 0.643, 0.333), deviceGrey(0.6));
}

// The lit greys are given outright here: 0.914 over 0.61, where the rule of the coloured styles
// would give about 0.893 over 0.713.
void QWTagButton::drawGrayTagInRect(QPainter& painter, const QRectF& rect, bool asSelected)
{
    drawLozenge(painter, rect, deviceGrey(asSelected ? 0.914 : 0.965), deviceGrey(asSelected ? 0.61 : 0.82), deviceGrey(0.6));
}

void QWTagButton::drawNotTagInRect(QPainter& painter, const QRectF& rect, bool asSelected)
{
    drawColouredLozenge(painter, rect, asSelected, deviceRGB(0.992, 0.835, 0.604), deviceRGB(0.988, 0.6, 0.569), deviceGrey(0.6));
}

// Hover is tested before the checked state, so a checked button under the pointer has the same
// fill as an unchecked one; only its title attributes tell them apart.
void QWTagButton::drawHUDButtonInRect(QPainter& painter, const QRectF& rect, bool asSelected) const
{
    const QColor border = deviceRGB(0.643, 0.741, 0.925);
    if (asSelected)
        drawLozenge(painter, rect, deviceRGB(0.482, 0.72, 0.98), deviceRGB(0.478, 0.782, 0.984), border);
    else if (isChecked())
        // Deep from the top, so that a light title (the favourites' white) reads all over it.
        drawLozenge(painter, rect, ControlDrawing::mixed(deviceRGB(0.643, 0.741, 0.925), deviceRGB(0.0, 0.325, 0.604), kOnTopDepth),
                    deviceRGB(0.0, 0.325, 0.604), border);
    else
        drawLozenge(painter, rect, deviceRGB(0.871, 0.906, 0.973), deviceRGB(0.643, 0.741, 0.925), border);
}

void QWTagButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRectF bounds(rect());
    // "Selected" means hovered here; the checked state is read separately below for the title.
    const bool selected = showHovered();
    switch (buttonStyleValue) {
    case Where:
        drawWhereInRect(painter, bounds, selected);
        break;
    case Source:
        drawSourceInRect(painter, bounds, selected);
        break;
    case GrayTag:
        drawGrayTagInRect(painter, bounds, selected);
        break;
    case NotTag:
        drawNotTagInRect(painter, bounds, selected);
        break;
    case HUD:
        drawHUDButtonInRect(painter, bounds, selected);
        break;
    // Serves Tag and also any number outside the enum, since the style is stored as a plain int.
    default:
        drawTagInRect(painter, bounds, selected);
        break;
    }
    const ZBTextAttributes& attributes = isChecked() ? selectedTextAttributesValue : textAttributesValue;
    // Centred on the font's line height, which puts the title in the middle of the lozenge for
    // every style.
    painter.setFont(attributes.font);
    painter.setPen(attributes.colour);
    ControlDrawing::drawTruncatedText(painter, bounds, text(), Qt::AlignHCenter | Qt::AlignVCenter, Qt::ElideRight);
    // Drawn last, from the top-left corner and at the icon's own size, so it covers whatever part
    // of the lozenge and title lies beneath.
    if (selected && hasHoverIconValue)
        painter.drawPixmap(QPointF(0, 0), hoverIcon);
}

#include "moc_QWTagButton.cpp"
