#pragma once

// Pictures of widgets for a person to look at: the desktop's light palette and a dark one (Fusion's
// palettes, as many Linux desktops set them), drawn at a screen's pixel density of 1 or 2.

#include <QImage>
#include <QPalette>
#include <QRectF>
#include <QString>

class QWidget;

namespace VoskTest {

QPalette lightPalette();
QPalette darkPalette();

// The widget and its children drawn at the scale onto its palette's window colour.
QImage drawnAtScale(QWidget& widget, qreal scale);

// How well the text in area (in the image's points) stands out: the contrast, as screens show it,
// of the pixel that differs most from the area's commonest colour (its background) against that
// colour. 1 for an area of one colour.
qreal textContrast(const QImage& image, const QRectF& area);
// The contrast of two colours: 1 for equal, 21 for black on white.
qreal contrastRatio(QColor first, QColor second);

// Saves name-light-x1.png, -light-x2, -dark-x1 and -dark-x2 in folder (made when missing), the
// widget given each palette in turn and its own palette back afterwards. False when one failed.
bool savePictures(QWidget& widget, const QString& folder, const QString& name);

} // namespace VoskTest
