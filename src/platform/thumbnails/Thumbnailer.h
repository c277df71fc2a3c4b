#pragma once

// The thumbnailer: one small image of a file, fitted into a box, from whatever the file holds.
// Images are decoded at a reduced scale (JPEG by its DCT scaling) and turned upright by their
// EXIF orientation; a JPEG whose embedded preview has its shape and covers the box is not decoded
// at all: the preview stands in, at the size the decode would give. HEIF and AVIF photos through libheif, from an embedded thumbnail when one
// covers the box. An image above 100 megapixels that no decoder scales cheaply is not decoded at
// all: its icon comes back at once. PDFs give their first page (poppler); raw camera files the largest embedded
// preview that fits (exiv2); every other file its type's icon, flagged as such. Rendered
// thumbnails are shared with other programs through the freedesktop thumbnail cache
// (FreedesktopThumbnailCache.h).
//
// Static members only. Every member may be called from any thread at once and never throws:
// library exceptions are caught at the call and come back as a null image with a reason.

#include <QFlags>
#include <QImage>
#include <QSize>
#include <QString>

enum class ThumbnailSource {
    None,        // nothing could be made; see ThumbnailResult::reason
    Image,       // the file decoded as an image
    Pdf,         // the first page of a PDF
    RawPreview,  // a preview embedded in a raw camera file
    SharedCache, // a valid entry of the freedesktop thumbnail cache
    Icon,        // the icon of the file's type: nothing better could be made
};

struct ThumbnailResult {
    QImage image;                                  // null when nothing could be made
    ThumbnailSource source = ThumbnailSource::None;
    // Why the image is null, or why an icon stands in for the thumbnail; empty otherwise.
    QString reason;

    bool isNull() const { return image.isNull(); }
    bool isIcon() const { return source == ThumbnailSource::Icon; }
};

class Thumbnailer {
public:
    Thumbnailer() = delete;

    enum Option {
        NoOptions = 0x0,
        // Icon mode: the thumbnail (not an icon) drawn with a white margin and a thin frame, so it
        // reads as a picture of the document; the framed image still fits the box.
        IconMode = 0x1,
        // A file that nothing renders gives a null image instead of its type's icon, for callers
        // that choose their own icon.
        NoIconFallback = 0x2,
        // The freedesktop cache is neither read nor written.
        NoSharedCache = 0x4,
        // The freedesktop cache is read but not written.
        NoSharedCacheWrite = 0x8,
    };
    Q_DECLARE_FLAGS(Options, Option)

    // A side of 0 or less means this.
    static constexpr int kDefaultBoxSide = 1024;

    // The box with every side of 0 or less replaced by kDefaultBoxSide.
    static QSize normalizedBox(QSize box);
    // source scaled down (never up) to fit box, keeping its shape; no side below 1. The box is
    // normalised first. (0, 0) for an empty source.
    static QSize fittedSize(QSize source, QSize box);

    // The thumbnail of the file at path, no larger than the (normalised) box: from the shared
    // cache when it holds a valid entry big enough, else rendered by the file's type (and then
    // stored in the shared cache, icons never), else the type's icon.
    static ThumbnailResult thumbnail(const QString& path, QSize box, Options options = NoOptions);

    // The single renderers, for callers that choose the way themselves: no shared cache, no
    // icon fallback, no icon mode. Each gives a null image and a reason when it cannot render.
    static ThumbnailResult imageThumbnail(const QString& path, QSize box);
    static ThumbnailResult pdfThumbnail(const QString& path, QSize box);
    static ThumbnailResult rawPreviewThumbnail(const QString& path, QSize box);
    // The icon of the file's type drawn to fit the box (source Icon); null when even that fails.
    static ThumbnailResult iconThumbnail(const QString& path, QSize box);

    // The image with icon mode's margin and frame, fitted into box; null for a null image.
    static QImage drawIconModeFrame(const QImage& image, QSize box);
};

Q_DECLARE_OPERATORS_FOR_FLAGS(Thumbnailer::Options)
