#pragma once

// Image files the tests make for themselves: huge but tiny-on-disk PNGs, HEIF and AVIF photos
// (through libheif's encoder, heif-enc), and JPEGs carrying an EXIF orientation.

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QSize>
#include <QString>

namespace VoskTest {

// A black 8-bit RGB PNG of the size, written row by row so that even a gigapixel image costs
// little memory or disk. False when it cannot be written.
bool writeBlankPng(const QString& path, QSize size);

// The image file at source (PNG or JPEG) encoded as HEIF, or as AVIF when target ends in ".avif";
// thumbnailSide, when positive, embeds a thumbnail of at most that side. An empty string on
// success, else what went wrong.
QString encodeHeif(const QString& source, const QString& target, int thumbnailSide = 0);

// Puts an EXIF segment holding only the orientation (1..8) right after the JPEG's start marker.
bool setJpegOrientation(const QString& path, int orientation);

// A PNG file's bytes, of that size filled with the colour.
QByteArray solidPngBytes(QSize size = QSize(4, 3), const QColor& colour = Qt::red);

// A landscape of sky, hills and a sun at a camera's proportions, different (in hues, hills and the
// sun's place) for each number; every fifth is upright.
QImage landscapePhoto(int number);

} // namespace VoskTest
