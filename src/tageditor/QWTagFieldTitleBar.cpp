/*
 * Paints a title strip in layers: the gradient, then a one-pixel border, then the text. The title
 * starts from TagEditorTexts, and a change to it schedules a repaint.
 */
#include "tageditor/QWTagFieldTitleBar.h"

#include "tageditor/TagEditorTexts.h"

#include "controls/ControlDrawing.h"

#include <QLinearGradient>
#include <QPainter>

namespace {

// The red component of the bar's blues is ours to choose.
constexpr double kTitleBarRed = 0.216;

} // namespace

QWTagFieldTitleBar::QWTagFieldTitleBar(QWidget* parent)
    : QWidget(parent), title(TagEditorTexts::tagEditorText(QStringLiteral("QWTagEditorTagFieldTitle")))
{
    setObjectName(QStringLiteral("tagFieldTitleBar"));
}

void QWTagFieldTitleBar::setTitleString(const QString& text)
{
    if (text == title)
        return;
    title = text;
    update();
}

QSize QWTagFieldTitleBar::sizeHint() const
{
    return QSize(200, 17);
}

void QWTagFieldTitleBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRectF bounds = rect();
    // The gradient runs upwards, so stop 0 colours the bottom edge and stop 1 the top; the top's
    // opacity follows the window's.
    QLinearGradient gradient(bounds.bottomLeft(), bounds.topLeft());
    gradient.setColorAt(0, QColor::fromRgbF(kTitleBarRed, 0.286f, 0.893f, 1.0f));
    gradient.setColorAt(1, QColor::fromRgbF(kTitleBarRed, 0.498f, 0.918f, float(windowOpacity())));
    painter.fillRect(bounds, gradient);
    painter.setPen(QColor::fromRgbF(kTitleBarRed, 0.365f, 0.894f, 1.0f));
    // A one-pixel outline reaches one pixel beyond the rectangle's width and height; the shrink
    // keeps its right and bottom sides inside the widget.
    painter.drawRect(bounds.adjusted(0, 0, -1, -1));
    painter.setPen(Qt::white);
    painter.setFont(ControlDrawing::systemFont(11));
    painter.drawText(bounds.adjusted(6, 1, -6, 0), Qt::AlignLeft | Qt::AlignVCenter, title);
}
