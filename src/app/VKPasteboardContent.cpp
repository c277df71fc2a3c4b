/*
 * Turns the data of a drag, drop or paste into at most one kind of search content. While a drag
 * hovers, acceptsDrag looks only at formats, paths and file headers; read then does the costly
 * work once, decoding image data as the last resort. Both share the same path filter and list of
 * image types. The colours that come of the content are put into a search by
 * colourSearchFromTemplate, which gives an empty string when it has nothing to fill in.
 */
#include "app/VKPasteboardContent.h"

#include "foundation/NSStringRusksAdditions.h"
#include "images/ZBPaletteColour.h"
#include "platform/imagedecode/ScaledDecode.h"
#include "volumes/PathUtils.h"

#include <QBuffer>
#include <QColor>
#include <QImageReader>
#include <QMimeData>
#include <QUrl>

namespace {

constexpr int kDroppedImageSide = 128;
// Image data other programs put on a pasteboard, most common first.
const char* const kImageDataTypes[] = {"image/png", "image/jpeg", "image/bmp", "image/gif", "image/tiff", "image/webp"};

// Keeps the order of the URLs and leaves out remote ones, so data holding only web addresses
// counts as having no files.
QStringList localPaths(const QMimeData& data)
{
    QStringList paths;
    if (!data.hasUrls())
        return paths;
    for (const QUrl& url : data.urls()) {
        if (url.isLocalFile())
            paths.append(url.toLocalFile());
    }
    return paths;
}

// An image whose header says it fits the decoder's bound, read fitted into the side.
QImage readBounded(QImageReader& reader)
{
    const QSize size = reader.size();
    // The size comes from the header, before any pixels are decoded; a format that cannot tell its
    // size is refused. The product is taken in 64 bits, since 65536 by 65536 would overflow an
    // int.
    if (!size.isValid() || qint64(size.width()) * size.height() > kMaxDecodePixels)
        return QImage();
    // 4000 by 3000 becomes 128 by 96. A strip of 10000 by 20 would come to 128 by 0, so each side
    // is held to at least 1. Smaller images are enlarged.
    reader.setScaledSize(size.scaled(kDroppedImageSide, kDroppedImageSide, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
    reader.setAutoTransform(true);
    return reader.read();
}

QImage imageFromData(const QMimeData& data)
{
    for (const char* type : kImageDataTypes) {
        const QString mime = QString::fromLatin1(type);
        if (!data.hasFormat(mime))
            continue;
        // The reader uses the buffer and the buffer uses these bytes, so they must be declared in
        // this order.
        QByteArray bytes = data.data(mime);
        QBuffer buffer(&bytes);
        QImageReader reader(&buffer);
        const QImage image = readBounded(reader);
        // Data that cannot be read does not end the search: the next type on offer is tried.
        if (!image.isNull())
            return image;
    }
    return QImage();
}

// Asks only for the names of the formats and fetches no bytes, which keeps it cheap during a drag.
bool hasImageData(const QMimeData& data)
{
    for (const char* type : kImageDataTypes) {
        if (data.hasFormat(QString::fromLatin1(type)))
            return true;
    }
    return false;
}

} // namespace

bool VKPasteboardContent::acceptsDrag(const QMimeData& data)
{
    if (data.hasColor() || hasImageData(data))
        return true;
    const QStringList paths = localPaths(data);
    if (paths.size() == 1 && IsDirectory(paths.first()))
        return true;
    // Files whose format an image reader knows, judged by their headers alone.
    return !paths.isEmpty() && !QImageReader::imageFormat(paths.first()).isEmpty();
}

VKPasteboardContent VKPasteboardContent::read(const QMimeData& data)
{
    VKPasteboardContent content;
    if (data.hasColor()) {
        // The colour may be given in another model such as HSV, so it is converted before its red,
        // green and blue are read as fractions.
        const QColor colour = qvariant_cast<QColor>(data.colorData()).toRgb();
        content.kind = Kind::Colour;
        content.colourIndex = ZBPaletteColour::rgbToSpotColourIndex(colour.redF(), colour.greenF(), colour.blueF());
        return content;
    }
    const QStringList paths = localPaths(data);
    if (!paths.isEmpty()) {
        // Two folders, or a folder beside a file, are taken as Files.
        if (paths.size() == 1 && IsDirectory(paths.first())) {
            content.kind = Kind::Folder;
            content.folder = paths.first();
        } else {
            content.kind = Kind::Files;
            content.paths = paths;
        }
        return content;
    }
    QImage image = imageFromData(data);
    if (!image.isNull()) {
        content.kind = Kind::Image;
        content.image = std::move(image);
    }
    return content;
}

QString colourSearchFromTemplate(const QString& templateURL, const QString& colours)
{
    if (templateURL.isEmpty() || colours.isEmpty())
        return QString();
    return stringByReplacingLITERALOccurrencesOfString(templateURL, QStringLiteral("xxxColorsxxx"), colours);
}
