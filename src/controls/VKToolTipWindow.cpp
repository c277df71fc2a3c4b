/*
 * Places, moves and paints a one-line tooltip that lives inside another window. Both ways of
 * positioning it end in positionTooltipAtScreenLocation, which turns a global point into the host
 * window's coordinates and then jumps there when hidden or glides there when shown. The text is
 * set on its own and causes a repaint, not a move or a showing.
 */
#include "controls/VKToolTipWindow.h"

#include "controls/ControlDrawing.h"
#include "controls/OverlayHost.h"

#include <QApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QPropertyAnimation>

namespace {

constexpr int kGlideMilliseconds = 200;

} // namespace

VKToolTipWindow::VKToolTipWindow()
    : glide(new QPropertyAnimation(this, "pos", this)), overlayHost(new OverlayHost(this))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
    resize(int(kWindowWidth), int(kWindowHeight));
    glide->setDuration(kGlideMilliseconds);
    QWidget::hide();
}

void VKToolTipWindow::hide()
{
    glide->stop();
    QWidget::hide();
}

void VKToolTipWindow::positionTooltipAt(QPointF point, QWidget* view)
{
    if (!view)
        return;
    // Hiding first on a change of window makes the isVisible test below fail, so the tooltip jumps
    // to its spot rather than gliding from a position measured in the old window.
    if (overlayHost->host() != view->window()) {
        QWidget::hide();
        overlayHost->setHost(view);
    }
    positionTooltipAtScreenLocation(view->mapToGlobal(point.toPoint()));
}

void VKToolTipWindow::positionTooltipAtScreenLocation(QPoint screenPoint)
{
    if (!overlayHost->host())
        overlayHost->setHost(QApplication::widgetAt(screenPoint));
    if (!overlayHost->host())
        return;
    target = overlayHost->host()->mapFromGlobal(screenPoint);
    // A glide still running would go on setting pos and undo the move below. A new glide starts
    // from wherever the old one had got to.
    glide->stop();
    if (isVisible()) {
        glide->setStartValue(pos());
        glide->setEndValue(target);
        glide->start();
    } else {
        move(target);
    }
    show();
    raise();
}

void VKToolTipWindow::setTooltipString(const QString& string)
{
    if (string == text)
        return;
    text = string;
    update();
}

void VKToolTipWindow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(ControlDrawing::deviceGrey(0.2, 0.8));
    const qreal radius = kWindowHeight / 2;
    painter.drawRoundedRect(QRectF(rect()), radius, radius);
    painter.setPen(Qt::white);
    painter.setFont(ControlDrawing::systemFont(12));
    ControlDrawing::drawTruncatedText(painter, QRectF(rect()).adjusted(radius, 0, -radius, 0), text, Qt::AlignCenter,
                                      Qt::ElideRight);
}

void ZBToolTipTextField::paintEvent(QPaintEvent* event)
{
    QLabel::paintEvent(event);
    QPainter painter(this);
    painter.setPen(ControlDrawing::deviceGrey(0.925));
    painter.drawRect(QRectF(event->rect()).adjusted(0.5, 0.5, -0.5, -0.5));
}
