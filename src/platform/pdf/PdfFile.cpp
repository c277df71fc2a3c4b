#include "platform/pdf/PdfFile.h"

#include "platform/dynlib/LateLibrary.h"
#include "platform/pdf/abi/PdfModuleFunctions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#define VOSK_PDF_FUNCTIONS(F)                                                                      \
    F(voskPdfOpen) F(voskPdfClose) F(voskPdfIsLocked) F(voskPdfPageCount) F(voskPdfPageSize) \
    F(voskPdfDrawPage) F(voskPdfPageText)

VOSK_LATE_LIBRARY_TABLE(PdfModule, VOSK_PDF_FUNCTIONS);

namespace {

// The module built with the program that runs, by its full path (never one the loader would look
// for in other folders): a program of the build folder takes the build's, any other the one
// installed beside it.
QByteArray pdfModuleFile()
{
    const QFileInfo program(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath());
    const QString buildFolder = QFileInfo(QStringLiteral(VOSK_BUILD_DIR)).canonicalFilePath();
    if (!buildFolder.isEmpty() && program.filePath().startsWith(buildFolder + u'/'))
        return QByteArrayLiteral(VOSK_BUILT_PDF_MODULE);
    return QFile::encodeName(QDir::cleanPath(program.dir().filePath(QStringLiteral(VOSK_INSTALLED_PDF_MODULE))));
}

const PdfModule* pdfModule()
{
    static const PdfModule* const module =
        LateLibrary::openWithTable<PdfModule>(pdfModuleFile().constData(), "PDFs cannot be read");
    return module;
}

} // namespace

std::unique_ptr<PdfFile> PdfFile::open(const QString& path)
{
    const PdfModule* module = pdfModule();
    if (!module)
        return nullptr;
    void* document = module->voskPdfOpen(&path);
    if (!document)
        return nullptr;
    return std::unique_ptr<PdfFile>(new PdfFile(*module, document));
}

PdfFile::PdfFile(const PdfModule& module, void* document)
    : _module(module)
    , _document(document)
{
}

PdfFile::~PdfFile()
{
    _module.voskPdfClose(_document);
}

bool PdfFile::isLocked() const
{
    return _module.voskPdfIsLocked(_document);
}

int PdfFile::pageCount() const
{
    return _module.voskPdfPageCount(_document);
}

QSizeF PdfFile::pageSize(int index) const
{
    QSizeF size;
    return _module.voskPdfPageSize(_document, index, &size) ? size : QSizeF();
}

QImage PdfFile::drawPage(int index, double dpi) const
{
    QImage image;
    _module.voskPdfDrawPage(_document, index, dpi, &image);
    return image;
}

QString PdfFile::pageText(int index) const
{
    QString text;
    if (!_module.voskPdfPageText(_document, index, &text))
        return QString();
    // A page without text is read all the same.
    return text.isNull() ? QString(u""_qs) : text;
}
