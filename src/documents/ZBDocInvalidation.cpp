// Dropping a document's facts when the index or the file system reports a change.

#include "documents/ZBDoc.h"

#include "changelog/ZBEngineMessage.h"
#include "changelog/ZBMessageLog.h"
#include "documents/ZBDocCache.h"
#include "documents/ZBDocCaches.h"
#include "documents/ZBDocLocks.h"
#include "platform/mdindex/index/MDIndex.h"
#include "thumbnailqueue/ZBImageCache.h"

#include <utility>

namespace {

void logChange(const char* kind, const QString& path)
{
    ZBMessageLog::globalMessages().addMessage(QString::fromLatin1(kind), path);
}

} // namespace

void ZBDoc::clearCachedData(bool fileChanged)
{
    MDItemRef item;
    {
        std::lock_guard guard(ZBDocLocks::lockFor(this));
        _invalidations.fetch_add(1, std::memory_order_relaxed);
        if (const ZBPathCacheRef node = pathCacheIfCached()) {
            const QString path = node->path();
            ZBImageCache::defaultCache()->clearCacheForPath(path);
            if (fileChanged || fileModDateChangedRecently()) {
                logChange(kEngineMessageDocFileChanged, path);
                checkMDItem();
            }
            logChange(kEngineMessageDocMetaChanged, path);
        }
        resetFacts();
        item = mdItem();
    }
    // Outside the document's lock: the caches take their own, the rating first (attributeCaches).
    for (ZBMDAttributeCache* cache : ZBDocCaches::attributeCaches()) {
        if (cache && item)
            cache->unCacheDataForItem(item);
    }
}

void ZBDoc::resetFacts()
{
    _utiTagName.store(nullptr, std::memory_order_release);
    _flags.store(0, std::memory_order_relaxed);
    _sizeBytes.store(-1, std::memory_order_relaxed);
    _modSecondsSince2000.store(kModTimeNotSet, std::memory_order_relaxed);
    _pathCacheAttached.store(false, std::memory_order_release);
    if (const ZBPathCacheRef node = std::exchange(_pathCache, nullptr)) {
        if (node->delegate() == this)
            node->setDelegate(nullptr);
    }
    _imageWidth.store(-1, std::memory_order_relaxed);
    _paletteSet.store(false, std::memory_order_release);
    _palette = nullptr;
}

bool ZBDoc::fileModDateChangedRecently()
{
    if (!statusKnown())
        return paletteIsStale();
    const double before = _modSecondsSince2000.load(std::memory_order_relaxed);
    setFileInfo();
    const double after = _modSecondsSince2000.load(std::memory_order_relaxed);
    if (std::abs(after - before) > 2.0)
        return true;
    // A palette whose stamp no longer matches the file counts as a change of the file. It is not
    // computed again here: that would decode the image and write the file's attribute under this
    // lock, on the event thread, and the write would come back as another change.
    return paletteIsStale();
}

void ZBDoc::somethingMayHaveChanged()
{
    if (!pathCacheIfCached() || !statusKnown())
        return;
    const double before = _modSecondsSince2000.load(std::memory_order_relaxed);
    setFileInfo();
    if (_modSecondsSince2000.load(std::memory_order_relaxed) != before)
        clearCachedData(true);
}

void ZBDoc::checkMDItem()
{
    const ZBPathCacheRef node = pathCacheIfCached();
    const MDItemRef current = mdItem();
    if (!node || (current && current->isIndexed()))
        return;
    // Only the index's own item is worth taking: one made for a file it has not read would be
    // made again, and filed again, on every check.
    const MDItemRef fresh = ZBDocCache::index().indexedItemForPath(node->path());
    if (!fresh || fresh == current)
        return;
    MDItemRef replaced;
    {
        std::lock_guard guard(ZBDocLocks::lockFor(this));
        // Another thread took an item meanwhile: the first to swap files it.
        if (_mdItem != current)
            return;
        replaced = std::exchange(_mdItem, fresh);
        _mdItemAddress.store(fresh.get(), std::memory_order_release);
    }
    ZBDocCache::newMDItemForDoc(*this, std::move(replaced));
}
