// The first page of a PDF, drawn by poppler at the resolution that makes it fit the box.

#include "platform/thumbnails/Thumbnailer.h"

#include "platform/pdf/PdfFile.h"
#include "platform/thumbnails/ThumbnailGuard.h"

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
        const std::unique_ptr<PdfFile> document = PdfFile::open(path);
        if (!document)
            return {QImage(), ThumbnailSource::None, QStringLiteral("not a readable PDF")};
        if (document->isLocked())
            return {QImage(), ThumbnailSource::None, QStringLiteral("the PDF is locked")};
        if (document->pageCount() < 1)
            return {QImage(), ThumbnailSource::None, QStringLiteral("the PDF has no pages")};
        const QSizeF points = document->pageSize(0);
        if (!points.isValid())
            return {QImage(), ThumbnailSource::None, QStringLiteral("the first page cannot be read")};
        if (points.isEmpty())
            return {QImage(), ThumbnailSource::None, QStringLiteral("the first page is empty")};
        const double scale = std::min(box.width() / points.width(), box.height() / points.height());
        const double dpi = kPointsPerInch * scale;

        QImage image = document->drawPage(0, dpi);
        if (image.isNull())
            return {QImage(), ThumbnailSource::None, QStringLiteral("the first page cannot be drawn")};
        // Rounding in poppler can overshoot the box by a pixel.
        const QSize fitted = fittedSize(image.size(), box);
        if (fitted != image.size())
            image = image.scaled(fitted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        return {image, ThumbnailSource::Pdf, QString()};
    });
}
