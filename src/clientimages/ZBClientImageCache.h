#pragma once

// The browser's cache of decoded images (wheel thumbnails, the selections panel's images), keyed by
// their server image path with its size and format ("di/doc/t/a%20b.jpg.200.200.png"). A view asks
// for an image; a cached one comes back at once, otherwise a placeholder does while the cache
// fetches the bytes through its request queue, decodes them on the queue's worker thread and then
// tells the view that asked, on the thread it asked from, that its image has arrived.
//
// The cache is abstract: a subclass decodes the bytes and supplies the placeholders. It aims to hold
// maxImagesToCache() images: a lookup that finds it above 1.2 times the aim first drops the least
// recently used ones, down to a little under the aim.
//
// Threads: lookups come from the main thread, arrivals on the queue's worker thread, file-change
// clearing on the thread that posts the notice. One lock guards the images; it is held only to find,
// store or drop entries: bytes are decoded before it is taken, dropped images are freed after it is
// released, and nobody is told while it is held.
//
// Ownership: the queue holds a cache (as its client) while a request of the cache is pending or in
// flight; the cache holds its queue. An asker is held weakly: one that has gone is not told.

#include "requests/ZBRequestQueue.h"

#include <QHash>
#include <QImage>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

// What asks for an image and wants to hear when it has arrived.
class ZBImageCacheClient {
public:
    virtual ~ZBImageCacheClient() = default;
    // The image stored under fullImagePath has arrived. Called on the thread that asked, queued.
    virtual void imageLoaded(const QString& fullImagePath) = 0;
};
// An empty reference asks on nobody's behalf: nobody is told when the image arrives.
using ZBImageCacheClientRef = std::weak_ptr<ZBImageCacheClient>;

// One cached image. Read and written under its cache's lock only.
struct ZBClientImageCacheItem {
    QImage image;
    // Larger is more recently stored or found; the stamps of all caches of the process are one series.
    quint64 lastUsedStamp = 0;
};

class ZBClientImageCache : public ZBRequestQueueClient, public std::enable_shared_from_this<ZBClientImageCache> {
public:
    // A lookup trims once the cache holds more than this times its aim...
    static constexpr double kTrimAboveAim = 1.2;
    // ...removing this times the excess over the aim, and one more...
    static constexpr double kTrimExcessFactor = 1.1;
    // ...unless that takes longer than this.
    static constexpr double kMaxTrimSeconds = 0.2;
    static constexpr const char* kDocFileChangedNotification = "ZBNotificationDocFileChanged";

    ~ZBClientImageCache() override;
    ZBClientImageCache(const ZBClientImageCache&) = delete;
    ZBClientImageCache& operator=(const ZBClientImageCache&) = delete;

    // --- Lookups -----------------------------------------------------------------------------------

    // A null image for an empty path; else the cached image of the path at that size and format, or
    // while it loads (at priority; 0 makes the request optional) a placeholder, which may be null.
    // client is told when the image arrives, unless a later asker of the same image replaced it.
    QImage imageForURL(const QString& imagePath, QSizeF size, const QString& format,
                       const ZBImageCacheClientRef& client, float priority);
    // The same for keys that keysForURL made; cached (when given) says whether the answer is the
    // image itself rather than a placeholder.
    QImage imageForKeys(const QStringList& keys, const ZBImageCacheClientRef& client, float priority,
                        bool* cached = nullptr);
    // The cached image of a full image path (as keysForURL's first key), or null; starts no request.
    QImage imageForCompleteURLIfReady(const QString& fullImagePath);
    // The placeholder of the keys' file type: its icon when cached, else the document placeholder
    // (asking for the icon on nobody's behalf).
    QImage fileTypeImage(const QStringList& keys);

    // Asks the queue for the image of a full image path on client's behalf.
    void loadImage(const QString& fullImagePath, const ZBImageCacheClientRef& client, float priority);
    // Withdraws the cache from the pending request of the path; one already in flight still arrives.
    void abortLoadingImage(const QString& fullImagePath);

    // --- Dropping entries --------------------------------------------------------------------------

    // Drops every cached size and format of the document image of the file at filePath, and nothing
    // of any other file (one whose path merely begins with filePath included).
    void clearAllEntriesWithPath(const QString& filePath);
    void releaseMemory();
    // Drops the least recently used entries when the cache holds more than its aim.
    void trimCache();

    // --- Settings ----------------------------------------------------------------------------------

    // Whether a missing image is stood in for by its file type's icon. On for a new cache.
    bool useFileTypes() const { return _useFileTypes.load(); }
    void setUseFileTypes(bool useFileTypes) { _useFileTypes.store(useFileTypes); }
    int maxImagesToCache() const { return _maxImagesToCache.load(); }
    void setMaxImagesToCache(int images) { _maxImagesToCache.store(images); }
    int count() const;
    std::shared_ptr<ZBRequestQueue> server() const { return _server; }

    // --- The queue's callbacks, on its worker thread -----------------------------------------------

    void requestSucceeded(const ZBQueueRequestRef& request) override;
    void requestFailed(const ZBQueueRequestRef& request) override;

    // --- Placeholders (the base has none and says so) ----------------------------------------------

    virtual QImage genericDocumentImage() const;
    virtual QImage genericFolderImage() const;

    // --- Image paths -------------------------------------------------------------------------------

    // The full path (the path and the size suffix, or a path beginning "images/" alone), the path's
    // extension (maybe empty) and the size suffix (".", width, ".", height, ".", format, the sides
    // truncated); an empty list for an empty path.
    static QStringList keysForURL(const QString& imagePath, QSizeF size, const QString& format);
    // The image path of a file's thumbnail: "di/doc" and the path escaped as the server reads it.
    static QString documentImagePath(const QString& filePath);
    // The aim for a machine with that much memory: 2% of the memory above 500 MB, between 30 MB and
    // 100 MB, in 200 by 200 images of four bytes a pixel (187 to 625).
    static int maxImagesForInstalledMemory(double installedBytes);

    // Of a reply item (a result of the server): its icon's image path (its thumbnail's when its
    // "iconURL" is "image"), "" when it has none.
    static QString iconURL(const QVariantMap& replyItem);
    // The same of the three fields it is made of: "iconURL", "iURL" and "path" (invalid when the
    // item has none).
    static QString iconURL(const QVariant& iconURL, const QVariant& iURL, const QVariant& path);
    // Its page for a web viewer ("" without "viewerURL" or "path"); a small PDF is downloaded as is.
    static QString viewerURL(const QVariantMap& replyItem);
    // "dl" and its escaped path; "" without a path.
    static QString downloadURL(const QVariantMap& replyItem);
    // Its thumbnail's image path: null without "iURL", "" for an empty one or a "di/doc" without path.
    static QString imageURL(const QVariantMap& replyItem);
    // The image scaled to the destination's width (at most doubled), centred in it on both axes (its
    // height may exceed the destination's). An empty rectangle at the centre for an image of no width.
    static QRectF makeOptimalFrame(QSizeF imageSize, const QRectF& destFrame);

protected:
    // Fetches through server (null: nothing is ever fetched). Aims at the installed memory's share
    // and observes file changes from the start.
    explicit ZBClientImageCache(std::shared_ptr<ZBRequestQueue> server);

    // Decodes reply bytes on the queue's worker thread, with no lock of the cache held; null when
    // they are no image. The base logs that it was not overridden.
    virtual QImage imageFromData(const QByteArray& data) const;

    // The lock of the images, for a subclass that needs several steps under it.
    std::mutex& syncObject() const { return _allImagesLock; }

private:
    using Items = QHash<QString, ZBClientImageCacheItem>;

    // Finds an entry and renews its stamp; null when absent. Under the lock.
    QImage takeImageLocked(const QString& key);
    // Moves the oldest entries into dropped; under the lock, so dropped is freed after it.
    void trimLocked(std::vector<ZBClientImageCacheItem>& dropped);
    bool needsTrimLocked() const;

    mutable std::mutex _allImagesLock;
    Items allImages;
    std::atomic<int> _maxImagesToCache;
    std::atomic<bool> _useFileTypes{true};
    const std::shared_ptr<ZBRequestQueue> _server;
    int _docFileChangedObserver = 0;
};
