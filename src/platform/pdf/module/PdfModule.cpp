// The program's PDF module: poppler behind the functions PdfFile looks up (abi/PdfModuleFunctions.h).

#include "platform/pdf/abi/PdfModuleFunctions.h"

#include <poppler-qt6.h>

#include <memory>

namespace {

Poppler::Document* documentOf(void* document)
{
    return static_cast<Poppler::Document*>(document);
}

// Null both for an index outside 0 to numPages() - 1 and for a page poppler cannot load, so
// callers need a single test before they use the page.
std::unique_ptr<Poppler::Page> pageOf(void* document, int index)
{
    if (index < 0 || index >= documentOf(document)->numPages())
        return nullptr;
    return documentOf(document)->page(index);
}

} // namespace

extern "C" {

__attribute__((visibility("default"))) void* voskPdfOpen(const QString* path)
{
    // Ownership passes out as a bare pointer, which the caller must give back through voskPdfClose
    // exactly once; a failed load releases as null.
    return Poppler::Document::load(*path).release();
}

__attribute__((visibility("default"))) void voskPdfClose(void* document)
{
    delete documentOf(document);
}

__attribute__((visibility("default"))) bool voskPdfIsLocked(void* document)
{
    return documentOf(document)->isLocked();
}

__attribute__((visibility("default"))) int voskPdfPageCount(void* document)
{
    return documentOf(document)->numPages();
}

__attribute__((visibility("default"))) bool voskPdfPageSize(void* document, int index, QSizeF* size)
{
    const std::unique_ptr<Poppler::Page> page = pageOf(document, index);
    if (!page)
        return false;
    *size = page->pageSizeF();
    return true;
}

__attribute__((visibility("default"))) void voskPdfDrawPage(void* document, int index, double dpi, QImage* image)
{
    const std::unique_ptr<Poppler::Page> page = pageOf(document, index);
    // The image is left untouched here; PdfFile::drawPage passes in a default-made one, so its
    // caller sees a null image.
    if (!page)
        return;
    // Render hints belong to the document, not to the page, so they must be set before
    // renderToImage and stay on for later pages.
    documentOf(document)->setRenderHint(Poppler::Document::Antialiasing);
    documentOf(document)->setRenderHint(Poppler::Document::TextAntialiasing);
    *image = page->renderToImage(dpi, dpi);
}

__attribute__((visibility("default"))) bool voskPdfPageText(void* document, int index, QString* text)
{
    const std::unique_ptr<Poppler::Page> page = pageOf(document, index);
    if (!page)
        return false;
    *text = page->text(QRectF());
    // True even when the page holds no text, which lets PdfFile::pageText tell an empty page from
    // an unreadable one.
    return true;
}

} // extern "C"
