/*
 * Paints a separator as one flat grey.
 */
#include "controls/SmallViews.h"

#include "controls/ControlDrawing.h"

#include <QPaintEvent>
#include <QPainter>

VKLineView::VKLineView(QWidget* parent) : QWidget(parent)
{
    // The fill covers the whole exposed area, so Qt need not erase it first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void VKLineView::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.fillRect(event->rect(), ControlDrawing::deviceGrey(0.8));
}
