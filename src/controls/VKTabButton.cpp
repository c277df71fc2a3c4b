/*
 * Paints the tab strip's parts from state set elsewhere. A tab draws its shape in coordinates that
 * run upwards, then its icon and title in the usual ones; its hover flag comes from the base class
 * and its line flags from whoever lays out the strip. The overflow button holds a replaceable menu
 * and opens it on a press. The background view draws stretched artwork over a plain fill.
 */
#include "controls/VKTabButton.h"

#include "controls/ControlDrawing.h"
#include "platform/strings/StringTables.h"

#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

constexpr qreal kIconLeft = 8.0;

// Separator lines are dark in the active window, light in the others; in a dark palette, the
// palette's shadow and mid tones, which stand out from the darkened strip.
QColor lineColour(const QWidget& widget)
{
    const bool active = widget.isActiveWindow();
    if (ControlDrawing::isDark(widget.palette()))
        return widget.palette().color(active ? QPalette::Dark : QPalette::Mid);
    return ControlDrawing::deviceGrey(active ? 1.0 / 3.0 : 2.0 / 3.0);
}

// The strip's light artwork darkened for a dark palette: lighter than the window, which the
// selected tab is filled with.
constexpr int kDarkStripLighter = 150;

} // namespace

VKTabButton::VKTabButton(QWidget* parent) : VKHoverButton(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
}

void VKTabButton::setLineLeft(bool line)
{
    if (line == lineLeftFlag)
        return;
    lineLeftFlag = line;
    update();
}

void VKTabButton::setLineRight(bool line)
{
    if (line == lineRightFlag)
        return;
    lineRightFlag = line;
    update();
}

bool VKTabButton::showSelected() const
{
    // Being down counts too, so a tab looks selected from the press on, before the release checks
    // it.
    return isDown() || (isCheckable() && isChecked());
}

void VKTabButton::setImage(const QPixmap& image)
{
    imageValue = image;
    update();
}

QPixmap VKTabButton::getIconAndBounds(QRectF* bounds) const
{
    if (imageValue.isNull()) {
        *bounds = QRectF(0, 0, 0, height());
        return imageValue;
    }
    // Measured in device-independent units: a 32 pixel image with a pixel ratio of 2 counts as 16.
    // In a tab 100 by 21 without a title it lands at x 42, y 3, the 2.5 being rounded up so that
    // the image starts on a whole unit.
    const QSizeF size(imageValue.deviceIndependentSize());
    const qreal x = text().isEmpty() ? (width() - size.width()) / 2 : kIconLeft;
    *bounds = QRectF(QPointF(std::round(x), std::round((height() - size.height()) / 2)), size);
    return imageValue;
}

QString VKTabButton::description() const
{
    QString result = QStringLiteral("VKTabButton ") + text();
    if (lineLeftFlag)
        result += QStringLiteral(", left");
    if (lineRightFlag)
        result += QStringLiteral(", right");
    return result;
}

void VKTabButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const qreal w = width();
    const qreal h = height();
    painter.save();
    // The tab's shape is measured from its bottom edge, where it meets the pane below.
    painter.translate(0, h);
    // From here until the restore, y 0 is the bottom edge and y h the top.
    painter.scale(1, -1);
    painter.setPen(QPen(lineColour(*this), 1.0));
    if (showSelected()) {
        painter.fillRect(QRectF(1, 0, w - 2, h - 3), palette().color(QPalette::Window));
        // The half units centre the one-wide pen on a row or column of pixels. For a tab 100 by 21
        // the sides stand at 0.5 and 99.5 and the top line at 18.5, which is 2.5 below the tab's
        // top edge. The path is left open at the bottom, so no line parts the tab from the pane.
        const qreal x0 = 0.5;
        const qreal xr = w - 0.5;
        const qreal t = h - 2.5;
        QPainterPath outline;
        outline.moveTo(x0, 0);
        outline.lineTo(x0, t - 1.5);
        outline.lineTo(x0 + 1.5, t);
        outline.lineTo(xr - 2.5, t);
        outline.lineTo(xr, t - 1.5);
        outline.lineTo(xr, 0);
        painter.drawPath(outline);
    } else {
        // Only an unselected tab shows the hover veil and the separator lines; a selected one has
        // its outline instead.
        if (showHovered()) {
            // A veil of the text colour: darkens a light strip, lightens a dark one.
            QColor veil = palette().color(QPalette::WindowText);
            veil.setAlphaF(0.1f);
            painter.fillRect(QRectF(1.5, 0.5, w - 2, h), veil);
        }
        if (lineLeftFlag)
            painter.drawLine(QPointF(0.5, 0.5), QPointF(0.5, 0.5 + h));
        if (lineRightFlag)
            painter.drawLine(QPointF(w - 0.5, 0.5), QPointF(w - 0.5, 0.5 + h));
    }
    // Undoes the flip; the icon and title would otherwise come out upside down.
    painter.restore();
    QRectF iconBounds;
    const QPixmap icon = getIconAndBounds(&iconBounds);
    if (!icon.isNull())
        painter.drawPixmap(iconBounds.topLeft(), icon);
    drawTitle(painter);
}

void VKTabButton::drawTitle(QPainter& painter) const
{
    if (text().isEmpty())
        return;
    painter.setFont(font());
    painter.setPen(ControlDrawing::textColour(*this));
    const QSizeF size = ControlDrawing::textSize(text(), font());
    // An unselected tab's title sits one pixel higher than a selected one's.
    const qreal top = (height() - size.height()) * 0.5 - (showSelected() ? 0 : 1);
    // The rectangle spans the whole tab, so the title is centred on the tab and not on the room
    // beside the icon.
    ControlDrawing::drawTruncatedText(painter, QRectF(0, top, width(), size.height()), text(), Qt::AlignHCenter | Qt::AlignTop,
                                      Qt::ElideRight);
}

VKOverflowButton::VKOverflowButton(QWidget* parent) : QAbstractButton(parent)
{
    setImageNamed(QStringLiteral("toolbarClipIndicator.tif"));
    setToolTip(StringTables::localizedString(QStringLiteral("ZBToolbarShowMoreTools")));
    setEnabled(true);
}

void VKOverflowButton::setImage(const QPixmap& image)
{
    imageValue = image;
    // Forgetting the name makes paintEvent use the stored pixmap instead of looking up a named
    // one.
    imageName.clear();
    resize(image.isNull() ? QSize() : image.deviceIndependentSize().toSize());
    update();
}

void VKOverflowButton::setImageNamed(const QString& name)
{
    // The order matters: setImage clears the name, so it is stored afterwards.
    setImage(ControlDrawing::namedImage(name));
    imageName = name;
}

void VKOverflowButton::setMenu(QMenu* menu)
{
    // VKTabBarController makes a new menu at each layout, so the old one is dropped here if this
    // button is its parent. Deletion is deferred because choosing an item can itself cause a new
    // layout, which replaces the menu while its action is still being handled. Setting the same
    // menu again deletes nothing.
    if (menuRef && menuRef != menu && menuRef->parent() == this)
        menuRef->deleteLater();
    menuRef = menu;
}

void VKOverflowButton::mousePressEvent(QMouseEvent* event)
{
    // The base class is not called, so a mouse press neither puts the button down nor leads to a
    // clicked signal.
    event->accept();
    if (menuRef)
        menuRef->popup(event->globalPosition().toPoint());
}

void VKOverflowButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // A named image is looked up again at the painter's scale. The source rectangle is in the
    // pixmap's own pixels and the target is the whole button, so a denser image is drawn at the
    // same size.
    const QPixmap shown = imageName.isEmpty() ? imageValue
                                              : ControlDrawing::namedImage(imageName, ControlDrawing::deviceScale(painter));
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawPixmap(QRectF(rect()), ControlDrawing::tinted(shown, palette().color(QPalette::ButtonText)),
                       QRectF(shown.rect()));
}

void VKTabBarBackgroundView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Goes down first, beneath artwork that is drawn at half opacity in an inactive window.
    painter.fillRect(rect(), palette().color(QPalette::Base));
    const QRectF bounds(rect());
    const QColor darkStrip = palette().color(QPalette::Window).lighter(kDarkStripLighter);
    ControlDrawing::drawArtworkForPalette(painter, bounds, palette(), darkStrip, [&](QPainter& artwork) {
        artwork.setOpacity(isActiveWindow() ? 1.0 : 0.5);
        const QPixmap strip = ControlDrawing::namedImage(QStringLiteral("strip"), ControlDrawing::deviceScale(artwork));
        artwork.setRenderHint(QPainter::SmoothPixmapTransform);
        artwork.drawPixmap(bounds, strip, QRectF(strip.rect()));
    });
}

#include "moc_VKTabButton.cpp"
