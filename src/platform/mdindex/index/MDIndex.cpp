#include "platform/mdindex/index/MDIndex.h"

#include "platform/mdindex/index/MDIndexPrivate.h"
#include "platform/paths/StandardFolders.h"
#include "platform/threads/ProcessState.h"
#include "platform/threads/ThreadHeap.h"

#include <QDebug>
#include <QThread>

#include <future>

namespace {

// The threads that decode the store at start. More than a few only queue up in the kernel, which
// serialises the growth of their heaps: on 8 cores, with their heaps made ahead, 6 loaded no
// faster than 4, and 8 took twice as long.
constexpr int kLoadThreads = 4;

// Rows come a folder or a few at a time while a walk runs, and every write is a transaction that
// writes the table's inner pages and the file's header again: the store thread gathers rows for
// up to this long, or until this many have come, before it writes them. A kill meanwhile loses
// nothing the reconcile at the next start does not read again.
constexpr auto kStoreGathering = std::chrono::milliseconds(250);
constexpr size_t kStoreGatheredRows = 512;
constexpr size_t kUpdateHeapReserve = size_t(32) << 20;
constexpr size_t kStoreHeapReserve = size_t(8) << 20;

MDIndex::Options withDefaults(MDIndex::Options options)
{
    if (options.roots.isEmpty())
        options.roots = QStringList{StandardFolders::home()};
    if (options.storeFolder.isEmpty())
        options.storeFolder = StandardFolders::caches() + u"/vosk/index"_qs;
    if (options.crawlThreads <= 0)
        options.crawlThreads = MDIndex::defaultCrawlThreads();
    return options;
}

} // namespace

MDIndex::Private::Private(Options opts)
    : options(withDefaults(std::move(opts)))
    , _userExclusions(options.exclusions)
    , _exclusions(options.roots, excludedFolders())
{
}

QStringList MDIndex::Private::excludedFolders() const
{
    // The cache folder holds the store itself: indexing it would feed the index its own writes.
    return QStringList{StandardFolders::caches(), options.storeFolder} + _userExclusions;
}

MDExclusions MDIndex::Private::exclusions() const
{
    std::lock_guard guard(exclusionsLock);
    return _exclusions;
}

void MDIndex::Private::enqueue(InboxItem item)
{
    {
        std::lock_guard guard(inboxLock);
        inbox.push_back(std::move(item));
    }
    scheduleDrain();
}

void MDIndex::Private::scheduleDrain()
{
    {
        std::lock_guard guard(inboxLock);
        if (drainScheduled || inbox.empty())
            return;
        drainScheduled = true;
    }
    // Before start() the update thread does not run: the inbox keeps what came, and start()
    // schedules its drain.
    if (!updateThread.post([this] { drainInbox(); })) {
        std::lock_guard guard(inboxLock);
        drainScheduled = false;
    }
}

void MDIndex::Private::waitForInbox()
{
    if (!updateThread.isRunning())
        return;
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> applied = done->get_future();
    enqueue(Call([done](MDIndexChanges&) { done->set_value(); }));
    applied.wait();
}

void MDIndex::Private::requestCrawl(const QStringList& folders, MDCrawler::Depth depth, bool markReady)
{
    crawlThread.post([=, this] { runCrawl(folders, depth, markReady); });
}

void MDIndex::Private::runCrawl(const QStringList& folders, MDCrawler::Depth depth, bool markReady)
{
    const MDExclusions current = exclusions();
    QStringList starts;
    for (const QString& folder : folders) {
        const QString normalized = MDExclusions::normalized(folder);
        if (!current.isExcluded(normalized))
            starts.append(normalized);
    }
    MDCrawler::Hooks hooks;
    hooks.knownStamps = [this](const QString& folder) { return table.stampsInFolder(folder); };
    // Every folder is read after this, so a live change applied since may be newer than what
    // any listing of this crawl read.
    const quint64 liveChangesBefore = liveChangesApplied.load();
    // A crawl that makes the index ready reads the items it will hold from now on: they are
    // made in the arena, a huge page at a time, rather than faulted in page by page.
    hooks.lasting = markReady;
    hooks.readsEverything = markReady && table.count() == 0;
    hooks.deliver = [this, liveChangesBefore, markReady](MDFolderListing listing) {
        enqueue(CrawlListing{std::move(listing), liveChangesBefore, markReady});
    };
    MDCrawler::crawl(starts, depth, current, options.crawlThreads, hooks, stopping, extractions);
    const bool finished = !stopping.load() && !gIsTerminating.load();
    enqueue(CrawlEnd{starts, finished && depth == MDCrawler::Depth::Tree, finished && markReady});
}

void MDIndex::Private::queueRows(std::vector<MDStore::Row> rows, bool clearFirst)
{
    if (rows.empty() && !clearFirst)
        return;
    {
        std::lock_guard guard(storeQueueLock);
        if (clearFirst) {
            storeQueue.clear();
            storeClear = true;
        }
        if (storeQueue.empty())
            storeQueue.swap(rows);
        else
            storeQueue.insert(storeQueue.end(), std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
        if (storeDrainScheduled) {
            if (storeQueue.size() >= kStoreGatheredRows)
                storeQueueChanged.notify_all();
            return;
        }
        storeDrainScheduled = true;
    }
    if (!storeThread.post([this] { drainStoreQueue(); })) {
        std::lock_guard guard(storeQueueLock);
        storeDrainScheduled = false;
    }
}

void MDIndex::Private::drainStoreQueue()
{
    std::vector<MDStore::Row> rows;
    bool clearFirst = false;
    {
        std::unique_lock guard(storeQueueLock);
        storeQueueChanged.wait_for(guard, kStoreGathering,
                                   [this] { return storeQueue.size() >= kStoreGatheredRows || stopping.load(); });
        rows.swap(storeQueue);
        std::swap(clearFirst, storeClear);
        storeDrainScheduled = false;
    }
    if (!store)
        return;
    if (clearFirst)
        store->clear();
    if (!rows.empty())
        store->write(rows);
}

int MDIndex::defaultCrawlThreads()
{
    return std::clamp(QThread::idealThreadCount() / 2, 1, 4);
}

MDIndex& MDIndex::shared()
{
    static MDIndex* index = new MDIndex();
    return *index;
}

MDIndex::MDIndex()
    : MDIndex(Options())
{
}

MDIndex::MDIndex(Options options)
    : d(std::make_unique<Private>(std::move(options)))
{
}

MDIndex::~MDIndex()
{
    stop();
}

bool MDIndex::load()
{
    if (std::exchange(d->loaded, true))
        return d->store != nullptr;
    QString error;
    d->store = MDStore::open(d->options.storeFolder, &error);
    if (!d->store) {
        qWarning("MDIndex: cannot open the store in %s (%s); indexing from scratch in memory",
                 qUtf8Printable(d->options.storeFolder), qUtf8Printable(error));
        return false;
    }
    const MDStore::Loaded loaded = d->loadStore();
    switch (loaded) {
    case MDStore::Loaded::Whole:
        break;
    case MDStore::Loaded::CutShort:
        qWarning("MDIndex: reading the store failed midway (%s); the reconcile reads what is missing",
                 qUtf8Printable(d->store->lastError()));
        break;
    case MDStore::Loaded::Damaged: {
        // What was loaded may lack any folder, and rows the reconcile finds unchanged are not
        // written again: the new store would lack them for good. Everything is read anew.
        qWarning("MDIndex: the store in %s is damaged (%s); it is made anew and the files read again",
                 qUtf8Printable(d->options.storeFolder), qUtf8Printable(d->store->lastError()));
        d->store.reset();
        MDIndexChanges dropped;
        d->table.clear(dropped);
        d->store = MDStore::makeAnew(d->options.storeFolder, &error);
        if (!d->store)
            qWarning("MDIndex: cannot make the store in %s anew (%s); indexing from scratch in memory",
                     qUtf8Printable(d->options.storeFolder), qUtf8Printable(error));
        break;
    }
    }
    MDIndexChanges none;
    d->table.publish(none);
    // The stored items answer live queries at once; what the crawl finds changed since reaches
    // them as updates. A store cut short or damaged waits for the crawl.
    if (loaded == MDStore::Loaded::Whole && d->table.count() > 0)
        d->setAnswering();
    return d->store != nullptr;
}

bool MDIndex::start()
{
    if (d->started.exchange(true))
        return true;
    d->stopping.store(false);
    load();
    // A first index builds the table on the update thread (some 14 MB of its heap for 100,000
    // files) and writes every folder (SQLite's page cache and the rows' buffers, some 2 MB); after
    // a load the table is built already and the reconcile writes little, so no room is made.
    const bool firstIndex = d->table.count() == 0;
    d->updateThread.start();
    if (firstIndex)
        d->updateThread.post([] { ThreadHeap::reserve(kUpdateHeapReserve); });
    d->storeThread.start();
    if (firstIndex)
        d->storeThread.post([] { ThreadHeap::reserve(kStoreHeapReserve); });
    d->crawlThread.start();
    // Live inputs given since load() go first, ahead of the crawl's findings, with every thread
    // they may hand work to running.
    d->scheduleDrain();
    d->requestCrawl(d->options.roots, MDCrawler::Depth::Tree, true);
    return d->store != nullptr;
}

MDStore::Loaded MDIndex::Private::loadStore()
{
    const MDExclusions current = exclusions();
    const MDStore::Loaded loaded =
        store->load(std::min(options.crawlThreads, kLoadThreads), [this, &current](std::span<MDItemRef> items) {
            // Items of folders excluded since the last run are not brought back; their rows stay
            // as they were, for when the folder is included again.
            if (!current.isExcluded(items.front()->folder()))
                table.load(items);
        });
    table.finishLoad();
    return loaded;
}

void MDIndex::stop()
{
    if (!d->started.exchange(false)) {
        // Loaded and never started: only the store is open.
        d->store.reset();
        d->loaded = false;
        return;
    }
    d->loaded = false;
    d->stopping.store(true);
    {
        // A store thread gathering rows writes them now.
        std::lock_guard guard(d->storeQueueLock);
        d->storeQueueChanged.notify_all();
    }
    d->crawlThread.stop();
    // Whatever the crawl delivered is applied and reaches the store before it closes, listings
    // held back from publication included. Live inputs that arrive from here on are dropped: the
    // reconcile at the next start finds their changes.
    Private* p = d.get();
    d->updateThread.post([p] { p->commit(p->batch); });
    d->updateThread.stop();
    {
        std::lock_guard guard(d->inboxLock);
        d->inbox.clear();
        d->drainScheduled = false;
    }
    d->storeThread.stop();
    // The store thread has ended; what it had not yet taken is written here.
    d->drainStoreQueue();
    d->store.reset();
}

void MDIndex::rebuild()
{
    if (!d->started.load())
        return;
    {
        std::lock_guard guard(d->readyLock);
        d->ready.store(false);
        d->answering.store(false);
    }
    d->crawlThread.post([this] {
        d->enqueue(Private::Call([this](MDIndexChanges& changes) {
            // Not through commit(): the store drops its rows whole rather than one by one.
            d->table.clear(changes);
            d->table.publish(changes);
            d->queueRows({}, true);
            d->notifyObservers(changes);
            changes = MDIndexChanges();
        }));
        d->waitForInbox();
        d->runCrawl(d->options.roots, MDCrawler::Depth::Tree, true);
    });
}
