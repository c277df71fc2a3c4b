#pragma once

// A PDF file read through poppler, whose libraries are loaded at the first PDF rather than with
// the program: linked in, their loading and relocation cost every start some 10 ms before main(),
// while most runs read no PDF. poppler lives in a module of the program's own (libvosk-pdf.so, in
// the build's or the installed library folder), opened once and kept.
//
// Threads: any; one object is used by one thread at a time. Owned by its caller.

#include <QImage>
#include <QSizeF>
#include <QString>

#include <memory>

struct PdfModule;

class PdfFile {
public:
    // The PDF at path; null when it cannot be read as one, or when the module cannot be opened
    // (said once in the log: PDFs then show their type's icon and give no text).
    static std::unique_ptr<PdfFile> open(const QString& path);
    ~PdfFile();
    PdfFile(const PdfFile&) = delete;
    PdfFile& operator=(const PdfFile&) = delete;

    bool isLocked() const;
    int pageCount() const;
    // The size in points of page index (from 0), its own rotation applied; empty when the page
    // cannot be read.
    QSizeF pageSize(int index) const;
    // Page index drawn antialiased at dpi; null when it cannot be.
    QImage drawPage(int index, double dpi) const;
    // The text of page index; null when the page cannot be read.
    QString pageText(int index) const;

private:
    PdfFile(const PdfModule& module, void* document);

    const PdfModule& _module;
    void* const _document;
};
