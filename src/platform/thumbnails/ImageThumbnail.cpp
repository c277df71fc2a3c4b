#include "platform/thumbnails/Thumbnailer.h"

#include "platform/imagedecode/ScaledDecode.h"
#include "platform/thumbnails/EmbeddedPreviews.h"
#include "platform/thumbnails/ThumbnailGuard.h"

#include <exception>

namespace {

// A camera JPEG's embedded preview where one can stand for the image: a few kilobytes decoded
// instead of 12-24 megapixels. Null when none serves or the metadata cannot be read, so the image
// is decoded as it would be without a preview.
QImage previewStandingForImage(const QString& path, QSize box)
{
    QString reason;
    try {
        return embeddedPreviewThumbnail(path, box, PreviewUse::StandsForImage, &reason);
    } catch (const std::exception&) {
        return QImage();
    } catch (...) {
        return QImage();
    }
}

} // namespace

ThumbnailResult Thumbnailer::imageThumbnail(const QString& path, QSize box)
{
    return renderGuarded("Image", path, [&]() -> ThumbnailResult {
        box = normalizedBox(box);
        const QImage preview = previewStandingForImage(path, box);
        if (!preview.isNull())
            return {preview, ThumbnailSource::Image, QString()};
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
