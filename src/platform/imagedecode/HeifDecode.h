#pragma once

// HEIF (HEIC, the photos of phone cameras) and AVIF images through libheif: the primary image's
// size, and the image decoded for a wanted size, from the smallest embedded thumbnail that covers
// it when the file has one. libheif applies the file's rotation and mirroring, so every size and
// image here is upright. Any thread; nothing throws.

#include "platform/imagedecode/ScaledDecode.h"

#include <QImage>
#include <QSize>
#include <QString>

namespace HeifDecode {

// True when the file starts with an ISO media "ftyp" box of a HEIF or AVIF brand libheif reads.
bool isHeifFile(const QString& path);
// The primary image's upright size; invalid when the file cannot be read as HEIF.
QSize pixelSize(const QString& path);
// The primary image upright, at about the size target gives (from a covering thumbnail, or the
// whole image scaled smoothly); null with error set when it cannot be decoded, or when the image
// is too large to decode and no thumbnail covers the size.
QImage readScaled(const QString& path, const DecodeTarget& target, QString* error);

} // namespace HeifDecode
