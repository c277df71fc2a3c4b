#pragma once

// The query server's store of encoded document thumbnails (JPEG or PNG bytes by path, size and
// format). A lookup answers at once from memory; a miss submits a render to the rendering queue
// (ZBQuickLook) and answers "not ready" (an empty optional), and the client asks again. The
// render's callback encodes and stores the result; a render that made nothing leaves a failure
// entry (empty data), answered with the file's icon until the file's entries are cleared. A
// worker thread trims the store every minute to a budget that follows the installed memory,
// keeping the most recently used thumbnails.
//
// One cache per process (defaultCache); tests make their own with a fake clock and renderer.
// Every member may be called from any thread; one recursive lock (the map's) guards the store.
// A cache must outlive the renders it submitted, or they find it gone and drop their result.

#include "foundation/ZBDictionary.h"
#include "thumbnailqueue/ZBQuickLook.h"

#include <QByteArray>
#include <QImage>
#include <QSizeF>
#include <QString>
#include <QVariantMap>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class WorkerThread;
class ZBCGImage;

// The file's path, ".", the requested width, ".", the requested height, then ".jpg" or ".png".
using ZBImageCacheKey = QString;
// A stored thumbnail as the server receives it: JPEG or PNG bytes; empty bytes for a failed
// render; no value while the thumbnail is not ready.
using ZBThumbnailData = std::optional<QByteArray>;

// One stored thumbnail, complete before it is stored; afterwards only date changes, under the
// map's lock.
struct ZBImageCacheEntry {
    ZBImageCacheKey key;
    QByteArray imageData;   // empty for a failed render
    double date = 0;        // seconds on the cache's clock; a failure is dated an hour ahead
    int width = 0;          // the requested size (stored thumbnails only)
    int height = 0;
};

class ZBImageCache : public std::enable_shared_from_this<ZBImageCache> {
public:
    // Where renders go: the rendering queue, or a test's fake.
    struct Renderer {
        std::function<bool()> busy;
        std::function<void(const QString& path, QSizeF size, const QVariantMap& request,
                           std::weak_ptr<void> owner, ZBQuickLook::Callback callback)>
            submit;
        static Renderer quickLook();
    };
    struct Options {
        std::function<double()> clock;                                 // seconds; a monotonic clock when unset
        std::chrono::milliseconds memoryPassInterval{60000};
        std::function<double()> installedMemory;                       // bytes; PhysicalMemoryInstalled when unset
        Renderer renderer;                                             // the rendering queue when unset
    };

    static std::shared_ptr<ZBImageCache> create();
    static std::shared_ptr<ZBImageCache> create(Options options);
    // The process's cache, made on the first call from any thread; never destroyed, but its worker
    // ends when the application object goes (its timer is a Qt object on a running loop).
    static std::shared_ptr<ZBImageCache> defaultCache();
    ~ZBImageCache();
    ZBImageCache(const ZBImageCache&) = delete;
    ZBImageCache& operator=(const ZBImageCache&) = delete;

    // path + ".<width>.<height>.jpg" (or ".png"), the sizes truncated toward zero.
    static ZBImageCacheKey keyForImage(const QString& path, QSizeF size, bool makeJPEG);

    // The entry's data after renewing its date; empty data for a failed render; no value
    // without an entry.
    ZBThumbnailData imageDataIfCached(const ZBImageCacheKey& key);
    // The same; without an entry a render is submitted unless the queue is busy.
    ZBThumbnailData imageDataAddToQueueIfNotBusy(const QString& path, QSizeF size, bool makeJPEG);
    // The same, submitting even when the queue is busy.
    ZBThumbnailData imageData(const QString& path, QSizeF size, bool makeJPEG);
    // False only when a failure entry exists.
    bool imageCouldBeAvailable(const QString& path, QSizeF size, bool makeJPEG) const;
    // The entry decoded, after renewing its date; null without an entry (a failure gives an
    // empty object).
    std::shared_ptr<ZBCGImage> imageIfCachedOrDataCached(const ZBImageCacheKey& key);
    QImage imageAddToQueue(const QString& path, QSizeF size, bool makeJPEG);
    QImage imageAddToQueueIfNotBusy(const QString& path, QSizeF size, bool makeJPEG);
    void addImageToQueue(const ZBImageCacheKey& key, const QString& path, QSizeF size, bool makeJPEG);

    // The render's callback (any thread): encodes and stores the result under "lookupKey".
    void imageReady(const QVariantMap& request);
    // Stores a complete entry under its key, replacing any earlier one (imageReady's last step).
    void storeEntry(const ZBImageCacheEntry& entry);

    // Removes every entry whose key begins with path (so other paths beginning alike go too);
    // an empty path removes nothing.
    void clearCacheForPath(const QString& path);
    void clearAllCaches();
    int count() const { return int(_storedImages.count()); }

    // --- Memory ---
    // (installed − 500,000,000) × 0.025 within 12,000,000 and 90,000,000 bytes, × 0.3 when shrink.
    static double memoryBudget(double installedBytes, bool shrink);
    struct PackResult {
        QStringList dropped;   // keys of the entries that did not fit
        double used = 0;       // bytes the entries kept hold
    };
    // Newest first, each entry kept while it fits in share; a later, smaller one may still fit. An
    // entry's size counts its key and its own blocks beside its data.
    static PackResult packNewestFirst(QList<ZBImageCacheEntry> entries, double share);
    // One pass (normally the worker's timer).
    void manageCacheMemory();
    int memoryPassCount() const { return _memoryPassCount.load(); }

private:
    explicit ZBImageCache(Options options);
    double now() const { return _options.clock(); }
    void startWorker();
    static void stopDefaultCacheWorker();

    Options _options;
    ZBDictionary<std::shared_ptr<ZBImageCacheEntry>> _storedImages{3000};
    std::unique_ptr<WorkerThread> _workerThread;
    std::atomic<bool> _lastMemManageDumpedImages{false};
    std::atomic<bool> _lastMemManageImageDataAlmostFull{false};
    std::atomic<int> _memoryPassCount{0};
};
