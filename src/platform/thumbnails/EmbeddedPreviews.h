#pragma once

// Thumbnails from the previews cameras and phones embed in their files (the EXIF thumbnail and
// the larger previews exiv2 lists), read through exiv2. A raw file takes whatever preview serves
// best; a JPEG takes one only where it can stand for the decoded image, and is decoded otherwise.
// Internal to the thumbnailer; any thread. exiv2's exceptions are not caught here: callers run
// this under renderGuarded or catch them themselves.

#include <QImage>
#include <QSize>
#include <QString>

enum class PreviewUse {
    // Raw files: the smallest preview reaching the box on a side, else the largest; any shape.
    // Turned by the file's orientation, or by the preview's own where the file has none.
    BestAvailable,
    // JPEGs: only a preview with the shape of the upright image (within 1%) that covers the
    // thumbnail the decoded image would give, scaled to exactly that size, so the result can
    // replace the decode pixel for pixel in size. Other files give a null image.
    StandsForImage,
};

// The thumbnail made from the file's embedded preview, upright and fitted into box (normalised
// first); null, with reason set, when no preview serves.
QImage embeddedPreviewThumbnail(const QString& path, QSize box, PreviewUse use, QString* reason);
