#pragma once

// A map from index item to the value of one attribute (user tags, keywords, star rating), filled
// in bulk by one live query of every item that has the attribute, kept current by its updates,
// and falling back to reading a single item only when the query cannot vouch for completeness.
//
// States: first run (values only from the query; no single reads), up to date (an indexed item
// absent from the map has no value; an item outside the index is read singly, or answered from
// itself where the cache answers items' own values), capped (the first run reached 0.95 of the
// cap, or an update passed it: absent items are read singly; after a capped first run the updates
// are off), and without a query (the query could not be made or started: every missing item is
// read singly, and the cache counts as having finished its first run so allCachingDone is not held
// up for ever).
//
// Threads: each cache runs its query on a worker thread of its own, counted in gThreadCount;
// every reader may be on any thread. The map is guarded by its own recursive lock, which callers
// that iterate values() (or use the _NoLock reader) take around the whole pass.
//
// Readers that take only cached values (the result sorter) never read an item themselves, so an
// item of a document that is forgotten is read again on the cache's own thread soon after; and
// a value read with no lock held is stored only when the item was not forgotten meanwhile, so a
// read that raced a change never hides the change.

#include "documents/ZBAttributeValueMap.h"
#include "platform/mdindex/index/MDItem.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

class MetadataQuery;
struct MetadataQueryChanges;
class WorkerThread;

class ZBMDAttributeCache {
public:
    // One entry of the map: a value, or one of the two markers.
    struct Entry {
        enum class Marker { None, NotLookedUp, NoItem };
        MDItemRef item;   // keeps the key's item alive
        Marker marker = Marker::None;
        QVariant value;
        quint64 version = 0;   // a new one with every marker stored; 0 before the first
    };
    using Values = ZBAttributeValueMap<Entry>;

    // The first attribute names the query; cap 0 means 300000. Nothing runs until start().
    ZBMDAttributeCache(const QStringList& attributeKeys, int maxQuerySize);
    // Starts the worker thread and its query (once). Separate from construction because the
    // worker calls the subclass's conversions, which do not exist while the base is being made.
    void start();
    virtual ~ZBMDAttributeCache();
    ZBMDAttributeCache(const ZBMDAttributeCache&) = delete;
    ZBMDAttributeCache& operator=(const ZBMDAttributeCache&) = delete;

    // The item's value, reading it when allowed; invalid when the item has none.
    QVariant valueForItem(const MDItemRef& item);
    // valueForItem of each item, in their order, with each lock hold made once for all: the
    // look-ups under one, the reads with none held, the values read stored under one, the map
    // made room for once for them all rather than grown as they come.
    std::vector<QVariant> valuesForItems(const std::vector<MDItemRef>& items);
    // Room for more entries, made ahead of a pass that will read that many items singly (through
    // valuesForItems, a block at a time): made once, where each block would grow the map again.
    void makeRoomFor(std::size_t more);
    // The stored value; invalid when absent or a marker.
    QVariant valueForItemIfCached(const MDItem* item) const;
    QVariant valueForItemIfCached_NoLock(const MDItem* item) const;
    // What valueForItem would answer without reading, for passes over many items under one hold
    // of lock(): Value (*value points into the map until the lock is released), None, NeedsRead,
    // where valueForItem would read the item singly (with the lock released); then *seen, when
    // given, is the version a value read must find its entry still at to be stored; or OwnValue,
    // where the answer is the item's own value as it stands (ownValueOfItem), read each time and
    // never stored.
    enum class Lookup { Value, None, NeedsRead, OwnValue };
    Lookup lookUp_NoLock(const MDItem* item, const QVariant** value, quint64* seen = nullptr) const;
    // Starts loading where lookUp_NoLock will look for item (under the same hold of lock()).
    void prefetch_NoLock(const MDItem* item) const { _values.prefetch(item); }
    // The value stored for item, or null (none stored, or a marker), deciding nothing about an
    // item without an entry: a look-ahead's glance, touching neither the item nor the cache's state.
    const QVariant* storedValue_NoLock(const MDItem* item) const
    {
        const Entry* entry = _values.find(item);
        return entry && entry->marker == Entry::Marker::None ? &entry->value : nullptr;
    }
    // Then, with the slot asked for some items earlier, its entry; for an item without one, the
    // item itself, which lookUp_NoLock asks whether the index holds it.
    void prefetchEntry_NoLock(const MDItem* item) const
    {
        if (item && !_values.prefetchEntry(item)) {
            __builtin_prefetch(item);
            __builtin_prefetch(reinterpret_cast<const char*>(item) + 64);
        }
    }
    // The item's value must be read again before use; for an item with a document that happens
    // on the cache's thread soon after.
    virtual void unCacheDataForItem(const MDItemRef& item);

    bool okToCalculateMissingItems() const { return !usingQuery() || isUpToDate(); }
    bool usingQuery() const { return _activeMDQuery.load(); }
    bool isUpToDate() const { return _isUpToDate.load(); }
    // The map; hold lock() around any pass over it.
    const Values& values() const { return _values; }
    std::recursive_mutex& lock() const { return _valuesLock; }
    QStringList attributeKeys() const { return _attributeKeys; }
    int maxQuerySize() const { return _maxQuerySize; }
    // Whether the first run has finished (or the query was given up).
    bool firstRunDone() const { return _firstRunDone.load(); }
    // Moves on with every change to what a reader would be answered: a value or marker stored,
    // or a change of whether the query vouches for the map. A reader that kept what it read
    // knows it is still what a read now would answer while the count has not moved.
    quint64 changeCount() const { return _changes.load(std::memory_order_acquire); }

    // The value read from the item itself; subclasses convert it.
    virtual QVariant getValueForItem(const MDItemRef& item);
    // Whether getValueForItem answers the item's own attribute as it stands, unconverted: then an
    // item outside the index, whose values are those it was made with for as long as it lives, is
    // answered from itself, its value never kept. A folder listed outside the index would
    // otherwise add an entry for each of its thousands of files, in room faulted in afresh, only
    // to hold what the item already holds.
    virtual bool answersItemsOwnValue() const { return false; }
    // The item's own attribute value (what getValueForItem reads where answersItemsOwnValue).
    QVariant ownValueOfItem(const MDItem& item) const { return rawValueForItem(item); }
    // The value the query's result carries for the item, as the bulk fill stores it; subclasses
    // convert it. Never reads the file, whatever getValueForItem does.
    virtual QVariant getValueFromQuery(const MDItemRef& item);

    // Asks the worker to stop the query and end its thread; returns at once.
    void stopQuery();
    // After stopQuery: waits at most timeout for the thread to end; false when it still runs.
    bool waitUntilStopped(std::chrono::milliseconds timeout);

    // True once some cache has started its query and no cache is still in its first run.
    static bool allCachingDone();

protected:
    // The raw value of the item's attributes: one attribute's value, or the list of several.
    QVariant rawValueForItem(const MDItem& item) const;

private:
    void startSearch();
    void progressMDQuery(const MetadataQueryChanges& changes);
    void finishedMDQuery();
    void updatedMDQuery(const MetadataQueryChanges& changes);
    void firstRunFinished();
    bool queryCovers(const MDItem& item) const;
    void stopQueryOnThread();
    void giveUpQuery();
    void noteChange() { _changes.fetch_add(1, std::memory_order_acq_rel); }
    void setUpToDate(bool upToDate);
    void setActiveQuery(bool active);
    void storeMarker(const MDItemRef& item, Entry::Marker marker);
    // Stores a value read while the entry had version seen (0: absent); nothing when a marker
    // was stored since. An invalid value is stored as NoItem unless absentIsNoItem is false.
    void storeRead(const MDItemRef& item, quint64 seen, const QVariant& value, bool absentIsNoItem = true);
    // The same under a hold of the lock the caller takes, an invalid value stored as NoItem; true
    // when stored, the change not yet noted.
    bool storeRead_NoLock(const MDItemRef& item, quint64 seen, const QVariant& value);
    void scheduleReread(const MDItemRef& item);
    void postRereadLocked();
    void rereadForgotten();

    mutable std::recursive_mutex _valuesLock;
    Values _values;
    std::atomic<bool> _isUpToDate{false};
    const QStringList _attributeKeys;
    const QString _singleAttributeKey;
    // Its id, found once: a listing reads thousands of items singly.
    const std::optional<MDAttributeId> _singleAttributeId;
    std::unique_ptr<MetadataQuery> _mdQuery;   // worker thread only
    std::unique_ptr<WorkerThread> _workerThread;
    std::atomic<bool> _activeMDQuery{false};
    std::atomic<bool> _firstRunDone{false};
    std::atomic<bool> _started{false};
    const int _maxQuerySize;
    quint64 _lastVersion = 0;   // guarded by _valuesLock
    std::atomic<quint64> _changes{0};

    std::mutex _rereadLock;   // guards the two below
    std::unordered_map<const MDItem*, MDItemRef> _forgotten;
    bool _rereadPosted = false;
};

// Values are lists of user tag names (QVariant of ZBTagNameList), duplicates kept. Forgetting an
// item posts "tagsAttributeCacheChanged_Server".
class ZBTagArrayCache : public ZBMDAttributeCache {
public:
    using ZBMDAttributeCache::ZBMDAttributeCache;
    QVariant getValueForItem(const MDItemRef& item) override;
    QVariant getValueFromQuery(const MDItemRef& item) override;
    void unCacheDataForItem(const MDItemRef& item) override;
};

// Reads a single item's tags from the file through the tag store rather than from the index.
class ZBUserTagsCache : public ZBTagArrayCache {
public:
    using ZBTagArrayCache::ZBTagArrayCache;
    QVariant getValueForItem(const MDItemRef& item) override;
};

// Keywords: an item made for a folder listing outside the index was made without reading the
// file, so a single read of one takes its keywords from the image's header.
class ZBKeywordsCache : public ZBTagArrayCache {
public:
    using ZBTagArrayCache::ZBTagArrayCache;
    QVariant getValueForItem(const MDItemRef& item) override;
};

// Values are the index's star-rating numbers as they come.
class ZBRatingCache : public ZBMDAttributeCache {
public:
    using ZBMDAttributeCache::ZBMDAttributeCache;
    bool answersItemsOwnValue() const override { return true; }
};
