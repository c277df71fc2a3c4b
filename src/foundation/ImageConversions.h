#pragma once

// Bitmaps and colours in the forms the drawing code works with: a QImage stands for a bitmap image,
// a QIcon for an image with several representations, a QColor for a colour. A null image or an
// invalid colour is "none". The QImage functions may run on any thread; the QIcon one on the main
// thread, where icons are drawn.

#include <QByteArray>
#include <QColor>
#include <QIcon>
#include <QImage>

// The first image decoded from data; a null image when the bytes are not an image.
QImage CGImageCreateFromData(const QByteArray& data);
QImage AutoReleasedCGImageFromData(const QByteArray& data);

// A plain 32-bit bitmap of image at its full pixel size, one point per pixel; a null image for a
// null image.
QImage CGImageCreateWithNSImage(const QImage& image);

// The same for the representation of image with the most pixels across; a null image when image
// has no representation.
QImage CGImageCreateWithNSImage(const QIcon& image);

// colour as red, green, blue and alpha; an invalid colour when colour is invalid.
QColor CreateCGColorFromNSColor(const QColor& colour);
