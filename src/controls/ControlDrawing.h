#pragma once

// Drawing pieces that the small controls share: fonts by pixel size, device colours, images by
// name drawn for the painter's pixel density, three-part images, light artwork darkened for dark
// palettes, template images in a colour, legible text colours and titles truncated to fit.
// Main thread only (pixmaps).

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QPixmap>
#include <QRectF>
#include <QString>

#include <functional>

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

// The pixel density of what painter draws on: 2 on a HiDPI screen or picture.
qreal deviceScale(const QPainter& painter);

// One of our named images at its own size, drawn for a screen of the scale; null when there is none.
QPixmap namedImage(const QString& name, qreal scale = 1.0);
// The named image drawn at height points high, keeping its shape, for a screen of the scale.
QPixmap namedImageOfHeight(const QString& name, qreal height, qreal scale = 1.0);

// Left cap, middle stretched, right cap over rect, each cap at its own shape for rect's height and
// drawn for the painter's pixel density.
void drawThreePartImage(QPainter& painter, const QRectF& rect, const QString& left, const QString& middle,
                        const QString& right, qreal opacity);

// Whether the palette is a dark one: its text lighter than its window.
bool isDark(const QPalette& palette);
// Draws, through draw, light grey artwork over rect: as it is in a light palette, and in a dark one
// darkened to the palette's colour (shading kept), so that the palette's text stays legible on it.
void drawArtworkForPalette(QPainter& painter, const QRectF& rect, const QPalette& palette, const QColor& darkTint,
                           const std::function<void(QPainter&)>& draw);
// A template image (its shape in the alpha channel) filled with colour.
QPixmap tinted(const QPixmap& templateImage, const QColor& colour);

// from moved the amount (0 to 1) of the way to to; from's alpha kept.
QColor mixed(const QColor& from, const QColor& to, qreal amount);
// The contrast of two colours as screens show them: 1 for equal, 21 for black on white.
qreal contrastRatio(const QColor& first, const QColor& second);
// wanted, or when it is not legible on background, wanted moved towards the palette's own text colour
// for that background (black or white when that is no better) until the contrast is readable.
QColor legibleOn(const QColor& wanted, const QColor& background, const QColor& text);

// The size text takes in font on one line.
QSizeF textSize(const QString& text, const QFont& font);

// text on one line in rect, truncated with an ellipsis where it does not fit (at the tail or in
// the middle), aligned by alignment.
void drawTruncatedText(QPainter& painter, const QRectF& rect, const QString& text, Qt::Alignment alignment,
                       Qt::TextElideMode elide);

// The colour of control text for a widget: the disabled text colour when it is disabled.
QColor textColour(const QWidget& widget);

} // namespace ControlDrawing
