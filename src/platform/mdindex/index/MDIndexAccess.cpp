// MDIndex's members that read the table or feed the inbox; any thread.

#include "platform/mdindex/index/MDIndexPrivate.h"

#include "platform/mdindex/index/MDAttributeIds.h"
#include "platform/mdindex/query/MDQuery.h"

#include <future>

namespace {

constexpr size_t kPrefetchDistance = 8;

// Whether items of a folder lie in the scopes. Items of one folder share their folder's string,
// so the answer for the previous folder is reused while the walk stays in it.
class ScopeTest {
public:
    explicit ScopeTest(const QStringList& scopes)
    {
        for (const QString& scope : scopes)
            _scopes.append(MDExclusions::normalized(scope));
    }

    bool contains(const QString& folder)
    {
        if (_scopes.isEmpty())
            return true;
        if (folder.constData() == _lastFolder)
            return _lastAnswer;
        _lastFolder = folder.constData();
        _lastAnswer = std::any_of(_scopes.begin(), _scopes.end(),
                                  [&](const QString& scope) { return MDPathEqualsOrIsBelow(folder, scope); });
        return _lastAnswer;
    }

private:
    QStringList _scopes;
    const QChar* _lastFolder = nullptr;
    bool _lastAnswer = false;
};

} // namespace

bool MDIndex::isReady() const
{
    return d->ready.load(std::memory_order_acquire);
}

bool MDIndex::waitUntilReady(std::chrono::milliseconds timeout) const
{
    std::unique_lock guard(d->readyLock);
    return d->readyChanged.wait_for(guard, timeout, [this] { return d->ready.load(); });
}

void MDIndex::whenReady(std::function<void()> fn)
{
    {
        std::lock_guard guard(d->readyLock);
        if (!d->ready.load()) {
            d->readyCallbacks.push_back(std::move(fn));
            return;
        }
    }
    fn();
}

QStringList MDIndex::roots() const
{
    return d->exclusions().roots();
}

QStringList MDIndex::exclusions() const
{
    std::lock_guard guard(d->exclusionsLock);
    return d->_userExclusions;
}

void MDIndex::setExclusions(const QStringList& folders)
{
    {
        std::lock_guard guard(d->exclusionsLock);
        if (folders == d->_userExclusions)
            return;
        d->_userExclusions = folders;
        d->_exclusions = MDExclusions(d->options.roots, d->excludedFolders());
    }
    if (d->started.load())
        d->requestCrawl(d->options.roots, MDCrawler::Depth::Tree, false);
}

bool MDIndex::isExcluded(const QString& path) const
{
    return d->exclusions().isExcluded(path);
}

QString MDIndex::storeFolder() const
{
    return d->options.storeFolder;
}

MDItemRef MDIndex::indexedItemForPath(const QString& path) const
{
    const auto [folder, name] = MDSplitPath(MDExclusions::normalized(path));
    return d->table.find(folder, name);
}

MDItemRef MDIndex::indexedItemForFile(quint64 device, quint64 inode) const
{
    return d->table.findFile(device, inode);
}

QString MDIndex::indexedPathForFile(quint64 device, quint64 inode) const
{
    const MDItemRef item = indexedItemForFile(device, inode);
    return item ? item->path() : QString();
}

MDItemRef MDIndex::itemForPath(const QString& path)
{
    if (MDItemRef indexed = indexedItemForPath(path))
        return indexed;
    const QString normalized = MDExclusions::normalized(path);
    const std::optional<MDFileStat> stat = statPath(normalized);
    if (!stat)
        return nullptr;
    const auto [folder, name] = MDSplitPath(normalized);
    d->extractions.fetch_add(1, std::memory_order_relaxed);
    MDExtraction extraction = MDExtractor::extract(normalized, name, *stat);
    return std::make_shared<MDItem>(folder, name, extraction.stamp, std::move(extraction.values));
}

qsizetype MDIndex::count() const
{
    return qsizetype(d->table.count());
}

MDQueryResult MDIndex::evaluate(const MDQuery& query, const QStringList& scopes, qsizetype maxCount, double now) const
{
    const std::shared_ptr<const MDItemTable::Snapshot> snapshot = d->table.snapshot();
    MDQueryResult result;
    result.generation = snapshot->generation;
    // Paths are not kept among the values; the few queries naming kMDItemPath get a copy with it.
    const bool wantsPath = query.text().contains(u"kMDItemPath");
    const MDAttributeId pathId = MDAttributeIds::get().path;
    ScopeTest scope(scopes);
    for (const auto& chunk : snapshot->chunks) {
        const MDItemTable::Slot* entries = chunk->data();
        const size_t size = chunk->size();
        for (size_t i = 0; i < size; ++i) {
            // Each item's values lie elsewhere in memory; ask for them a few items ahead, so the
            // walk is not one cache miss after another.
            if (i + kPrefetchDistance < size && entries[i + kPrefetchDistance].values)
                __builtin_prefetch(entries[i + kPrefetchDistance].values.get());
            if (i + kPrefetchDistance / 2 < size && entries[i + kPrefetchDistance / 2].values) {
                __builtin_prefetch(entries[i + kPrefetchDistance / 2].values->values().data());
                // A hit copies the item's reference, whose count lies with the item.
                __builtin_prefetch(entries[i + kPrefetchDistance / 2].item.get());
            }
            const MDItemTable::Slot& slot = entries[i];
            const MDItemRef& item = slot.item;
            if (!item || !scope.contains(item->folder()))
                continue;
            const MDItemValues* values = slot.values.get();
            bool matched;
            if (wantsPath) {
                MDItemValues withPath = *values;
                withPath.set(pathId, MDValue::text(item->path()));
                matched = query.matches(withPath, now);
            } else {
                matched = query.matches(*values, now);
            }
            if (!matched)
                continue;
            result.items.push_back(item);
            if (maxCount > 0 && qsizetype(result.items.size()) >= maxCount)
                return result;
        }
    }
    return result;
}

void MDIndex::pathChanged(const QString& path)
{
    d->enqueue(Private::LiveChange{path, false});
}

void MDIndex::pathRemoved(const QString& path)
{
    d->enqueue(Private::LiveChange{path, true});
}

void MDIndex::folderChanged(const QString& folder, bool recursive)
{
    if (!d->started.load() || d->exclusions().isExcluded(folder))
        return;
    d->requestCrawl({folder}, recursive ? MDCrawler::Depth::Tree : MDCrawler::Depth::Folder, false);
}

void MDIndex::flush() const
{
    if (!d->started.load())
        return;
    d->waitForInbox();
    // Live changes may have asked for crawls, and crawls deliver to the inbox.
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> crawled = done->get_future();
    if (d->crawlThread.post([this, done] {
            d->waitForInbox();
            done->set_value();
        }))
        crawled.wait();
}

MDIndex::ObserverId MDIndex::addObserver(Observer observer)
{
    return d->observers.add(std::move(observer));
}

void MDIndex::removeObserver(ObserverId id)
{
    d->observers.remove(id);
}

quint64 MDIndex::extractionCount() const
{
    return d->extractions.load();
}
