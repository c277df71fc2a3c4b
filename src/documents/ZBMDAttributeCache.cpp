#include "documents/ZBMDAttributeCache.h"

#include "documents/ZBDocCache.h"
#include "documents/ZBMasterQueryLink.h"
#include "platform/mdindex/queries/MetadataQuery.h"
#include "platform/threads/PerformOnThread.h"
#include "platform/threads/WorkerThread.h"
#include "platform/threads/ProcessState.h"

#include <QCoreApplication>
#include <QDebug>
#include <QObject>

namespace {

// Caches whose first run has not finished; decremented on each cache's own thread.
std::atomic<int> sNetNumPrefetchCachesNotDone{0};
std::atomic<bool> sStartedCaching{false};

constexpr int kDefaultMaxQuerySize = 300000;

bool reachesCap(qsizetype count, int cap)
{
    return double(count) >= 0.95 * double(cap);
}

} // namespace

ZBMDAttributeCache::ZBMDAttributeCache(const QStringList& attributeKeys, int maxQuerySize)
    : _attributeKeys(attributeKeys)
    , _singleAttributeKey(attributeKeys.size() == 1 ? attributeKeys.first() : QString())
    , _singleAttributeId(attributeKeys.size() == 1
                             ? std::optional(MDAttributeRegistry::shared().idFor(_singleAttributeKey))
                             : std::nullopt)
    , _maxQuerySize(maxQuerySize == 0 ? kDefaultMaxQuerySize : maxQuerySize)
{
    _values.reserve(1000);
    _workerThread = std::make_unique<WorkerThread>(QStringLiteral("Attribute cache ") + attributeKeys.value(0),
                                                   ThreadCounting::Counted);
}

void ZBMDAttributeCache::start()
{
    if (_started.exchange(true))
        return;
    sNetNumPrefetchCachesNotDone.fetch_add(1);
    _workerThread->start();
    if (!_workerThread->post([this] { startSearch(); }))
        giveUpQuery();
}

ZBMDAttributeCache::~ZBMDAttributeCache()
{
    if (_started.load())
        performOnThread(*_workerThread, [this] { stopQueryOnThread(); }, Wait::UntilDone);
    _workerThread.reset();
}

bool ZBMDAttributeCache::allCachingDone()
{
    return sStartedCaching.load() && sNetNumPrefetchCachesNotDone.load() < 1;
}

void ZBMDAttributeCache::startSearch()
{
    setUpToDate(false);
    const QString text = QStringLiteral("(%1 == *)").arg(_attributeKeys.value(0));
    const ZBMasterQueryLink::Master master = ZBMasterQueryLink::master();
    MetadataQuery* parent = master.masterQuery && master.masterQuery() && master.masterQueryWhenReady
                                ? master.masterQueryWhenReady()
                                : nullptr;
    if (gIsTerminating.load()) {
        giveUpQuery();
        return;
    }
    _mdQuery = parent ? MetadataQuery::createSubset(*parent, text, _attributeKeys)
                      : MetadataQuery::create(text, _attributeKeys);
    sStartedCaching.store(true);
    if (!_mdQuery) {
        giveUpQuery();
        return;
    }
    QObject* context = _workerThread->context();
    QObject::connect(_mdQuery.get(), &MetadataQuery::progress, context,
                     [this](const MetadataQueryChanges& changes) { progressMDQuery(changes); });
    QObject::connect(_mdQuery.get(), &MetadataQuery::finished, context, [this] { finishedMDQuery(); });
    QObject::connect(_mdQuery.get(), &MetadataQuery::updated, context,
                     [this](const MetadataQueryChanges& changes) { updatedMDQuery(changes); });
    _mdQuery->setMaxCount(_maxQuerySize);
    setActiveQuery(true);
    if (!_mdQuery->execute(MetadataQuery::Mode::Asynchronous, MetadataQuery::Updates::Live)) {
        qWarning().noquote() << "Attribute query failed to start in Brelo. Query (" + text
                                    + ") is bad or, it is likely that you have to wait a while or restart to fix this issue";
        giveUpQuery();
    }
}

void ZBMDAttributeCache::giveUpQuery()
{
    // Without a query nothing vouches for the map: missing items are read singly from now on.
    _mdQuery.reset();
    setActiveQuery(false);
    firstRunFinished();
}

void ZBMDAttributeCache::firstRunFinished()
{
    if (!_firstRunDone.exchange(true))
        sNetNumPrefetchCachesNotDone.fetch_sub(1);
    std::lock_guard guard(_rereadLock);
    postRereadLocked();
}

void ZBMDAttributeCache::setUpToDate(bool upToDate)
{
    if (_isUpToDate.exchange(upToDate) != upToDate)
        noteChange();
}

void ZBMDAttributeCache::setActiveQuery(bool active)
{
    if (_activeMDQuery.exchange(active) != active)
        noteChange();
}

void ZBMDAttributeCache::storeMarker(const MDItemRef& item, Entry::Marker marker)
{
    std::lock_guard guard(_valuesLock);
    Entry& entry = _values[item.get()];
    entry.item = item;
    entry.marker = marker;
    entry.value = QVariant();
    entry.version = ++_lastVersion;
    noteChange();
}

void ZBMDAttributeCache::storeRead(const MDItemRef& item, quint64 seen, const QVariant& value, bool absentIsNoItem)
{
    if (!value.isValid() && !absentIsNoItem)
        return;
    std::lock_guard guard(_valuesLock);
    if (storeRead_NoLock(item, seen, value))
        noteChange();
}

bool ZBMDAttributeCache::storeRead_NoLock(const MDItemRef& item, quint64 seen, const QVariant& value)
{
    // A marker stored while the value was read means the value may be older than the change
    // the marker stands for; the read that marker asks for will store the newer one.
    // An entry made now was absent when read (seen 0 then): entries are never removed.
    Entry& entry = *_values.emplace(item.get()).first;
    if (entry.version != seen)
        return false;
    entry.item = item;
    entry.marker = value.isValid() ? Entry::Marker::None : Entry::Marker::NoItem;
    entry.value = value;
    return true;
}

void ZBMDAttributeCache::progressMDQuery(const MetadataQueryChanges& changes)
{
    for (const MDItemRef& item : changes.added) {
        if (gIsTerminating.load())
            return;
        {
            std::lock_guard guard(_valuesLock);
            if (_values.contains(item.get()))
                continue;
        }
        storeRead(item, 0, getValueFromQuery(item), false);
    }
}

void ZBMDAttributeCache::finishedMDQuery()
{
    if (!_mdQuery)
        return;
    if (!reachesCap(_mdQuery->resultCount(), _maxQuerySize)) {
        setUpToDate(true);
    } else {
        setActiveQuery(false);
        _mdQuery->disableUpdates();
    }
    firstRunFinished();
}

void ZBMDAttributeCache::updatedMDQuery(const MetadataQueryChanges& changes)
{
    if (!_mdQuery)
        return;
    if (reachesCap(_mdQuery->resultCount(), _maxQuerySize))
        setUpToDate(false);
    if (gIsTerminating.load())
        return;
    for (const MDItemRef& item : changes.removed) {
        storeMarker(item, Entry::Marker::NoItem);
        ZBDocCache::itemChanged(item);
    }
    for (const auto* list : {&changes.changed, &changes.added}) {
        for (const MDItemRef& item : *list) {
            storeMarker(item, Entry::Marker::NotLookedUp);
            ZBDocCache::itemChanged(item);
        }
    }
}

void ZBMDAttributeCache::stopQueryOnThread()
{
    if (_mdQuery) {
        _mdQuery->disableUpdates();
        _mdQuery->stop();
        QObject::disconnect(_mdQuery.get(), nullptr, nullptr, nullptr);
        _mdQuery.reset();
    }
    setActiveQuery(false);
}

void ZBMDAttributeCache::stopQuery()
{
    _workerThread->post([this] {
        stopQueryOnThread();
        // Ends the thread's loop; its count in gThreadCount goes with it.
        _workerThread->stop();
    });
}

bool ZBMDAttributeCache::waitUntilStopped(std::chrono::milliseconds timeout)
{
    return _workerThread->waitUntilEnded(timeout);
}

QVariant ZBMDAttributeCache::valueForItemIfCached_NoLock(const MDItem* item) const
{
    const Entry* entry = _values.find(item);
    if (!entry || entry->marker != Entry::Marker::None)
        return {};
    return entry->value;
}

ZBMDAttributeCache::Lookup ZBMDAttributeCache::lookUp_NoLock(const MDItem* item, const QVariant** value,
                                                             quint64* seen) const
{
    *value = nullptr;
    if (!item)
        return Lookup::None;
    const Entry* entry = _values.find(item);
    if (seen)
        *seen = entry ? entry->version : 0;
    if (!entry) {
        const bool absentMeansNone = isUpToDate() && queryCovers(*item);
        if (absentMeansNone || !okToCalculateMissingItems())
            return Lookup::None;
        // Only the index replaces an item's values, and only while it holds the item; one it
        // does not hold keeps them, so what it answers now it answers whenever asked.
        return answersItemsOwnValue() && !item->isIndexed() ? Lookup::OwnValue : Lookup::NeedsRead;
    }
    switch (entry->marker) {
    case Entry::Marker::None:
        *value = &entry->value;
        return Lookup::Value;
    case Entry::Marker::NoItem:
        return Lookup::None;
    case Entry::Marker::NotLookedUp:
        break;
    }
    return okToCalculateMissingItems() ? Lookup::NeedsRead : Lookup::None;
}

QVariant ZBMDAttributeCache::valueForItemIfCached(const MDItem* item) const
{
    std::lock_guard guard(_valuesLock);
    return valueForItemIfCached_NoLock(item);
}

void ZBMDAttributeCache::unCacheDataForItem(const MDItemRef& item)
{
    if (!item)
        return;
    storeMarker(item, Entry::Marker::NotLookedUp);
    scheduleReread(item);
}

void ZBMDAttributeCache::scheduleReread(const MDItemRef& item)
{
    std::lock_guard guard(_rereadLock);
    _forgotten.emplace(item.get(), item);
    postRereadLocked();
}

void ZBMDAttributeCache::postRereadLocked()
{
    if (_rereadPosted || _forgotten.empty())
        return;
    _rereadPosted = _workerThread && _workerThread->post([this] { rereadForgotten(); });
    // Without the thread (shut down) readers read on demand; nothing need pile up.
    if (!_rereadPosted)
        _forgotten.clear();
}

void ZBMDAttributeCache::rereadForgotten()
{
    std::unordered_map<const MDItem*, MDItemRef> items;
    {
        std::lock_guard guard(_rereadLock);
        _rereadPosted = false;
        // Before the first run ends nothing may be read singly; its end posts this again.
        if (!firstRunDone())
            return;
        items.swap(_forgotten);
    }
    for (const auto& entry : items) {
        // Once the program is ending nothing read now would be used, and what a read reaches
        // (the tag store, its preferences) may already be gone.
        if (gIsTerminating.load() || QCoreApplication::closingDown() || !QCoreApplication::instance())
            return;
        // An item without a document is read when someone asks for it.
        if (ZBDocCache::mdItemInCache(entry.second))
            valueForItem(entry.second);
    }
}

QVariant ZBMDAttributeCache::valueForItem(const MDItemRef& item)
{
    if (!item)
        return {};
    quint64 seen = 0;
    {
        std::lock_guard guard(_valuesLock);
        const QVariant* value = nullptr;
        switch (lookUp_NoLock(item.get(), &value, &seen)) {
        case Lookup::Value: return *value;
        case Lookup::None: return {};
        case Lookup::OwnValue: return ownValueOfItem(*item);
        case Lookup::NeedsRead: break;
        }
    }
    // Read with no lock held: reading may touch the file.
    QVariant value = getValueForItem(item);
    storeRead(item, seen, value);
    return value;
}

std::vector<QVariant> ZBMDAttributeCache::valuesForItems(const std::vector<MDItemRef>& items)
{
    std::vector<QVariant> values(items.size());
    struct Read {
        size_t at;
        quint64 seen;
    };
    std::vector<Read> reads;
    reads.reserve(items.size());
    {
        std::lock_guard guard(_valuesLock);
        for (size_t i = 0; i < items.size(); ++i) {
            const QVariant* value = nullptr;
            quint64 seen = 0;
            switch (lookUp_NoLock(items[i].get(), &value, &seen)) {
            case Lookup::Value: values[i] = *value; break;
            case Lookup::None: break;
            case Lookup::OwnValue: values[i] = ownValueOfItem(*items[i]); break;
            case Lookup::NeedsRead: reads.push_back({i, seen}); break;
            }
        }
    }
    if (reads.empty())
        return values;
    for (const Read& read : reads)
        values[read.at] = getValueForItem(items[read.at]);
    std::lock_guard guard(_valuesLock);
    // Each entry made one at a time grew the entries and the table again and again: a folder
    // listed outside the index has every item read here the first time.
    _values.makeRoomFor(reads.size());
    bool stored = false;
    for (const Read& read : reads)
        stored = storeRead_NoLock(items[read.at], read.seen, values[read.at]) || stored;
    if (stored)
        noteChange();
    return values;
}

void ZBMDAttributeCache::makeRoomFor(std::size_t more)
{
    std::lock_guard guard(_valuesLock);
    _values.makeRoomFor(more);
}

bool ZBMDAttributeCache::queryCovers(const MDItem& item) const
{
    // The query's scope is everything the index holds, and the index holds exactly the items it
    // marks indexed: a file outside its roots or in an excluded folder is never marked, and one
    // excluded later is unmarked as it is dropped. So the mark alone says whether absence from
    // the map means no value, without building the item's path for every result that has none.
    // A file outside the index (a folder listing elsewhere), or one the index had not read yet
    // when its item was made, is read singly.
    return item.isIndexed();
}

QVariant ZBMDAttributeCache::rawValueForItem(const MDItem& item) const
{
    if (_singleAttributeId)
        return item.value(*_singleAttributeId);
    QVariantList list;
    for (const QString& key : _attributeKeys) {
        QVariant value = item.valueForAttribute(key);
        if (!value.isValid())
            break;
        list.append(value);
    }
    return list;
}

QVariant ZBMDAttributeCache::getValueForItem(const MDItemRef& item)
{
    return item ? rawValueForItem(*item) : QVariant();
}

QVariant ZBMDAttributeCache::getValueFromQuery(const MDItemRef& item)
{
    return item ? rawValueForItem(*item) : QVariant();
}
