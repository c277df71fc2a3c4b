#include "controls/VKCancelButton.h"

#include "controls/ControlDrawing.h"

#include <QMenu>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

#include <cmath>

namespace {

// How far the greys of these buttons lie from the palette's text towards its window.
constexpr qreal kGreyAmount = 0.4;

} // namespace

void VKCancelButton::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    const QPalette& colours = palette();
    painter.fillRect(event->rect(), colours.color(QPalette::Window));
    // The stop image is a template: a disc with the cross cut out, drawn in a grey of the palette's
    // text, or in its highlight colour while pressed.
    const QColor grey = ControlDrawing::mixed(colours.color(QPalette::WindowText), colours.color(QPalette::Window), kGreyAmount);
    painter.setOpacity(showHovered() && !isDown() ? 1.0 : 0.5);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QPixmap stop = ControlDrawing::namedImage(QStringLiteral("NSStopProgressFreestandingTemplate"),
                                                    ControlDrawing::deviceScale(painter));
    painter.drawPixmap(QRectF(0, 0, 13, 13), ControlDrawing::tinted(stop, isDown() ? colours.color(QPalette::Highlight) : grey),
                       QRectF(stop.rect()));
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
    const QSize imageSize = image.deviceIndependentSize().toSize();
    return QSize(imageSize.width() + 3 + int(std::ceil(title.width())) + 2,
                 std::max(imageSize.height(), int(std::ceil(title.height()))));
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
    const QPalette& colours = palette();
    const QColor background = colours.color(QPalette::Window);
    painter.fillRect(event->rect(), background);
    const QPixmap shown = currentImage();
    const QSizeF size = shown.isNull() ? QSizeF() : shown.deviceIndependentSize();
    // The image sits on the bottom edge; the title starts at the top, 3 right of the image.
    if (!shown.isNull())
        painter.drawPixmap(QRectF(QPointF(0, height() - size.height()), size), shown, QRectF(shown.rect()));
    const QColor ink = colours.color(QPalette::WindowText);
    painter.setPen(ControlDrawing::legibleOn(ControlDrawing::mixed(ink, background, kGreyAmount), background, ink));
    painter.setFont(font());
    const QRectF titleRect(size.width() + 3.0, 0, width() - size.width() - 3.0, height() + 4.0);
    ControlDrawing::drawTruncatedText(painter, titleRect, text(), Qt::AlignLeft | Qt::AlignTop, Qt::ElideRight);
}

#include "moc_VKCancelButton.cpp"
