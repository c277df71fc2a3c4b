#pragma once

// The owner of one bitmap with the time it was last handed out, which thumbnail caches use to
// drop the least recently used. Shared between threads (caches, requests, clients): the image is
// guarded by its own small lock and the last-used time is atomic, so any thread may call any
// member.

#include <QImage>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <atomic>
#include <memory>
#include <mutex>

class ZBCGImage {
public:
    // Takes the image; a null image makes an empty object.
    explicit ZBCGImage(const QImage& image = QImage());
    ZBCGImage(const ZBCGImage&) = delete;
    ZBCGImage& operator=(const ZBCGImage&) = delete;

    static std::shared_ptr<ZBCGImage> initWithCGImage(const QImage& image);
    // The whole file decoded as JPEG; an unreadable file gives an empty object.
    static std::shared_ptr<ZBCGImage> initWithJPEGPath(const QString& path);

    // Records now as the last-used time, then returns the image (a null image when empty). The
    // copy the caller gets stays valid when this object goes away.
    QImage imageRef();
    // Pixel size of imageRef() (so it also records use); (0, 0) when empty.
    QSizeF size();
    // Bytes of the decoded 32-bit bitmap.
    double ramFootprint() const;

    // Seconds since 2001-01-01 of the last imageRef(); 0 before the first.
    double lastUsedTime() const { return fLastUsedTime.load(std::memory_order_relaxed); }
    void setLastUsedTime(double seconds) { fLastUsedTime.store(seconds, std::memory_order_relaxed); }
    // -1 when other was used later, 1 when this one was, 0 otherwise: oldest first.
    int sortByLastUsedTime(const ZBCGImage& other) const;

    QString description() const;
    void setDescription(const QString& description);

    // Replaces the image by the part at rect, given in bottom-left-origin coordinates; keeps the
    // image when the rect lies wholly outside it.
    void cropToRect(const QRectF& rect);

private:
    mutable std::mutex fLock;  // guards fImageRef and fOptionalDescription
    QImage fImageRef;
    QString fOptionalDescription;
    std::atomic<double> fLastUsedTime{0};
};
