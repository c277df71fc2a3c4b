#include "platform/thumbnails/Thumbnailer.h"

#include "platform/imagedecode/ScaledDecode.h"
#include "platform/thumbnails/ThumbnailGuard.h"

ThumbnailResult Thumbnailer::imageThumbnail(const QString& path, QSize box)
{
    return renderGuarded("Image", path, [&]() -> ThumbnailResult {
        box = normalizedBox(box);
        QString error;
        // A transformation the header did not announce can leave the image too large.
        const QImage image = fittedInto(readFileScaled(path, [box](QSize upright) { return fitWithin(upright, box); },
                                                       &error),
                                        box);
        if (image.isNull())
            return {QImage(), ThumbnailSource::None, error};
        return {image, ThumbnailSource::Image, QString()};
    });
}
