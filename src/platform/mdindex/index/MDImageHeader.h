#pragma once

// What the index reads from inside image files: the pixel size and the IPTC and XMP keywords,
// from the file's header and metadata segments only (exiv2 stops before the image data). Internal
// to the index; any thread, never throws.

#include "platform/mdindex/index/MDFileStat.h"

#include <QSize>
#include <QString>
#include <QStringList>

struct MDImageHeader {
    QSize pixelSize;        // as displayed (EXIF orientations 5-8 swap the sides); invalid when unknown
    QStringList keywords;   // the IPTC keywords, then the XMP subjects not already among them

    // One exiv2 pass gives both for the formats it knows (JPEG, PNG, TIFF, WebP, GIF, raw camera
    // files); libheif (HEIF, AVIF) or else the image reader, which read only the header too, fill
    // in the size otherwise.
    // at, when known, finds the file by its open folder; fileSize, when known (not -1), is the size
    // the file was stat'ed with, so that a file that fits in the first read is read with one call.
    static MDImageHeader read(const QString& path, const QByteArray& readerFormat, MDEntryAt at = {}, qint64 fileSize = -1);
};
