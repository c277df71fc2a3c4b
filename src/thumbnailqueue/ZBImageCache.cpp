/*
 * Answers thumbnail requests from a map of encoded images and turns a miss into a render that
 * fills the map later. A request is made into a text key and looked up; without an entry, the
 * render submitted carries that key in its request, and imageReady encodes the outcome and stores
 * it under the same key. The caller is not called back, so it has to ask again. A failed render is
 * stored as well, with empty data, which counts as an answer and so stops further renders. Request
 * threads, render callbacks and the trimming worker meet only in the map, under its lock.
 */
#include "thumbnailqueue/ZBImageCache.h"

#include "foundation/ImageConversions.h"
#include "foundation/SystemInfo.h"
#include "foundation/ZBTimer.h"
#include "images/ZBCGImage.h"
#include "images/ZBImageUtils.h"
#include "platform/threads/WorkerThread.h"

#include <QCoreApplication>

#include <climits>
#include <cmath>

namespace {

constexpr float kThumbnailJPEGQuality = 0.6f;
// A failure sorts ahead of every stored thumbnail, so the memory pass never drops it first.
constexpr double kFailureDateAhead = 3600;

// Truncated toward zero; sizes beyond int (from a client's query) are pinned rather than overflow.
int truncatedSide(double side)
{
    // NaN compares false with every number, so the bounds below cannot be relied on to pin it, and
    // converting it to int is undefined.
    if (std::isnan(side))
        return 0;
    // 128.9 gives 128, -0.5 gives 0 and 1e12 gives 2147483647.
    return int(std::trunc(qBound(double(INT_MIN), side, double(INT_MAX))));
}

} // namespace

ZBImageCache::Renderer ZBImageCache::Renderer::quickLook()
{
    Renderer renderer;
    renderer.busy = [] { return ZBQuickLook::busy(); };
    renderer.submit = [](const QString& path, QSizeF size, const QVariantMap& request, std::weak_ptr<void> owner,
                         ZBQuickLook::Callback callback) {
        // The last argument leaves the callback on the render thread, so the encoding in
        // imageReady does not hold up the main thread.
        ZBQuickLook::thumbnailImageCreate(path, size, request, std::move(owner), std::move(callback), false);
    };
    return renderer;
}

std::shared_ptr<ZBImageCache> ZBImageCache::create()
{
    return create(Options());
}

std::shared_ptr<ZBImageCache> ZBImageCache::create(Options options)
{
    std::shared_ptr<ZBImageCache> cache(new ZBImageCache(std::move(options)));
    // Started only after the constructor has filled in the options, because the worker's timer
    // reads them from another thread.
    cache->startWorker();
    return cache;
}

std::shared_ptr<ZBImageCache> ZBImageCache::defaultCache()
{
    static auto* sDefaultCache = [] {
        qAddPostRoutine(stopDefaultCacheWorker);
        // The shared pointer itself sits on the heap and is never deleted, so static destruction
        // cannot drop the last owner while a render still refers to the cache.
        return new std::shared_ptr<ZBImageCache>(create());
    }();
    return *sDefaultCache;
}

void ZBImageCache::stopDefaultCacheWorker()
{
    defaultCache()->_workerThread->stop();
}

ZBImageCache::ZBImageCache(Options options)
    : _options(std::move(options))
{
    if (!_options.clock)
        _options.clock = ZBTimer::monotonicSeconds;
    if (!_options.installedMemory)
        _options.installedMemory = PhysicalMemoryInstalled;
    // Judged by submit alone: without it a busy given by itself is replaced too. With submit set
    // and busy unset, the queue counts as never busy.
    if (!_options.renderer.submit)
        _options.renderer = Renderer::quickLook();
    // Keys are unique per file and size: interning them would only grow the shared pool.
    _storedImages.keysAreReadOnly();
}

ZBImageCache::~ZBImageCache()
{
    // The worker's timer calls into this object: it ends before anything else goes.
    if (_workerThread)
        _workerThread->stop();
}

ZBImageCacheKey ZBImageCache::keyForImage(const QString& path, QSizeF size, bool makeJPEG)
{
    // "/a/b.pdf" at 128.7 by 96 as JPEG gives "/a/b.pdf.128.96.jpg", the same key as at 128.2 by
    // 96. The path is joined on outside the format string, so a percent sign in it stays plain
    // text.
    return path
        + QString::asprintf(makeJPEG ? ".%d.%d.jpg" : ".%d.%d.png", truncatedSide(size.width()),
                            truncatedSide(size.height()));
}

ZBThumbnailData ZBImageCache::imageDataIfCached(const ZBImageCacheKey& key)
{
    // Lookup and renewal share one hold of the lock, so a memory pass cannot drop the entry
    // between them.
    std::lock_guard lock(_storedImages.syncObject());
    const std::shared_ptr<ZBImageCacheEntry> entry = _storedImages.objectForKey_NoLock(key);
    if (!entry)
        return std::nullopt;
    entry->date = now();
    return entry->imageData;
}

ZBThumbnailData ZBImageCache::imageDataAddToQueueIfNotBusy(const QString& path, QSizeF size, bool makeJPEG)
{
    const QString key = keyForImage(path, size, makeJPEG);
    std::optional<QByteArray> data = imageDataIfCached(key);
    // A failure entry has a value, though an empty one, so it does not get here. The answer
    // returned is the one looked up before submitting, even if the render ends at once.
    if (!data && !(_options.renderer.busy && _options.renderer.busy()))
        addImageToQueue(key, path, size, makeJPEG);
    return data;
}

ZBThumbnailData ZBImageCache::imageData(const QString& path, QSizeF size, bool makeJPEG)
{
    const QString key = keyForImage(path, size, makeJPEG);
    std::optional<QByteArray> data = imageDataIfCached(key);
    if (!data)
        addImageToQueue(key, path, size, makeJPEG);
    return data;
}

bool ZBImageCache::imageCouldBeAvailable(const QString& path, QSizeF size, bool makeJPEG) const
{
    // The date is not renewed, so asking this does not keep an entry from being trimmed. No entry
    // means no recorded failure, hence true.
    const std::shared_ptr<ZBImageCacheEntry> entry = _storedImages.objectForKey(keyForImage(path, size, makeJPEG));
    return !entry || !entry->imageData.isEmpty();
}

std::shared_ptr<ZBCGImage> ZBImageCache::imageIfCachedOrDataCached(const ZBImageCacheKey& key)
{
    const std::optional<QByteArray> data = imageDataIfCached(key);
    if (!data)
        return nullptr;
    return std::make_shared<ZBCGImage>(data->isEmpty() ? QImage() : CGImageCreateFromData(*data));
}

QImage ZBImageCache::imageAddToQueue(const QString& path, QSizeF size, bool makeJPEG)
{
    const QString key = keyForImage(path, size, makeJPEG);
    // A failed render passes this test too, as an object around a null image: the caller gets a
    // null QImage, as for a miss, but nothing is submitted.
    if (const auto image = imageIfCachedOrDataCached(key))
        return image->imageRef();
    addImageToQueue(key, path, size, makeJPEG);
    return QImage();
}

QImage ZBImageCache::imageAddToQueueIfNotBusy(const QString& path, QSizeF size, bool makeJPEG)
{
    const QString key = keyForImage(path, size, makeJPEG);
    if (const auto image = imageIfCachedOrDataCached(key))
        return image->imageRef();
    if (!(_options.renderer.busy && _options.renderer.busy()))
        addImageToQueue(key, path, size, makeJPEG);
    return QImage();
}

void ZBImageCache::addImageToQueue(const ZBImageCacheKey& key, const QString& path, QSizeF size, bool makeJPEG)
{
    // The callback receives nothing but this map, so all that imageReady needs to encode and file
    // the result travels in it.
    const QVariantMap request{
        {kZBThumbnailRequestFileKey, path},
        {QStringLiteral("lookupKey"), key},
        {QStringLiteral("makeJPEG"), makeJPEG},
        {QStringLiteral("width"), truncatedSide(size.width())},
        {QStringLiteral("height"), truncatedSide(size.height())},
    };
    // The queue calls back only while it holds this cache alive through the weak owner.
    _options.renderer.submit(path, size, request, weak_from_this(),
                             [this](const QVariantMap& result) { imageReady(result); });
}

void ZBImageCache::imageReady(const QVariantMap& request)
{
    const QString key = request.value(QStringLiteral("lookupKey")).toString();
    if (key.isEmpty())
        return;
    ZBImageCacheEntry entry;
    entry.key = key;
    const std::shared_ptr<ZBCGImage> rendered = thumbnailRequestImage(request);
    const QImage image = rendered ? rendered->imageRef() : QImage();
    if (!image.isNull()) {
        const bool makeJPEG = request.value(QStringLiteral("makeJPEG")).toBool();
        entry.imageData = ZBImageUtils::createDataForCGImage(image, makeJPEG, kThumbnailJPEGQuality);
        // Not encodable: nothing stored, so the next request renders again.
        if (entry.imageData.isEmpty())
            return;
        // These are the sizes asked for, which may differ from those of the rendered image.
        entry.width = request.value(QStringLiteral("width")).toInt();
        entry.height = request.value(QStringLiteral("height")).toInt();
        entry.date = now();
    } else {
        // At clock 100 a failure is dated 3700, ahead of a thumbnail used at 100. Its data stays
        // empty, which is what marks it as failed.
        entry.date = now() + kFailureDateAhead;
    }
    storeEntry(entry);
}

void ZBImageCache::storeEntry(const ZBImageCacheEntry& entry)
{
    // A new object replaces the old pointer instead of changing the old entry, so a reader still
    // holding that one keeps its data whole.
    _storedImages.setObject(std::make_shared<ZBImageCacheEntry>(entry), entry.key);
}

void ZBImageCache::clearCacheForPath(const QString& path)
{
    if (path.isEmpty())
        return;
    // Held over listing and removal, so no matching entry is stored in between; the removals lock
    // again, which the recursive lock allows. Renders under way are not stopped and may store
    // their results afterwards.
    std::lock_guard lock(_storedImages.syncObject());
    const QList<QString> keys = _storedImages.allKeys();
    for (const QString& key : keys) {
        if (key.startsWith(path))
            _storedImages.removeObjectForKey(key);
    }
}

void ZBImageCache::clearAllCaches()
{
    _storedImages.removeAllObjects();
}
