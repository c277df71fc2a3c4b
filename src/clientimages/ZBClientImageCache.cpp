/*
 * Answers image lookups from a hash and turns a miss into a queue request that carries the asker
 * and its thread. When the bytes arrive they are decoded, stored under the request's URL and only
 * then announced, so the asker's next lookup can find them. Stores and hits stamp their entry from
 * one shared counter, and trimming drops the lowest stamps first. Methods ending in "Locked" need
 * the caller to hold the lock; it is not recursive, so code holding it must not call a method that
 * takes it.
 */
#include "clientimages/ZBClientImageCache.h"

#include "clientimages/ZBClientImageKeys.h"
#include "foundation/SystemInfo.h"
#include "foundation/ZBTimer.h"
#include "platform/notifications/NotificationCenter.h"
#include "platform/threads/ThreadContext.h"

#include <QDebug>

#include <algorithm>
#include <utility>

namespace {

// Stores and lookups of every cache advance it, each under its own cache's lock on its own thread.
std::atomic<quint64> gLastUsedStamp{0};

quint64 nextStamp()
{
    // Relaxed order is enough: the counter only has to give distinct, growing numbers and
    // publishes no other data.
    return gLastUsedStamp.fetch_add(1, std::memory_order_relaxed);
}

// Who asked for an image, and the thread to tell them on. Kept as the cache's object in the
// request, so the queue's one entry per client keeps the latest asker only.
struct ImageAsker {
    ZBImageCacheClientRef client;
    std::shared_ptr<ThreadContext> thread;
};

void tellAsker(const ImageAsker& asker, const QString& fullImagePath)
{
    if (!asker.thread || asker.client.expired())
        return;
    // Captures the weak reference, so a queued notice does not keep the asker alive.
    asker.thread->post([client = asker.client, fullImagePath] {
        // Looked at again on the asker's thread: it may have gone meanwhile.
        if (const std::shared_ptr<ZBImageCacheClient> alive = client.lock())
            alive->imageLoaded(fullImagePath);
    });
}

} // namespace

ZBClientImageCache::ZBClientImageCache(std::shared_ptr<ZBRequestQueue> server)
    : _maxImagesToCache(maxImagesForInstalledMemory(PhysicalMemoryInstalled()))
    , _server(std::move(server))
{
    // this, not a weak reference: the destructor removes the observer, and that waits for a call
    // under way, before any field the observer uses goes.
    _docFileChangedObserver = NotificationCenter::defaultCenter().addObserver(
        QString::fromLatin1(kDocFileChangedNotification), QVariant(), [this](const Notification& notification) {
            if (notification.object.typeId() == QMetaType::QString)
                clearAllEntriesWithPath(notification.object.toString());
        });
}

ZBClientImageCache::~ZBClientImageCache()
{
    NotificationCenter::defaultCenter().removeObserver(_docFileChangedObserver);
}

int ZBClientImageCache::count() const
{
    const std::lock_guard<std::mutex> guard(_allImagesLock);
    return int(allImages.size());
}

// --- Lookups ---------------------------------------------------------------------------------------

QImage ZBClientImageCache::imageForURL(const QString& imagePath, QSizeF size, const QString& format,
                                       const ZBImageCacheClientRef& client, float priority)
{
    if (imagePath.isEmpty())
        return QImage();
    return imageForKeys(keysForURL(imagePath, size, format), client, priority);
}

QImage ZBClientImageCache::imageForKeys(const QStringList& keys, const ZBImageCacheClientRef& client, float priority,
                                        bool* cached)
{
    if (cached)
        *cached = false;
    if (keys.size() < 3)
        return genericDocumentImage();
    QImage image;
    // Declared outside the locked block, so trimmed images are freed after the lock is released.
    std::vector<ZBClientImageCacheItem> dropped;
    {
        const std::lock_guard<std::mutex> guard(_allImagesLock);
        // Trimming happens on lookups, not on arrivals, so the cache can grow past its limit until
        // someone asks again. It runs before the search and may drop the very image wanted, which
        // then counts as a miss.
        if (needsTrimLocked())
            trimLocked(dropped);
        image = takeImageLocked(keys.at(0));
    }
    if (!image.isNull()) {
        if (cached)
            *cached = true;
        return image;
    }
    // The lock is released by now, so the queue is never entered while it is held.
    loadImage(keys.at(0), client, priority);
    if (useFileTypes())
        image = fileTypeImage(keys);
    if (image.isNull())
        image = genericDocumentImage();
    return image;
}

QImage ZBClientImageCache::imageForCompleteURLIfReady(const QString& fullImagePath)
{
    const std::lock_guard<std::mutex> guard(_allImagesLock);
    return takeImageLocked(fullImagePath);
}

QImage ZBClientImageCache::fileTypeImage(const QStringList& keys)
{
    if (keys.size() != 3 || keys.at(1).isEmpty())
        return genericDocumentImage();
    // For "a.pdf" at 48 by 48 in png the keys give "di/extension/pdf.48.48.png", an entry shared
    // by all files of that type and size.
    const QString placeholderPath = QStringLiteral("di/extension/") + keys.at(1) + keys.at(2);
    QImage image = imageForCompleteURLIfReady(placeholderPath);
    if (!image.isNull())
        return image;
    // With no client nobody hears of the icon's arrival; it shows from the next lookup that misses
    // its own image.
    loadImage(placeholderPath, ZBImageCacheClientRef(), 0);
    return genericDocumentImage();
}

QImage ZBClientImageCache::takeImageLocked(const QString& key)
{
    const auto found = allImages.find(key);
    if (found == allImages.end())
        return QImage();
    found->lastUsedStamp = nextStamp();
    // The returned QImage shares its pixels with the entry by reference count, so it stays valid
    // if the entry is dropped.
    return found->image;
}

void ZBClientImageCache::loadImage(const QString& fullImagePath, const ZBImageCacheClientRef& client, float priority)
{
    if (!_server)
        return;
    // The thread is taken here because the reply arrives on another one. An absent client gets no
    // thread, which tellAsker takes as nobody to tell.
    const ImageAsker asker{client, client.expired() ? nullptr : ThreadContext::current()};
    // shared_from_this needs the cache to be owned by a shared_ptr already; it throws otherwise,
    // so a subclass should be made through a factory.
    _server->submitRequest(fullImagePath, shared_from_this(), double(priority), false, QVariant::fromValue(asker),
                           priority == 0);
}

void ZBClientImageCache::abortLoadingImage(const QString& fullImagePath)
{
    if (_server)
        _server->stopLoading(fullImagePath, this);
}

// --- Arrivals --------------------------------------------------------------------------------------

void ZBClientImageCache::requestSucceeded(const ZBQueueRequestRef& request)
{
    const QByteArray data = request->data();
    // Empty or undecodable data stores nothing and tells nobody; the path stays a miss, and a
    // later lookup asks again.
    if (data.isEmpty())
        return;
    // Decoded before the lock is taken: a photo takes a worker a tenth of a second, and the main
    // thread's lookups wait for the lock.
    QImage image = imageFromData(data);
    if (image.isNull())
        return;
    ZBClientImageCacheItem replaced;
    {
        const std::lock_guard<std::mutex> guard(_allImagesLock);
        ZBClientImageCacheItem& item = allImages[request->url()];
        // The old image is moved out, not overwritten, so that its pixels are freed after the lock
        // is released.
        replaced = std::exchange(item, ZBClientImageCacheItem{std::move(image), nextStamp()});
    }
    tellAsker(request->objectForClient(this).value<ImageAsker>(), request->url());
}

void ZBClientImageCache::requestFailed(const ZBQueueRequestRef&)
{
    qWarning("the request failed");
}

// --- Dropping entries ------------------------------------------------------------------------------

void ZBClientImageCache::clearAllEntriesWithPath(const QString& filePath)
{
    const QString documentPath = documentImagePath(filePath);
    if (documentPath.isEmpty())
        return;
    // Locals are destroyed in reverse order: declared before the guard, this outlives it, and the
    // images are freed unlocked. releaseMemory and trimCache rely on the same order.
    std::vector<ZBClientImageCacheItem> dropped;
    const std::lock_guard<std::mutex> guard(_allImagesLock);
    // Visits every key, since one document may be cached in several sizes and formats.
    for (auto it = allImages.begin(); it != allImages.end();) {
        if (ClientImageKeys::isSizeOfDocumentImage(it.key(), documentPath)) {
            dropped.push_back(std::move(it.value()));
            it = allImages.erase(it);
        } else {
            ++it;
        }
    }
}

void ZBClientImageCache::releaseMemory()
{
    Items released;
    const std::lock_guard<std::mutex> guard(_allImagesLock);
    released.swap(allImages);
}

void ZBClientImageCache::trimCache()
{
    std::vector<ZBClientImageCacheItem> dropped;
    const std::lock_guard<std::mutex> guard(_allImagesLock);
    trimLocked(dropped);
}

bool ZBClientImageCache::needsTrimLocked() const
{
    // With an aim of 24 the limit is 28.8: 28 images stay, 29 cause a trim.
    return double(allImages.size()) > kTrimAboveAim * maxImagesToCache();
}

// At 29 images and an aim of 24 the excess is 5; times 1.1 that is 5.5, cut to 5, and one more
// makes 6, leaving 23. Called through trimCache there is no 1.2 margin, so 25 images also shrink
// to 23. At or below the aim nothing goes.
void ZBClientImageCache::trimLocked(std::vector<ZBClientImageCacheItem>& dropped)
{
    const qsizetype excess = allImages.size() - maxImagesToCache();
    const qsizetype toRemove = qsizetype(double(excess) * kTrimExcessFactor);
    if (toRemove <= 0)
        return;
    const ZBTimer timer;
    std::vector<std::pair<quint64, QString>> byAge;
    byAge.reserve(size_t(allImages.size()));
    // Copies the keys, as removing entries below would invalidate iterators into the hash.
    for (auto it = allImages.cbegin(); it != allImages.cend(); ++it)
        byAge.emplace_back(it->lastUsedStamp, it.key());
    std::sort(byAge.begin(), byAge.end());
    const qsizetype last = std::min<qsizetype>(toRemove + 1, qsizetype(byAge.size()));
    // The clock also covers collecting and sorting. Running out of time just leaves more entries,
    // and a later lookup trims again if the cache is still over its limit.
    for (qsizetype i = 0; i < last && timer.elapsedSeconds() < kMaxTrimSeconds; ++i)
        dropped.push_back(allImages.take(byAge[size_t(i)].second));
}

// --- Hooks of the subclasses -----------------------------------------------------------------------

QImage ZBClientImageCache::imageFromData(const QByteArray&) const
{
    // The null image makes requestSucceeded drop the reply, so without an override nothing is ever
    // cached.
    qWarning("I told you to override this!");
    return QImage();
}

QImage ZBClientImageCache::genericDocumentImage() const
{
    qWarning("Needs overriding");
    return QImage();
}

QImage ZBClientImageCache::genericFolderImage() const
{
    qWarning("Needs overriding");
    return QImage();
}
