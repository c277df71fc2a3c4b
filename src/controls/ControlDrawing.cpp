#include "controls/ControlDrawing.h"

#include "images/ZBImageUtils.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QWidget>

namespace ControlDrawing {

QFont font(const QString& family, int pixelSize)
{
    QFont result(family);
    result.setPixelSize(pixelSize);
    return result;
}

QFont systemFont(int pixelSize)
{
    QFont result = QFont();
    result.setPixelSize(pixelSize);
    return result;
}

QPixmap namedImage(const QString& name)
{
    return ZBImageUtils::imageNamed(name, QSizeF());
}

QPixmap namedImageOfHeight(const QString& name, qreal height)
{
    const QPixmap natural = namedImage(name);
    if (natural.isNull() || natural.height() <= 0 || height <= 0)
        return QPixmap();
    const qreal width = natural.width() * height / natural.height();
    return ZBImageUtils::imageNamed(name, QSizeF(std::max(1.0, std::round(width)), std::round(height)));
}

void drawThreePartImage(QPainter& painter, const QRectF& rect, const QString& left, const QString& middle,
                        const QString& right, qreal opacity)
{
    const QPixmap leftImage = namedImageOfHeight(left, rect.height());
    const QPixmap rightImage = namedImageOfHeight(right, rect.height());
    const QPixmap middleImage = namedImageOfHeight(middle, rect.height());
    painter.save();
    painter.setOpacity(opacity);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const qreal leftWidth = std::min<qreal>(leftImage.width(), rect.width() / 2);
    const qreal rightWidth = std::min<qreal>(rightImage.width(), rect.width() / 2);
    painter.drawPixmap(QRectF(rect.left(), rect.top(), leftWidth, rect.height()), leftImage,
                       QRectF(0, 0, leftWidth, leftImage.height()));
    const QRectF middleRect(rect.left() + leftWidth, rect.top(), rect.width() - leftWidth - rightWidth, rect.height());
    if (middleRect.width() > 0)
        painter.drawPixmap(middleRect, middleImage, QRectF(middleImage.rect()));
    painter.drawPixmap(QRectF(rect.right() - rightWidth, rect.top(), rightWidth, rect.height()), rightImage,
                       QRectF(rightImage.width() - rightWidth, 0, rightWidth, rightImage.height()));
    painter.restore();
}

QSizeF textSize(const QString& text, const QFont& font)
{
    const QFontMetricsF metrics(font);
    return QSizeF(metrics.horizontalAdvance(text), metrics.height());
}

void drawTruncatedText(QPainter& painter, const QRectF& rect, const QString& text, Qt::Alignment alignment,
                       Qt::TextElideMode elide)
{
    const QFontMetricsF metrics(painter.font());
    painter.drawText(rect, int(alignment) | Qt::TextSingleLine, metrics.elidedText(text, elide, rect.width()));
}

QColor textColour(const QWidget& widget)
{
    return widget.palette().color(widget.isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText);
}

} // namespace ControlDrawing
