// The update thread's side of MDIndex: applying the inbox to the table, in order.

#include "platform/mdindex/index/MDIndexPrivate.h"

#include "platform/mdindex/query/MDArena.h"
#include "platform/paths/PathNames.h"

#include <QDebug>

#include <unordered_set>

namespace {

// A batch bigger than this is published before the inbox is empty, so observers and the store
// see a long crawl progress.
constexpr size_t kBatchLimit = 4096;
// The crawl that makes the index ready publishes its listings once they add up to a block of the
// table, not after every folder: each publication copies the block being filled on its next
// write (some 1,000 copies of 60 KB and their references for 100,000 files) and hands the store
// and the observers a batch of their own. A walk that stalls leaves its last listings unseen by
// queries until the next one comes or the walk ends.
constexpr size_t kCrawlPublishing = 1024;

size_t sizeOf(const MDIndexChanges& changes)
{
    return changes.added.size() + changes.changed.size() + changes.removed.size();
}

// Each item once, in the list that tells its net change over the batch: one added and removed
// within the batch never existed for the observers, and a changed one that was removed is only
// removed.
void normalize(MDIndexChanges& changes)
{
    // A crawl's batches only add: no set of them is worth building.
    if (changes.removed.empty() && changes.changed.empty()) {
        std::erase_if(changes.added, [](const MDItemRef& item) { return !item->isIndexed(); });
        return;
    }
    std::unordered_set<MDItem*> added;
    for (const MDItemRef& item : changes.added)
        added.insert(item.get());
    std::erase_if(changes.added, [](const MDItemRef& item) { return !item->isIndexed(); });
    std::erase_if(changes.removed, [&](const MDItemRef& item) { return added.count(item.get()) != 0; });
    std::unordered_set<MDItem*> seen;
    std::erase_if(changes.changed, [&](const MDItemRef& item) {
        return !item->isIndexed() || added.count(item.get()) != 0 || !seen.insert(item.get()).second;
    });
}

} // namespace

std::pair<QString, QString> MDSplitPath(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    if (slash <= 0)
        return {u"/"_qs, path.mid(slash + 1)};
    return {path.left(slash), path.mid(slash + 1)};
}

bool MDPathEqualsOrIsBelow(const QString& path, const QString& folder)
{
    return PathNames::isSameOrBelow(path, folder);
}

void MDIndex::Private::drainInbox()
{
    for (;;) {
        std::vector<InboxItem> items;
        {
            std::lock_guard guard(inboxLock);
            if (inbox.empty()) {
                drainScheduled = false;
                return;
            }
            items.swap(inbox);
        }
        MDIndexChanges& changes = batch;
        bool deferrable = true;
        for (InboxItem& item : items) {
            const auto* listing = std::get_if<CrawlListing>(&item);
            deferrable = deferrable && listing && listing->lasting;
            apply(item, changes);
            if (sizeOf(changes) >= kBatchLimit)
                commit(changes);
        }
        if (!deferrable || sizeOf(changes) >= kCrawlPublishing)
            commit(changes);
    }
}

void MDIndex::Private::apply(InboxItem& item, MDIndexChanges& changes)
{
    if (auto* listing = std::get_if<CrawlListing>(&item))
        return applyListing(*listing, changes);
    if (auto* end = std::get_if<CrawlEnd>(&item))
        return applyCrawlEnd(*end, changes);
    if (auto* live = std::get_if<LiveChange>(&item))
        return applyLiveChange(*live, changes);
    // A call sees every change queued before it already published.
    commit(changes);
    std::get<Call>(item)(changes);
    commit(changes);
}

void MDIndex::Private::applyListing(CrawlListing& crawled, MDIndexChanges& changes)
{
    MDFolderListing& listing = crawled.listing;
    visited.insert(listing.folder);
    std::optional<MDArena::Scope> arena;
    if (crawled.lasting)
        arena.emplace();
    if (!listing.complete)
        return;
    // A live change applied since the crawl began may have removed or rewritten an entry after
    // the folder was read; the disk says which entries the listing still tells the truth of. An
    // entry that changed again is left to the change's own event, applied already or still to come.
    const bool liveChangesSinceRead = liveChangesApplied.load() != crawled.liveChangesBefore;
    for (auto& [name, extraction] : listing.changed) {
        if (liveChangesSinceRead && !stillAsListed(PathNames::join(listing.folder, name), extraction.stamp))
            continue;
        table.put(listing.folder, name, std::move(extraction), changes, size_t(listing.presentCount()));
    }
    // Every entry present is in the table now (unchanged ones were there already), so equal
    // counts mean nothing has gone.
    if (table.countInFolder(listing.folder) == listing.presentCount())
        return;
    QSet<QString> present(listing.unchanged.begin(), listing.unchanged.end());
    for (const auto& entry : listing.changed)
        present.insert(entry.first);
    const MDExclusions current = exclusions();
    for (const MDItemRef& item : table.itemsInFolder(listing.folder)) {
        if (!present.contains(item->name()) && !arrivedSinceListed(item->path(), current))
            removeTree(item->path(), changes);
    }
}

bool MDIndex::Private::arrivedSinceListed(const QString& path, const MDExclusions& current) const
{
    // A listing is applied after the live changes queued while it was read: an entry it lacks
    // may have been made since and added by its own event, which will not come again.
    const std::optional<MDFileStat> stat = statPath(path);
    if (!stat || current.isExcluded(path))
        return false;
    const auto [folder, name] = MDSplitPath(path);
    return !current.skipsEntry(folder, name, stat->kind == MDFileKind::Folder);
}

bool MDIndex::Private::stillAsListed(const QString& path, const MDFileStamp& listed)
{
    const std::optional<MDFileStat> stat = statPath(path);
    if (!stat)
        return false;
    // A folder's times move with every entry made or removed in it: that is no change of the
    // folder item itself.
    return stat->kind == MDFileKind::Folder || stat->stamp == listed;
}

void MDIndex::Private::applyCrawlEnd(const CrawlEnd& end, MDIndexChanges& changes)
{
    if (end.tree) {
        // Folders below the walk's starts that it did not reach are gone or excluded now, unless
        // they were made after their parent was listed.
        const MDExclusions current = exclusions();
        for (const QString& folder : table.folders()) {
            if (visited.contains(folder))
                continue;
            const bool covered = std::any_of(end.starts.begin(), end.starts.end(),
                                             [&](const QString& start) { return MDPathEqualsOrIsBelow(folder, start); });
            if (!covered || arrivedSinceListed(folder, current))
                continue;
            for (const MDItemRef& item : table.itemsInFolder(folder))
                table.remove(item, changes);
        }
    }
    visited.clear();
    if (end.markReady) {
        commit(changes);
        setReady();
    }
}

void MDIndex::Private::applyLiveChange(const LiveChange& change, MDIndexChanges& changes)
{
    const QString path = MDExclusions::normalized(change.path);
    const MDExclusions current = exclusions();
    if (current.isExcluded(path))
        return;
    liveChangesApplied.fetch_add(1, std::memory_order_relaxed);
    const std::optional<MDFileStat> stat = change.removed ? std::nullopt : statPath(path);
    if (!stat)
        return removeTree(path, changes);
    // A root is no item of its own; a change to it can only mean its entries changed.
    if (current.roots().contains(path))
        return requestCrawl({path}, MDCrawler::Depth::Folder, false);
    const auto [folder, name] = MDSplitPath(path);
    const MDItemRef existing = table.find(folder, name);
    if (existing && existing->stamp() == stat->stamp)
        return;
    extractions.fetch_add(1, std::memory_order_relaxed);
    table.put(folder, name, MDExtractor::extract(path, name, *stat), changes);
    // A folder new to the index arrives with its contents, which no event will announce.
    if (stat->kind == MDFileKind::Folder && !existing)
        requestCrawl({path}, MDCrawler::Depth::Tree, false);
}

void MDIndex::Private::removeTree(const QString& path, MDIndexChanges& changes)
{
    const auto [folder, name] = MDSplitPath(path);
    if (const MDItemRef item = table.find(folder, name))
        table.remove(item, changes);
    for (const QString& below : table.folders()) {
        if (!MDPathEqualsOrIsBelow(below, path))
            continue;
        for (const MDItemRef& item : table.itemsInFolder(below))
            table.remove(item, changes);
    }
}

void MDIndex::Private::commit(MDIndexChanges& changes)
{
    if (sizeOf(changes) == 0)
        return;
    normalize(changes);
    table.publish(changes);

    // Each folder the batch touched is stored whole as it is now; one left empty loses its row.
    std::vector<MDStore::Row> rows;
    QSet<QString> touched;
    for (const auto* list : {&changes.removed, &changes.added, &changes.changed}) {
        for (const MDItemRef& item : *list) {
            // A listing's items come together: most are in the folder just seen.
            if (!rows.empty() && rows.back().folder == item->folder())
                continue;
            if (!touched.contains(item->folder())) {
                touched.insert(item->folder());
                rows.push_back(folderRow(item->folder()));
            }
        }
    }
    queueRows(std::move(rows), false);

    if (!changes.added.empty() || !changes.changed.empty() || !changes.removed.empty())
        notifyObservers(changes);
    // The lists keep their room for the next batch: room made anew for each of a long crawl's
    // batches is memory the kernel hands out and zeroes anew each time.
    changes.generation = 0;
    for (auto* list : {&changes.added, &changes.changed, &changes.removed}) {
        list->clear();
        if (list->capacity() > 2 * kBatchLimit)
            list->shrink_to_fit();
    }
}

MDStore::Row MDIndex::Private::folderRow(const QString& folder) const
{
    MDStore::Row row{folder, table.itemsInFolder(folder)};
    std::erase_if(row.items, [](const MDItemRef& item) { return !item->isIndexed(); });
    return row;
}

void MDIndex::Private::notifyObservers(const MDIndexChanges& changes)
{
    observers.notify(changes);
}

void MDIndex::Private::setReady()
{
    setAnswering();
    settle(ready, readyCallbacks);
}

void MDIndex::Private::setAnswering()
{
    settle(answering, answeringCallbacks);
}

void MDIndex::Private::whenSettled(const std::atomic<bool>& flag, std::vector<std::function<void()>>& waiting,
                                   std::function<void()> fn)
{
    {
        std::lock_guard guard(readyLock);
        if (!flag.load()) {
            waiting.push_back(std::move(fn));
            return;
        }
    }
    fn();
}

void MDIndex::Private::settle(std::atomic<bool>& flag, std::vector<std::function<void()>>& waiting)
{
    std::vector<std::function<void()>> callbacks;
    {
        std::lock_guard guard(readyLock);
        flag.store(true, std::memory_order_release);
        callbacks.swap(waiting);
    }
    readyChanged.notify_all();
    for (const auto& callback : callbacks)
        callback();
}
