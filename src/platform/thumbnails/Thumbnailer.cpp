/*
 * Decides where a file's thumbnail comes from and falls back in steps when one source gives
 * nothing. thumbnail() normalises the box and runs thumbnailUnguarded inside the exception guard:
 * the shared cache is asked first, then the renderer chosen by the file's type, and last the
 * type's icon. Fresh renderings go back into the cache before any frame is drawn, so entries hold
 * plain pixels. The reason a rendering failed travels along and ends up on the icon that replaces
 * it.
 */
#include "platform/thumbnails/Thumbnailer.h"

#include "platform/imagedecode/ScaledDecode.h"
#include "platform/thumbnails/FreedesktopThumbnailCache.h"
#include "platform/thumbnails/ThumbnailGuard.h"
#include "platform/types/UniformTypeConstants.h"
#include "platform/types/UniformTypes.h"

#include <QFileInfo>


namespace {

enum class Renderer { Image, Pdf, RawPreview, None };

Renderer rendererForType(const QString& type)
{
    if (type.isEmpty())
        return Renderer::None;
    if (UniformTypes::conformsTo(type, kUTTypePDF))
        return Renderer::Pdf;
    // Raw types are images too, so they are told apart first.
    if (UniformTypes::conformsTo(type, kUTTypeRawImage))
        return Renderer::RawPreview;
    if (UniformTypes::conformsTo(type, kUTTypeImage))
        return Renderer::Image;
    return Renderer::None;
}

ThumbnailResult render(Renderer renderer, const QString& path, QSize box)
{
    switch (renderer) {
    case Renderer::Image:
        return Thumbnailer::imageThumbnail(path, box);
    case Renderer::Pdf:
        return Thumbnailer::pdfThumbnail(path, box);
    case Renderer::RawPreview: {
        // If the image decoder fails too, the raw preview's result is returned, so its reason is
        // the one reported.
        ThumbnailResult result = Thumbnailer::rawPreviewThumbnail(path, box);
        // Some raw formats (DNG, TIFF-based ones) are also readable as images.
        if (result.isNull()) {
            ThumbnailResult decoded = Thumbnailer::imageThumbnail(path, box);
            if (!decoded.isNull())
                return decoded;
        }
        return result;
    }
    case Renderer::None:
        break;
    }
    return {QImage(), ThumbnailSource::None, QStringLiteral("no renderer for this type of file")};
}

// Keeps icons, cache hits and failed results (source None) from being stored.
bool isRendered(ThumbnailSource source)
{
    return source == ThumbnailSource::Image || source == ThumbnailSource::Pdf
        || source == ThumbnailSource::RawPreview;
}

// An image smaller than the box on both sides was decoded whole: its entry serves larger boxes.
QSize wholeImageSize(const ThumbnailResult& result, QSize box)
{
    const QSize size = result.image.size();
    // A 100x80 result in a 256x256 box is recorded as the original size. A 256x170 one touches the
    // box and may have been scaled down, so no size is recorded. PDF pages are drawn to fill the
    // box, so their size says nothing about an original.
    const bool whole = result.source == ThumbnailSource::Image && size.width() < box.width()
        && size.height() < box.height();
    return whole ? size : QSize();
}

// A box with a side above 1024 has no cache folder and is rendered anew at each call.
bool usesSharedCache(const QString& path, QSize box, Thumbnailer::Options options)
{
    return !options.testFlag(Thumbnailer::NoSharedCache)
        && FreedesktopThumbnailCache::bucketSizeForBox(box) != 0
        && !FreedesktopThumbnailCache::isInsideCache(path);
}

// Expects a normalised box, since a side of 0 would rule out the shared cache.
ThumbnailResult thumbnailUnguarded(const QString& path, QSize box, Thumbnailer::Options options)
{
    if (path.isEmpty())
        return {QImage(), ThumbnailSource::None, QStringLiteral("empty path")};
    const QFileInfo info(path);
    if (!info.exists())
        return {QImage(), ThumbnailSource::None, QStringLiteral("no such file")};

    // Folders and other non-files skip both cache and renderers and go straight to the icon.
    const bool shared = info.isFile() && usesSharedCache(path, box, options);
    // Taken before reading, so an entry never pairs a new time with pixels of an older file.
    const qint64 modified = shared ? FreedesktopThumbnailCache::modifiedSeconds(path) : -1;
    ThumbnailResult result;
    if (shared) {
        const QImage cached = FreedesktopThumbnailCache::lookup(path, box);
        if (!cached.isNull())
            result = {cached, ThumbnailSource::SharedCache, QString()};
    }
    if (result.isNull() && info.isFile()) {
        result = render(rendererForType(UniformTypes::typeOfFile(path)), path, box);
        // The result of store is ignored: a failed write costs a later rendering, not this
        // thumbnail.
        if (shared && isRendered(result.source) && !options.testFlag(Thumbnailer::NoSharedCacheWrite))
            FreedesktopThumbnailCache::store(path, result.image, wholeImageSize(result, box), modified);
    }
    if (!result.isNull()) {
        // Framing comes after store; earlier, the border would reach other programs and be framed
        // again on the next cache hit.
        if (options.testFlag(Thumbnailer::IconMode))
            result.image = Thumbnailer::drawIconModeFrame(result.image, box);
        return result;
    }
    if (options.testFlag(Thumbnailer::NoIconFallback))
        return result;
    ThumbnailResult icon = Thumbnailer::iconThumbnail(path, box);
    // An icon that failed keeps its own reason; one that worked takes over why rendering did not.
    if (icon.reason.isEmpty())
        icon.reason = result.reason;
    return icon;
}

} // namespace

// Each side is replaced on its own: 0x200 becomes 1024x200.
QSize Thumbnailer::normalizedBox(QSize box)
{
    return {box.width() > 0 ? box.width() : kDefaultBoxSide,
            box.height() > 0 ? box.height() : kDefaultBoxSide};
}

QSize Thumbnailer::fittedSize(QSize source, QSize box)
{
    return fitWithin(source, normalizedBox(box));
}

ThumbnailResult Thumbnailer::thumbnail(const QString& path, QSize box, Options options)
{
    box = normalizedBox(box);
    // The renderers have their own guards, so a throw inside one still leads on to the icon. This
    // outer guard covers the steps between them, such as cache access and framing, and there an
    // exception ends the call with a null image. The log line begins with the first argument,
    // giving "The thumbnail of".
    return renderGuarded("The", path, [&] { return thumbnailUnguarded(path, box, options); });
}
