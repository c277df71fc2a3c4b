#include "controls/VKCancelButton.h"

#include "controls/ControlDrawing.h"

#include <QMenu>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

#include <cmath>

void VKCancelButton::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.fillRect(event->rect(), Qt::white);
    painter.setOpacity(showHovered() && !isDown() ? 1.0 : 0.5);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QPixmap stop = ControlDrawing::namedImage(QStringLiteral("NSStopProgressFreestandingTemplate"));
    painter.drawPixmap(QRectF(0, 0, 13, 13), stop, QRectF(stop.rect()));
}

void VKSummaryButton::setShowHovered(bool hovered)
{
    if (hovered == showHovered())
        return;
    VKHoverButton::setShowHovered(hovered);
    update();
}

void VKSummaryButton::setImage(const QPixmap& newImage)
{
    image = newImage;
    update();
}

void VKSummaryButton::setAlternateImage(const QPixmap& newImage)
{
    alternateImage = newImage;
    update();
}

QPixmap VKSummaryButton::currentImage() const
{
    return showHovered() ? alternateImage : image;
}

QSize VKSummaryButton::sizeHint() const
{
    const QSizeF title = ControlDrawing::textSize(text(), font());
    return QSize(image.width() + 3 + int(std::ceil(title.width())) + 2, std::max(image.height(), int(std::ceil(title.height()))));
}

void VKSummaryButton::mousePressEvent(QMouseEvent* event)
{
    if (!menuRef) {
        VKHoverButton::mousePressEvent(event);
        return;
    }
    menuRef->popup(event->globalPosition().toPoint());
}

void VKSummaryButton::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.fillRect(event->rect(), Qt::white);
    const QPixmap shown = currentImage();
    const QSizeF size = shown.isNull() ? QSizeF() : QSizeF(shown.size());
    // The image sits on the bottom edge; the title starts at the top, 3 right of the image.
    if (!shown.isNull())
        painter.drawPixmap(QPointF(0, height() - size.height()), shown);
    painter.setPen(Qt::gray);
    painter.setFont(font());
    const QRectF titleRect(size.width() + 3.0, 0, width() - size.width() - 3.0, height() + 4.0);
    ControlDrawing::drawTruncatedText(painter, titleRect, text(), Qt::AlignLeft | Qt::AlignTop, Qt::ElideRight);
}

#include "moc_VKCancelButton.cpp"
