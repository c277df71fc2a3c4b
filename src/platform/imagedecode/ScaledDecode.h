#pragma once

// Decoding straight to the size a caller needs: the reader is asked for the final size of the
// stored image, so a JPEG decoder scales in its DCT (by 1/8 .. 8/8) and never makes the full bitmap;
// the image is then turned upright by its EXIF orientation. HEIF and AVIF files go to libheif
// (HeifDecode.h), which may answer from an embedded thumbnail. Images too large to decode in
// reasonable time are refused before any pixel is read. Used by the thumbnailer and the image
// utilities; any thread.

#include <QImage>
#include <QSize>
#include <QString>

#include <functional>

class QImageReader;

// Larger images are refused unless the decoder scales as it decodes (JPEG) or a small enough
// embedded preview exists: Qt streams a 400-megapixel PNG through its scaler for about half a
// minute per request.
inline constexpr qint64 kMaxDecodePixels = 100'000'000;

// The size an image of the given upright size is to be decoded at; an empty size means whole.
using DecodeTarget = std::function<QSize(QSize upright)>;

// source scaled down (never up) to fit box, keeping its shape, rounded, no side below 1 or past
// the box. A box side of 0 or less leaves that side unbounded. (0, 0) for an empty source.
QSize fitWithin(QSize source, QSize box);
// True when an image of stored pixels is too large to decode; jpegScaling says the decoder scales
// in its DCT, which keeps even huge JPEGs cheap.
bool isTooLargeToDecode(QSize stored, bool jpegScaling);

// The EXIF orientation (1..8) as the stored image must be turned; other values leave it as is.
QImage orientedImage(const QImage& image, int exifOrientation);

// The reader's image, upright, at the size target gives for its upright size. exifOrientation 0
// means the reader's own (autoTransform); 1..8 is applied instead of it. Null, with error set, when
// the image cannot be read or is too large to decode.
QImage readScaled(QImageReader& reader, const DecodeTarget& target, int exifOrientation, QString* error);
// The image scaled down (never up, smoothly) to fit box; a null image stays null.
QImage fittedInto(const QImage& image, QSize box);
// readScaled with fitWithin(upright, box): the image upright and fitted into box.
QImage readFitted(QImageReader& reader, QSize box, int exifOrientation, QString* error);

// The file's (first) image upright at the size target gives: HEIF and AVIF through libheif,
// everything else through the image reader with its own orientation. Null, with error set, as
// readScaled.
QImage readFileScaled(const QString& path, const DecodeTarget& target, QString* error);
