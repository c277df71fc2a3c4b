#include "server/ZBServerImages.h"

#include "filetypes/ZBFileType.h"
#include "foundation/ClientCodes.h"
#include "foundation/ThumbnailFormat.h"
#include "serverhtml/ZBDocumentPage.h"
#include "images/ZBImageUtils.h"
#include "thumbnailqueue/QuickLookQueue.h"
#include "thumbnailqueue/ZBImageCache.h"

#include <QFileInfo>

#include <mutex>

namespace {

std::mutex sPrefetchLock;
QSizeF sPrefetchSize;   // guarded by sPrefetchLock

constexpr float kServerJPEGQuality = 0.85f;
constexpr int kHighQualityInterpolation = 3;
// The size of the picture a web page shows for a clicked document.
const QSizeF kDocClickSize(200, 400);

const QString kImageKey = QStringLiteral("image");

// Queues the renders of thumbnails asked for ahead, from a thread of the thumbnail queue itself
// and before the renders waiting there: queued on the thread that asks (the server's, with a
// window's requests about to come), the first starts of the queue's threads held it up 15 to 30 ms.
class PrefetchOperation final : public QuickLookOperation {
public:
    static constexpr int kPriority = 1;
    PrefetchOperation(QStringList paths, QSizeF size)
        : _paths(std::move(paths))
        , _size(size)
    {
    }
    void main() override
    {
        const std::shared_ptr<ZBImageCache> cache = ZBImageCache::defaultCache();
        // A render already queued for the same thumbnail is not queued again.
        for (const QString& path : std::as_const(_paths))
            cache->imageData(path, _size, ZBServerImages::thumbnailIsJPEG(path));
    }

private:
    const QStringList _paths;
    const QSizeF _size;
};

// The clients name the places' images by their system names; the icon theme has the same
// pictures under its own names.
struct SystemImageName {
    const char16_t* system;
    const char16_t* theme;
};
constexpr SystemImageName kSystemImageNames[] = {
    {u"NSComputer", u"computer"},
    {u"NSNetwork", u"network-workgroup"},
};

QString drawnImageName(const QString& name)
{
    for (const SystemImageName& entry : kSystemImageNames) {
        if (name == QStringView(entry.system))
            return QString::fromUtf16(entry.theme);
    }
    return name;
}

} // namespace

namespace ZBServerImages {

void image(ZBServerReply& reply)
{
    const ZBImagePath path = reply.value(QStringLiteral("path")).toString();
    // Web clients see only the documents the index holds, as their pages and downloads do; this
    // program's windows show the images of any folder they list.
    const qint64 client = reply.value(QStringLiteral("clientType")).toLongLong();
    if (client != 0 && client != kVoskClient) {
        const ImagePathParts parts = parseImagePath(path);
        if (parts.kind == ImagePathParts::Kind::Document && !ZBDocumentPage::indexKnows(parts.key))
            return;
    }
    reply.insert(kImageKey, imageForPath(path));
}

void docClick(ZBServerReply& reply)
{
    // The path follows the marker as it stands: the page wrote it unescaped.
    const QString query = reply.value(QStringLiteral("query")).toString();
    const QLatin1StringView marker("&dl");
    const qsizetype at = query.indexOf(marker);
    if (at < 0)
        return;
    const QByteArray bytes = documentImage(query.mid(at + marker.size()), kDocClickSize, false);
    if (bytes.isEmpty())
        reply.insert(QStringLiteral("searchdone"), false);
    else
        reply.insert(kImageKey, bytes);
}

QByteArray imageForPath(const ZBImagePath& path)
{
    const ImagePathParts parts = parseImagePath(path);
    switch (parts.kind) {
    case ImagePathParts::Kind::Document:
        return documentImage(parts.key, parts.size, parts.makeJPEG);
    case ImagePathParts::Kind::TypeIcon:
        return fileTypeIcon(parts.key, parts.size, parts.makeJPEG);
    case ImagePathParts::Kind::NamedImage:
        return namedIcon(parts.key, parts.size, parts.makeJPEG);
    case ImagePathParts::Kind::Extension:
        return fileTypeIcon(ZBFileType::utiForFileExtension(parts.key), parts.size, parts.makeJPEG);
    case ImagePathParts::Kind::Unknown:
        break;
    }
    return QByteArray();
}

QByteArray documentImage(const QString& path, QSizeF size, bool makeJPEG)
{
    const ZBThumbnailData data = ZBImageCache::defaultCache()->imageDataAddToQueueIfNotBusy(path, size, makeJPEG);
    if (!data)
        return kBusyMark;
    if (!data->isEmpty())
        return *data;
    return fileIcon(path, size, makeJPEG);
}

bool documentImageReady(const QString& path, QSizeF size, bool makeJPEG)
{
    return ZBImageCache::defaultCache()->imageDataIfCached(ZBImageCache::keyForImage(path, size, makeJPEG)).has_value();
}

QByteArray fileIcon(const QString& path, QSizeF size, bool makeJPEG)
{
    return sizedImage(ZBImageUtils::cgIconForFileCreate(path, size), size, makeJPEG);
}

QByteArray fileTypeIcon(const QString& uti, QSizeF size, bool makeJPEG)
{
    return sizedImage(ZBImageUtils::cgIconForFileTypeCreate(uti, size), size, makeJPEG);
}

QByteArray namedIcon(const QString& name, QSizeF size, bool makeJPEG)
{
    return sizedImage(ZBImageUtils::cgNamedImageCreate(drawnImageName(name), size), size, makeJPEG);
}

QByteArray sizedImage(const QImage& image, QSizeF size, bool makeJPEG)
{
    const QImage fitted = ZBImageUtils::resizeImageIfNeededCreate(image, size, kHighQualityInterpolation);
    return ZBImageUtils::createDataForCGImage(fitted, makeJPEG, kServerJPEGQuality);
}

void setPrefetchedThumbnailSize(QSizeF size)
{
    const std::lock_guard guard(sPrefetchLock);
    sPrefetchSize = size;
}

QSizeF prefetchedThumbnailSize()
{
    const std::lock_guard guard(sPrefetchLock);
    return sPrefetchSize;
}

bool thumbnailIsJPEG(const QString& path)
{
    return thumbnailAskedAsJPEG(QFileInfo(path).suffix());
}

void prefetchDocumentThumbnails(const QStringList& paths)
{
    const QSizeF size = prefetchedThumbnailSize();
    if (size.isEmpty() || paths.isEmpty())
        return;
    QuickLookQueue::shared().add(std::make_shared<PrefetchOperation>(paths, size), PrefetchOperation::kPriority);
}

} // namespace ZBServerImages
