#pragma once

// The state behind MDIndex and the work of its three threads:
// - update ("MDIndex update"): the one thread that changes the table. It drains the inbox (crawl
//   results, live inputs, markers) in order, publishes each batch, calls the observers and hands
//   the rows to the store thread.
// - crawl ("MDIndex crawl"): runs one crawl at a time (each with its own worker threads).
// - store ("MDIndex store"): the only user of the SQLite connection once started.
// Internal to the index.

#include "platform/mdindex/index/MDCrawler.h"
#include "platform/mdindex/index/MDExclusions.h"
#include "platform/mdindex/index/MDIndex.h"
#include "platform/mdindex/index/MDItemTable.h"
#include "platform/mdindex/index/MDStore.h"
#include "platform/threads/ObserverList.h"
#include "platform/threads/WorkerThread.h"

#include <QSet>

#include <condition_variable>
#include <mutex>
#include <variant>

class MDIndex::Private {
public:
    struct CrawlEnd {
        QStringList starts;
        bool tree = false;         // the walk covered everything below starts: drop what it did not see
        bool markReady = false;
    };
    struct LiveChange {
        QString path;
        bool removed = false;
    };
    // A folder as a crawl read it; liveChangesBefore is liveChangesApplied when the crawl began;
    // lasting: the crawl's items come from MDArena (MDCrawler::Hooks::lasting).
    struct CrawlListing {
        MDFolderListing listing;
        quint64 liveChangesBefore = 0;
        bool lasting = false;
    };
    using Call = std::function<void(MDIndexChanges&)>;
    using InboxItem = std::variant<CrawlListing, CrawlEnd, LiveChange, Call>;

    explicit Private(Options options);

    // Any thread.
    MDExclusions exclusions() const;
    // The folders never indexed: the cache folder, the store's folder and the user's list.
    // Called with exclusionsLock held.
    QStringList excludedFolders() const;
    void enqueue(InboxItem item);
    // Has the update thread drain the inbox unless a drain is under way or scheduled.
    void scheduleDrain();
    // Queues a crawl on the crawl thread.
    void requestCrawl(const QStringList& folders, MDCrawler::Depth depth, bool markReady);
    // From any thread but the update thread: waits until everything queued before has been applied.
    void waitForInbox();

    // Update thread.
    void drainInbox();
    void apply(InboxItem& item, MDIndexChanges& changes);
    void applyListing(CrawlListing& crawled, MDIndexChanges& changes);
    void applyCrawlEnd(const CrawlEnd& end, MDIndexChanges& changes);
    void applyLiveChange(const LiveChange& change, MDIndexChanges& changes);
    void removeTree(const QString& path, MDIndexChanges& changes);
    // Whether an entry a listing did not find is on the disk now and indexed there.
    bool arrivedSinceListed(const QString& path, const MDExclusions& current) const;
    // Whether an entry a listing read is on the disk now as the listing read it.
    static bool stillAsListed(const QString& path, const MDFileStamp& listed);
    void commit(MDIndexChanges& changes);
    // A folder's items as the table holds them now, for the store.
    MDStore::Row folderRow(const QString& folder) const;
    void notifyObservers(const MDIndexChanges& changes);
    void setReady();
    // Queries may run from here on: called by the load once it brought a whole store in, and by setReady().
    void setAnswering();
    // Sets flag and runs the callbacks that waited for it, outside the lock.
    void settle(std::atomic<bool>& flag, std::vector<std::function<void()>>& waiting);
    // Runs fn at once when flag is set, else keeps it in waiting for settle().
    void whenSettled(const std::atomic<bool>& flag, std::vector<std::function<void()>>& waiting,
                     std::function<void()> fn);

    // Crawl thread.
    void runCrawl(const QStringList& folders, MDCrawler::Depth depth, bool markReady);

    // The store's load, on the calling thread and the decoder's. The tree is not looked at: the
    // first crawl compares it with the items loaded, after the index answers from them.
    MDStore::Loaded loadStore();

    // Store thread.
    void queueRows(std::vector<MDStore::Row> rows, bool clearFirst);
    void drainStoreQueue();

    const Options options;
    MDItemTable table;
    std::atomic<quint64> extractions{0};
    std::atomic<quint64> liveChangesApplied{0};   // written by the update thread only
    std::atomic<bool> stopping{false};
    std::atomic<bool> started{false};
    bool loaded = false;   // the owner's thread: load() has run since the last stop()
    std::atomic<bool> ready{false};
    std::atomic<bool> answering{false};   // ready, or loaded whole from the store

    mutable std::mutex exclusionsLock;   // guards _exclusions and _userExclusions
    QStringList _userExclusions;
    MDExclusions _exclusions;

    std::mutex inboxLock;   // guards inbox and drainScheduled
    std::vector<InboxItem> inbox;
    bool drainScheduled = false;
    QSet<QString> visited;   // update thread: folders listed by the crawl under way
    MDIndexChanges batch;    // update thread: the changes not yet committed (emptied by commit())

    ObserverList<const MDIndexChanges&> observers;

    mutable std::mutex readyLock;   // guards both callback lists; readyChanged waits on it
    mutable std::condition_variable readyChanged;
    std::vector<std::function<void()>> readyCallbacks;
    std::vector<std::function<void()>> answeringCallbacks;

    std::unique_ptr<MDStore> store;   // store thread once started
    std::mutex storeQueueLock;   // guards storeQueue, storeClear and storeDrainScheduled
    std::condition_variable storeQueueChanged;   // a drain gathering rows waits on it
    std::vector<MDStore::Row> storeQueue;
    bool storeClear = false;
    bool storeDrainScheduled = false;

    WorkerThread updateThread{u"MDIndex update"_qs};
    WorkerThread crawlThread{u"MDIndex crawl"_qs};
    WorkerThread storeThread{u"MDIndex store"_qs};
};

// The folder and the last component of a normalised absolute path ("/" for the top folder).
std::pair<QString, QString> MDSplitPath(const QString& path);
bool MDPathEqualsOrIsBelow(const QString& path, const QString& folder);
