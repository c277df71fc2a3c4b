#include "platform/thumbnails/Thumbnailer.h"

#include "platform/thumbnails/ScaledDecode.h"
#include "platform/thumbnails/ThumbnailGuard.h"

#include <QImageReader>

ThumbnailResult Thumbnailer::imageThumbnail(const QString& path, QSize box)
{
    return renderGuarded("Image", path, [&]() -> ThumbnailResult {
        QImageReader reader(path);
        QString error;
        const QImage image = readFitted(reader, box, 0, &error);
        if (image.isNull())
            return {QImage(), ThumbnailSource::None, error};
        return {image, ThumbnailSource::Image, QString()};
    });
}
