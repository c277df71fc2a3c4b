#include "platform/mdindex/index/MDTextContent.h"

#include "platform/pdf/PdfFile.h"

#include <QFile>
#include <QStringDecoder>

#include <memory>

namespace MDTextContent {

QString ofTextFile(const QString& path, qsizetype maxBytes)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.read(maxBytes);
    // A stateful decoder keeps a multi-byte character cut at the bound back instead of turning
    // it into a replacement character.
    QStringDecoder decoder(QStringDecoder::Utf8);
    return decoder.decode(bytes);
}

QString ofPdf(const QString& path, qsizetype maxCharacters)
{
    const std::unique_ptr<PdfFile> document = PdfFile::open(path);
    if (!document || document->isLocked())
        return {};
    QString text;
    for (int i = 0; i < document->pageCount() && text.size() < maxCharacters; ++i) {
        const QString page = document->pageText(i);
        if (page.isNull())
            continue;
        if (!text.isEmpty())
            text += u'\n';
        text += page;
    }
    text.truncate(maxCharacters);
    return text;
}

} // namespace MDTextContent
