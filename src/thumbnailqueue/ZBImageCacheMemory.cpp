// The memory side of the thumbnail-data cache: the budget, the pass that trims to it, and the
// worker thread whose timer runs the pass.

#include "thumbnailqueue/ZBImageCache.h"

#include "platform/threads/WorkerThread.h"

#include <QObject>
#include <QTimer>

#include <algorithm>

namespace {

constexpr double kReservedForSystem = 500000000;
constexpr double kBudgetShareOfMemory = 0.025;
constexpr double kMinBudget = 12000000;
constexpr double kMaxBudget = 90000000;
// After a pass that freed nothing yet ended almost full, the next one packs into this share.
constexpr double kShrinkFactor = 0.3;
constexpr double kAlmostFull = 0.9;
// An entry's own block, its shared pointer's, its map node and the headers of its key and data.
constexpr double kEntryOverheadBytes = 256;

// What an entry holds: a failed render's key of a long path holds more than many thumbnails, so
// keys count as data does (the map and the entry share the one key).
double heldBytes(const ZBImageCacheEntry& entry)
{
    return double(entry.imageData.size()) + double(entry.key.size()) * double(sizeof(QChar)) + kEntryOverheadBytes;
}

} // namespace

double ZBImageCache::memoryBudget(double installedBytes, bool shrink)
{
    const double budget = std::clamp((installedBytes - kReservedForSystem) * kBudgetShareOfMemory, kMinBudget, kMaxBudget);
    return shrink ? budget * kShrinkFactor : budget;
}

ZBImageCache::PackResult ZBImageCache::packNewestFirst(QList<ZBImageCacheEntry> entries, double share)
{
    std::stable_sort(entries.begin(), entries.end(),
                     [](const ZBImageCacheEntry& a, const ZBImageCacheEntry& b) { return a.date > b.date; });
    PackResult result;
    for (const ZBImageCacheEntry& entry : std::as_const(entries)) {
        const double size = heldBytes(entry);
        if (result.used + size > share) {
            result.dropped.append(entry.key);
            continue;
        }
        result.used += size;
    }
    return result;
}

void ZBImageCache::manageCacheMemory()
{
    // Decoded images are never kept alongside the data here, so only the data's share counts.
    const bool shrink = !_lastMemManageDumpedImages.load() && _lastMemManageImageDataAlmostFull.load();
    const double share = memoryBudget(_options.installedMemory(), shrink);

    // Lookups wait for the pass: a dropped entry must not be renewed halfway through it.
    std::lock_guard lock(_storedImages.syncObject());
    QList<ZBImageCacheEntry> entries;
    for (const auto& entry : _storedImages.dict())
        entries.append(*entry);
    const PackResult pass = packNewestFirst(std::move(entries), share);
    for (const QString& key : pass.dropped)
        _storedImages.removeObjectForKey(key);
    _lastMemManageDumpedImages.store(!pass.dropped.isEmpty());
    _lastMemManageImageDataAlmostFull.store(pass.used > kAlmostFull * share);
    _memoryPassCount.fetch_add(1);
}

void ZBImageCache::startWorker()
{
    _workerThread = std::make_unique<WorkerThread>(QStringLiteral("ZBImageCache"));
    _workerThread->start();
    const auto interval = _options.memoryPassInterval;
    _workerThread->post([this, interval] {
        // Parented to the worker's context, so stopping the worker ends the timer on its thread.
        auto* timer = new QTimer(_workerThread->context());
        timer->setInterval(interval);
        QObject::connect(timer, &QTimer::timeout, timer, [this] { manageCacheMemory(); });
        timer->start();
    });
}
