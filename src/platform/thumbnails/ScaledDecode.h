#pragma once

// Decoding straight to thumbnail size: the reader is asked for the final size of the stored
// image, so a JPEG decoder scales in its DCT (by 1/8 .. 8/8) and never makes the full bitmap; the
// image is then turned upright and fitted into the box. Shared by the image and raw-preview
// renderers; any thread.

#include <QImage>
#include <QSize>
#include <QString>

class QImageReader;

// The EXIF orientation (1..8) as the stored image must be turned; other values leave it as is.
QImage orientedImage(const QImage& image, int exifOrientation);

// The reader's image, upright and fitted into box (normalised). exifOrientation 0 means the
// reader's own (autoTransform); 1..8 is applied instead of it. Null, with error set, when the
// image cannot be read.
QImage readFitted(QImageReader& reader, QSize box, int exifOrientation, QString* error);
