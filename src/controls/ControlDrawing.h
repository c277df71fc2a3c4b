#pragma once

// Drawing pieces that the small controls share: fonts by pixel size, device colours, images by
// name, three-part images and titles truncated to fit. Main thread only (pixmaps).

#include <QColor>
#include <QFont>
#include <QPixmap>
#include <QRectF>
#include <QString>

class QPainter;
class QWidget;

namespace ControlDrawing {

// The family at pixelSize; a family this machine lacks falls back to the system sans.
QFont font(const QString& family, int pixelSize);
// The system sans at pixelSize.
QFont systemFont(int pixelSize);

inline QColor deviceRGB(qreal red, qreal green, qreal blue, qreal alpha = 1.0)
{
    return QColor::fromRgbF(float(red), float(green), float(blue), float(alpha));
}
inline QColor deviceGrey(qreal white, qreal alpha = 1.0)
{
    return deviceRGB(white, white, white, alpha);
}

// One of our named images at its own size, drawn for this screen; null when there is none.
QPixmap namedImage(const QString& name);
// The named image drawn at height pixels high, keeping its shape.
QPixmap namedImageOfHeight(const QString& name, qreal height);

// Left cap, middle stretched, right cap over rect, each cap at its own shape for rect's height.
void drawThreePartImage(QPainter& painter, const QRectF& rect, const QString& left, const QString& middle,
                        const QString& right, qreal opacity);

// The size text takes in font on one line.
QSizeF textSize(const QString& text, const QFont& font);

// text on one line in rect, truncated with an ellipsis where it does not fit (at the tail or in
// the middle), aligned by alignment.
void drawTruncatedText(QPainter& painter, const QRectF& rect, const QString& text, Qt::Alignment alignment,
                       Qt::TextElideMode elide);

// The colour of control text for a widget: the disabled text colour when it is disabled.
QColor textColour(const QWidget& widget);

} // namespace ControlDrawing
