#pragma once

// Runs one renderer so that nothing it or its libraries throw leaves the thumbnailer: an
// exception becomes a null result with the reason and one line in the log.

#include "platform/thumbnails/Thumbnailer.h"

#include <exception>

template <typename Render>
ThumbnailResult renderGuarded(const char* renderer, const QString& path, Render&& render)
{
    try {
        return render();
    } catch (const std::exception& error) {
        qWarning("%s thumbnail of %s failed: %s", renderer, qPrintable(path), error.what());
        return {QImage(), ThumbnailSource::None, QString::fromLocal8Bit(error.what())};
    } catch (...) {
        qWarning("%s thumbnail of %s failed: unknown exception", renderer, qPrintable(path));
        return {QImage(), ThumbnailSource::None, QStringLiteral("unknown exception")};
    }
}
