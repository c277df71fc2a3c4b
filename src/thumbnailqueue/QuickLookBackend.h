#pragma once

// The services a render asks of the machine: the system thumbnailer, icons and the slow-volume
// question. The render queue holds one set, which tests replace with fakes (a renderer that blocks, throws or answers at one size only).
//
// Every member may be called from any render thread at once. A member may throw: the render
// catches whatever comes out and counts it as a failed render.

#include <QImage>
#include <QSizeF>
#include <QString>

#include <functional>

struct QuickLookBackend {
    // The thumbnail of the file fitting box, drawn with a frame when iconMode; null when nothing
    // renders. A stand-in icon counts as nothing, so the queue's own fallbacks decide.
    std::function<QImage(const QString& path, QSizeF box, bool iconMode)> thumbnail;
    // The file's image, upright and scaled down (never up) to fit box, for the large JPEG and PNG
    // requests that skip the thumbnailer's other ways; null when it holds no single image.
    std::function<QImage(const QString& path, QSizeF box)> imageThumbnail;
    // The icon of the file itself, and the icon of a type identifier, fitting box.
    std::function<QImage(const QString& path, QSizeF box)> fileIcon;
    std::function<QImage(const QString& uti, QSizeF box)> typeIcon;
    std::function<bool(const QString& path)> isOnSlowVolume;

    // The machine's own services.
    static QuickLookBackend standard();
};
