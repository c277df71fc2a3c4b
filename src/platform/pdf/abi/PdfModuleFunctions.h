#pragma once

// The functions of the program's PDF module (../module/PdfModule.cpp), the one piece of the program
// linked to poppler, looked up by name once the module is opened (PdfFile.cpp). Each works on a
// document the module opened; none keeps a pointer it was given. C names, so the lookup needs no
// mangling; the types are Qt's, which the module shares with the program.

#include <QImage>
#include <QSizeF>
#include <QString>

extern "C" {

// The document at path, or null when poppler cannot read it as a PDF.
void* voskPdfOpen(const QString* path);
void voskPdfClose(void* document);
bool voskPdfIsLocked(void* document);
int voskPdfPageCount(void* document);
// The size in points of page index (from 0), its own rotation applied; false when the page cannot
// be read.
bool voskPdfPageSize(void* document, int index, QSizeF* size);
// Page index drawn antialiased at dpi; a null image when it cannot be.
void voskPdfDrawPage(void* document, int index, double dpi, QImage* image);
// The text of page index; false when the page cannot be read.
bool voskPdfPageText(void* document, int index, QString* text);

} // extern "C"
