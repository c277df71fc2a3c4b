/*
 * Holds a short text and paints it as a badge through a static drawing routine that needs no view
 * of its own. The setters only store the text and ask for a repaint; all measuring happens while
 * drawing, so the badge's width follows the text.
 */
#include "controls/VKLozengeView.h"

#include "additions/NSBezierPathRusksAdditions.h"
#include "controls/ControlDrawing.h"

#include <QPainter>
#include <QPainterPath>

namespace {

constexpr qreal kTextPadding = 5.0;
constexpr int kFontPixelSize = 11;

} // namespace

VKLozengeView::VKLozengeView(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
}

void VKLozengeView::setStringValue(const QString& string)
{
    // A null and an empty string compare equal, so nullness is compared as well: going from one to
    // the other counts as a change.
    if (string == value && string.isNull() == value.isNull())
        return;
    value = string;
    update();
}

void VKLozengeView::setIntValue(int number)
{
    setStringValue(QString::number(number));
}

QSizeF VKLozengeView::drawFrequencyStringInBlueLozenge(QPainter& painter, const QString& string, const QRectF& rect,
                                                       bool inversed, bool useHighlightColour)
{
    using ControlDrawing::deviceRGB;
    const QColor textColour = inversed ? QColor(Qt::darkGray) : QColor(Qt::white);
    const QColor fill = inversed             ? QColor(Qt::white)
                        : useHighlightColour ? deviceRGB(0.304, 0.363, 0.453)
                                             : deviceRGB(0.604, 0.663, 0.753);
    const QFont font = ControlDrawing::font(QStringLiteral("Lucida Grande"), kFontPixelSize);
    const QSizeF text = ControlDrawing::textSize(string, font);
    const QSizeF size(text.width() + 2 * kTextPadding, text.height());
    // Text 20 wide and 14 high in a rect 60 by 20 at the origin gives a lozenge 30 by 14 at x 30,
    // y 3.
    const QRectF lozenge(QPointF(rect.x() + rect.width() - size.width(), rect.y() + (rect.height() - size.height()) * 0.5),
                         size);
    QPainterPath path;
    appendBezierPathWithRect(path, lozenge, lozenge.height() / 2);
    path.closeSubpath();
    // The painter belongs to the caller, so the hint, font and pen set here are undone by the
    // restore below.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(path, fill);
    painter.setFont(font);
    painter.setPen(textColour);
    painter.drawText(QRectF(lozenge.x() + kTextPadding, lozenge.y(), text.width(), text.height()),
                     Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, string);
    painter.restore();
    return size;
}

void VKLozengeView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    drawFrequencyStringInBlueLozenge(painter, value, QRectF(rect()), false, false);
}

#include "moc_VKLozengeView.cpp"
