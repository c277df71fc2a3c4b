// Image paths and keys of the client image cache, and the image paths of a server's reply items.
// The escaping is the one the server undoes when it reads an image path.

#include "clientimages/ZBClientImageCache.h"
#include "clientimages/ZBClientImageKeys.h"

#include "foundation/NSStringRusksAdditions.h"

#include <QVariant>

#include <algorithm>
#include <climits>

namespace {

const QString kDocumentImageKind = QStringLiteral("di/doc");

// The bytes of one 200 by 200 image of four bytes a pixel, the unit of the aim.
constexpr double kBytesPerImage = 160000.0;
constexpr double kMemoryNotForImages = 500000000.0;
constexpr double kShareForImages = 0.02;
constexpr double kLeastImageBytes = 3e7;
constexpr double kMostImageBytes = 1e8;

// A PDF below this many bytes is downloaded as it is instead of shown in a viewer page.
constexpr double kLargestDownloadedPDF = 3000000.0;

// A side truncated towards zero, pinned to what an int holds (NaN counts as 0).
int truncatedSide(double side)
{
    if (!(side > INT_MIN))
        return side < 0 ? INT_MIN : 0;
    return side >= double(INT_MAX) ? INT_MAX : int(side);
}

// The text after the last "." of the path's last component (trailing "/" ignored); maybe empty.
QString pathExtension(const QString& path)
{
    QStringView rest(path);
    while (rest.size() > 1 && rest.endsWith(u'/'))
        rest.chop(1);
    const QStringView component = rest.sliced(rest.lastIndexOf(u'/') + 1);
    const qsizetype dot = component.lastIndexOf(u'.');
    return dot < 0 ? QString() : component.sliced(dot + 1).toString();
}

bool isWholeNumber(QStringView text)
{
    if (text.startsWith(u'-'))
        text = text.sliced(1);
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) { return c.isDigit(); });
}

QString escapedPathField(const QVariant& pathField)
{
    const QString path = pathField.toString();
    return path.isEmpty() ? QString() : stringByAddingPercentEscapesURLArgument(path);
}

QString escapedPath(const QVariantMap& replyItem)
{
    return escapedPathField(replyItem.value(QStringLiteral("path")));
}

// A reply item's thumbnail path from its "iURL" and "path" fields (invalid when it has none).
QString thumbnailPath(const QVariant& iURLField, const QVariant& path)
{
    if (!iURLField.isValid())
        return QString();
    const QString iURL = iURLField.toString();
    if (iURL != kDocumentImageKind)
        return iURL.isEmpty() ? QStringLiteral("") : iURL;
    const QString escaped = escapedPathField(path);
    return escaped.isEmpty() ? QStringLiteral("") : kDocumentImageKind + escaped;
}

// A folder's path may come with or without its trailing "/": both name the one folder.
QStringView withoutTrailingSlashes(QStringView path)
{
    while (path.endsWith(u'/'))
        path.chop(1);
    return path;
}

} // namespace

namespace ClientImageKeys {

bool isSizeOfDocumentImage(const QString& key, const QString& documentPath)
{
    // ".", width, ".", height, ".", format: the format holds no dot, the sides are whole numbers.
    const qsizetype formatDot = key.lastIndexOf(u'.');
    const qsizetype heightDot = formatDot > 0 ? key.lastIndexOf(u'.', formatDot - 1) : -1;
    const qsizetype widthDot = heightDot > 0 ? key.lastIndexOf(u'.', heightDot - 1) : -1;
    if (widthDot < 0)
        return false;
    const QStringView view(key);
    if (!isWholeNumber(view.sliced(widthDot + 1, heightDot - widthDot - 1))
        || !isWholeNumber(view.sliced(heightDot + 1, formatDot - heightDot - 1)))
        return false;
    return withoutTrailingSlashes(view.first(widthDot)) == withoutTrailingSlashes(documentPath);
}

} // namespace ClientImageKeys

QStringList ZBClientImageCache::keysForURL(const QString& imagePath, QSizeF size, const QString& format)
{
    if (imagePath.isEmpty())
        return {};
    const QString sizeSuffix = QLatin1Char('.') + QString::number(truncatedSide(size.width())) + QLatin1Char('.')
                               + QString::number(truncatedSide(size.height())) + QLatin1Char('.') + format;
    const QString fullPath = imagePath.startsWith(QLatin1String("images/")) ? imagePath : imagePath + sizeSuffix;
    return {fullPath, pathExtension(imagePath), sizeSuffix};
}

QString ZBClientImageCache::documentImagePath(const QString& filePath)
{
    const QString escaped = stringByAddingPercentEscapesURLArgument(filePath);
    return escaped.isEmpty() ? QString() : kDocumentImageKind + escaped;
}

int ZBClientImageCache::maxImagesForInstalledMemory(double installedBytes)
{
    const double imageBytes =
        std::clamp((installedBytes - kMemoryNotForImages) * kShareForImages, kLeastImageBytes, kMostImageBytes);
    return int(imageBytes / kBytesPerImage);
}

QString ZBClientImageCache::iconURL(const QVariantMap& replyItem)
{
    return iconURL(replyItem.value(QStringLiteral("iconURL")), replyItem.value(QStringLiteral("iURL")),
                   replyItem.value(QStringLiteral("path")));
}

QString ZBClientImageCache::iconURL(const QVariant& icon, const QVariant& iURL, const QVariant& path)
{
    if (icon.typeId() != QMetaType::QString || icon.toString().isEmpty())
        return QStringLiteral("");
    if (icon.toString() == QLatin1String("image"))
        return thumbnailPath(iURL, path);
    return icon.toString();
}

QString ZBClientImageCache::viewerURL(const QVariantMap& replyItem)
{
    const QString viewer = replyItem.value(QStringLiteral("viewerURL")).toString();
    const QString escaped = escapedPath(replyItem);
    if (viewer.isEmpty() || escaped.isEmpty())
        return QStringLiteral("");
    const double fileSize = replyItem.value(QStringLiteral("fileSize")).toDouble();
    if (fileSize < kLargestDownloadedPDF && escaped.endsWith(QLatin1String(".pdf")))
        return QStringLiteral("dl") + escaped;
    QString suffix = replyItem.value(QStringLiteral("viewerSuffix")).toString();
    if (suffix.isEmpty())
        suffix = QStringLiteral(".html");
    return viewer + escaped + suffix;
}

QString ZBClientImageCache::downloadURL(const QVariantMap& replyItem)
{
    const QString escaped = escapedPath(replyItem);
    return escaped.isEmpty() ? QStringLiteral("") : QStringLiteral("dl") + escaped;
}

QString ZBClientImageCache::imageURL(const QVariantMap& replyItem)
{
    const auto found = replyItem.constFind(QStringLiteral("iURL"));
    if (found == replyItem.constEnd())
        return QString();
    return thumbnailPath(*found, replyItem.value(QStringLiteral("path")));
}

QRectF ZBClientImageCache::makeOptimalFrame(QSizeF imageSize, const QRectF& destFrame)
{
    if (!(imageSize.width() > 0))
        return QRectF(destFrame.center(), QSizeF(0, 0));
    const double scale = std::min(destFrame.width() / imageSize.width(), 2.0);
    const QSizeF scaled = imageSize * scale;
    return QRectF(destFrame.x() + (destFrame.width() - scaled.width()) / 2,
                  destFrame.y() + (destFrame.height() - scaled.height()) / 2, scaled.width(), scaled.height());
}
