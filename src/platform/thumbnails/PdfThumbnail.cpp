// The first page of a PDF, drawn by poppler at the resolution that makes it fit the box.

#include "platform/thumbnails/Thumbnailer.h"

#include "platform/thumbnails/ThumbnailGuard.h"

#include <poppler-qt6.h>

#include <algorithm>
#include <mutex>

namespace {

constexpr double kPointsPerInch = 72.0;

// poppler shares its colour-management state (lcms profiles and transforms) between documents;
// ThreadSanitizer sees pages of different documents race on it. PDFs are a small share of the
// thumbnails, so one page is drawn at a time.
std::mutex& popplerLock()
{
    static auto* lock = new std::mutex;
    return *lock;
}

} // namespace

ThumbnailResult Thumbnailer::pdfThumbnail(const QString& path, QSize box)
{
    return renderGuarded("PDF", path, [&]() -> ThumbnailResult {
        box = normalizedBox(box);
        const std::lock_guard<std::mutex> guard(popplerLock());
        const std::unique_ptr<Poppler::Document> document = Poppler::Document::load(path);
        if (!document)
            return {QImage(), ThumbnailSource::None, QStringLiteral("not a readable PDF")};
        if (document->isLocked())
            return {QImage(), ThumbnailSource::None, QStringLiteral("the PDF is locked")};
        if (document->numPages() < 1)
            return {QImage(), ThumbnailSource::None, QStringLiteral("the PDF has no pages")};
        const std::unique_ptr<Poppler::Page> page = document->page(0);
        if (!page)
            return {QImage(), ThumbnailSource::None, QStringLiteral("the first page cannot be read")};

        // pageSizeF is in points and already accounts for the page's own rotation.
        const QSizeF points = page->pageSizeF();
        if (points.width() <= 0 || points.height() <= 0)
            return {QImage(), ThumbnailSource::None, QStringLiteral("the first page is empty")};
        const double scale = std::min(box.width() / points.width(), box.height() / points.height());
        const double dpi = kPointsPerInch * scale;

        document->setRenderHint(Poppler::Document::Antialiasing);
        document->setRenderHint(Poppler::Document::TextAntialiasing);
        QImage image = page->renderToImage(dpi, dpi);
        if (image.isNull())
            return {QImage(), ThumbnailSource::None, QStringLiteral("the first page cannot be drawn")};
        // Rounding in poppler can overshoot the box by a pixel.
        const QSize fitted = fittedSize(image.size(), box);
        if (fitted != image.size())
            image = image.scaled(fitted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        return {image, ThumbnailSource::Pdf, QString()};
    });
}
