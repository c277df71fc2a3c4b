// Raw camera files by the previews their cameras embed: decoding the raw data itself would take
// seconds, and the embedded JPEG is what the camera showed.

#include "platform/thumbnails/Thumbnailer.h"

#include "platform/thumbnails/EmbeddedPreviews.h"
#include "platform/thumbnails/ThumbnailGuard.h"

ThumbnailResult Thumbnailer::rawPreviewThumbnail(const QString& path, QSize box)
{
    return renderGuarded("Raw preview", path, [&]() -> ThumbnailResult {
        QString reason;
        const QImage thumbnail = embeddedPreviewThumbnail(path, box, PreviewUse::BestAvailable, &reason);
        if (thumbnail.isNull())
            return {QImage(), ThumbnailSource::None, reason};
        return {thumbnail, ThumbnailSource::RawPreview, QString()};
    });
}
