#include "platform/mdindex/index/MDTextContent.h"

#include <QFile>
#include <QStringDecoder>

#include <poppler-qt6.h>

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
    std::unique_ptr<Poppler::Document> document = Poppler::Document::load(path);
    if (!document || document->isLocked())
        return {};
    QString text;
    for (int i = 0; i < document->numPages() && text.size() < maxCharacters; ++i) {
        std::unique_ptr<Poppler::Page> page = document->page(i);
        if (!page)
            continue;
        if (!text.isEmpty())
            text += u'\n';
        text += page->text(QRectF());
    }
    text.truncate(maxCharacters);
    return text;
}

} // namespace MDTextContent
