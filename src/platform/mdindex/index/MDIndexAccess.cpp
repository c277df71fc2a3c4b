// MDIndex's members that read the table or feed the inbox; any thread.

#include "platform/mdindex/index/MDIndexPrivate.h"

#include <future>

bool MDIndex::isReady() const
{
    return d->ready.load(std::memory_order_acquire);
}

bool MDIndex::waitUntilReady(std::chrono::milliseconds timeout) const
{
    // The predicate is checked before sleeping and after each wakeup, so a ready index returns at
    // once, a spurious wakeup goes on waiting, and a zero timeout is a plain poll.
    std::unique_lock guard(d->readyLock);
    return d->readyChanged.wait_for(guard, timeout, [this] { return d->ready.load(); });
}

void MDIndex::whenReady(std::function<void()> fn)
{
    d->whenSettled(d->ready, d->readyCallbacks, std::move(fn));
}

bool MDIndex::isAnswering() const
{
    return d->answering.load(std::memory_order_acquire);
}

void MDIndex::whenAnswering(std::function<void()> fn)
{
    d->whenSettled(d->answering, d->answeringCallbacks, std::move(fn));
}

QStringList MDIndex::roots() const
{
    return d->exclusions().roots();
}

QStringList MDIndex::exclusions() const
{
    // Copied under the lock. This is the caller's own list, not the wider set from
    // excludedFolders() that paths are tested against.
    std::lock_guard guard(d->exclusionsLock);
    return d->_userExclusions;
}

void MDIndex::setExclusions(const QStringList& folders)
{
    {
        std::lock_guard guard(d->exclusionsLock);
        // The comparison is exact and ordered: {a, b} after {b, a} counts as a change and crawls
        // every root again.
        if (folders == d->_userExclusions)
            return;
        // Set before excludedFolders() is called, which takes no argument. Both members change
        // under one lock, so a reader holding it never sees the new list with the old matcher.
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
    // The reference keeps the item alive while its path is read, even if the update thread drops
    // it from the table meanwhile.
    const MDItemRef item = indexedItemForFile(device, inode);
    return item ? item->path() : QString();
}

MDItemRef MDIndex::itemForPath(const QString& path, MDExtractor::Contents contents)
{
    // An indexed item is returned as it stands: the disk is not examined, and contents has no
    // effect on it.
    if (MDItemRef indexed = indexedItemForPath(path))
        return indexed;
    const QString normalized = MDExclusions::normalized(path);
    const std::optional<MDFileStat> stat = statPath(normalized);
    if (!stat)
        return nullptr;
    const auto [folder, name] = MDSplitPath(normalized);
    return madeItem(folder, name, normalized, *stat, contents, {}, std::nullopt);
}

MDItemRef MDIndex::itemForEntry(MDEntryAt at, const QString& folder, const QString& name, const QString& path,
                                MDExtractor::Contents contents, std::optional<bool> inSystemFolder)
{
    // The parts are looked up as given, without normalizing, so an unclean folder would miss the
    // indexed item and make a second object for the same file.
    if (MDItemRef indexed = d->table.find(folder, name))
        return indexed;
    const std::optional<MDFileStat> stat = statEntry(at);
    if (!stat)
        return nullptr;
    return madeItem(folder, name, path, *stat, contents, at, inSystemFolder);
}

MDItemRef MDIndex::itemForEntry(MDEntryAt at, const FileStatus& status, const QString& folder, const QString& name,
                                const QString& path, MDExtractor::Contents contents, std::optional<bool> inSystemFolder)
{
    if (MDItemRef indexed = d->table.find(folder, name))
        return indexed;
    // No status is read here, so unlike the other overload this one never returns null; the item
    // is as current as the status handed in.
    return madeItem(folder, name, path, statOfStatus(status), contents, at, inSystemFolder);
}

FileFields MDIndex::entryStatusFields()
{
    return kMDStatFields;
}

MDItemRef MDIndex::madeItem(const QString& folder, const QString& name, const QString& path, const MDFileStat& stat,
                            MDExtractor::Contents contents, MDEntryAt at, std::optional<bool> inSystemFolder)
{
    // Counted for every item made, even when its contents are not read: two calls for the same
    // unindexed path add 2. Relaxed is enough, since no other data is ordered by the count.
    d->extractions.fetch_add(1, std::memory_order_relaxed);
    MDExtraction extraction = MDExtractor::extract(path, name, stat, contents, at, inSystemFolder);
    return std::make_shared<MDItem>(folder, name, extraction.stamp, std::move(extraction.values));
}

qsizetype MDIndex::count() const
{
    return qsizetype(d->table.count());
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
    // This wait comes first so that crawls asked for by pending live changes are requested before
    // the task below is posted to the crawl thread. The task then waits for the inbox again, for
    // what those crawls delivered.
    d->waitForInbox();
    // Live changes may have asked for crawls, and crawls deliver to the inbox.
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> crawled = done->get_future();
    // Waits only if the task was accepted: done is also held here, so the promise of a refused
    // task would never be broken and the wait would not end. Sharing it also keeps the promise
    // alive until set_value() returns.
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
