#pragma once

// The metadata index: every file and folder below the roots, with the attributes the extractor
// reads, kept in memory for queries, persisted in SQLite and kept current by the live inputs.
//
// Life: load() loads the store into memory (the items are queryable at once); start() loads it
// when load() has not, and reconciles in the background: a parallel crawl re-reads only the files
// whose size, mtime or ctime changed, adds new ones and drops vanished ones; when it ends the index
// is ready. Live inputs given between load() and start() are kept and applied once start() runs,
// before the crawl's findings (a folder's change is left to the crawl, which reads every folder).
// rebuild() drops the store and the table and crawls again. stop() ends the work and waits for it.
//
// What is indexed: everything below the roots (the home folder by default; the roots themselves
// are not items), except dot files and folders, folders ending ".noindex", the XDG cache folder,
// the store's folder and the exclusion list.
//
// Threads: every public member may be called from any thread. Changes to the table are applied
// on the index's own update thread, one batch at a time; observers are called there, in order,
// with no lock held, and must return quickly (post to their own thread). Queries run on the
// caller's thread over a snapshot of the table, with no lock held while they evaluate.

#include "platform/mdindex/index/MDExtractor.h"
#include "platform/mdindex/index/MDItem.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

class MDQuery;

// One batch of the change feed. generation is that of the first table holding the batch's
// changes, and rises from batch to batch; a query result carries the generation of the table it
// was evaluated over and already reflects every batch up to that generation, so a live query
// drops those batches.
struct MDIndexChanges {
    quint64 generation = 0;
    std::vector<MDItemRef> added;
    std::vector<MDItemRef> changed;   // same item objects, new values
    std::vector<MDItemRef> removed;   // no longer indexed (isIndexed() is false)
};

struct MDQueryResult {
    quint64 generation = 0;
    std::vector<MDItemRef> items;   // in table order
};

class MDIndex {
public:
    struct Options {
        QStringList roots;          // folders to index; empty: the home folder
        QString storeFolder;        // where the SQLite store lives; empty: $XDG_CACHE_HOME/vosk/index
        QStringList exclusions;     // folders never indexed (the preferences' privacy list)
        int crawlThreads = 0;       // 0: defaultCrawlThreads()
    };

    // Half the machine's cores, at least 1 and at most 4: the walk's finds are applied by one
    // thread, and fresh memory is faulted in under one lock of the process; more walkers only
    // queue up there, costing time and the memory of their own heaps.
    static int defaultCrawlThreads();

    // The process-wide index with the default options; made on first use, never destroyed.
    // Not started: the application calls start().
    static MDIndex& shared();

    MDIndex();
    explicit MDIndex(Options options);
    // Stops the work and waits for it.
    ~MDIndex();
    MDIndex(const MDIndex&) = delete;
    MDIndex& operator=(const MDIndex&) = delete;

    // Loads the store into the table, once until stop(): the items answer queries from here on,
    // and nothing runs in the background yet. False (and one log line) when the store cannot be
    // opened. load() and start() are called by one owner, on one thread.
    bool load();
    // Loads the store (unless load() did) and begins the background reconcile. False (and one log
    // line) when the store cannot be opened: the index then runs from memory alone and crawls
    // everything. Calling start() on a started index does nothing.
    bool start();
    void stop();
    // Drops the store and the table (observers get every item as removed) and crawls again.
    void rebuild();

    // True once the crawl begun by start() or rebuild() has finished.
    bool isReady() const;
    // Waits up to timeout for readiness; true when ready.
    bool waitUntilReady(std::chrono::milliseconds timeout) const;
    // Calls fn once when the index becomes ready, on the update thread; at once on the calling
    // thread when it already is.
    void whenReady(std::function<void()> fn);
    // True once live queries may run: the store has loaded whole (the crawl then reconciles it in
    // the background, and what it finds changed reaches them as updates), or the index is ready.
    bool isAnswering() const;
    // Calls fn once when the index answers; on the thread that makes it answer (the loading owner's
    // or the update thread), or at once on the calling thread when it already does.
    void whenAnswering(std::function<void()> fn);

    QStringList roots() const;
    QStringList exclusions() const;
    // A new exclusion list drops the items now excluded and crawls what is no longer excluded.
    void setExclusions(const QStringList& folders);
    // Whether a path lies outside the roots or would be skipped.
    bool isExcluded(const QString& path) const;
    QString storeFolder() const;

    // The indexed item of the path; when none, an item made now by reading the file (not added to
    // the index, so two calls give two objects), its contents read or not as asked. Null when
    // nothing exists at the path.
    MDItemRef itemForPath(const QString& path, MDExtractor::Contents contents = MDExtractor::Contents::Read);
    // The same for an entry of a folder a walk holds open, examined by its name in that folder (at)
    // rather than by a path the kernel walks again. folder and name are path's parts, each clean
    // (no "." or ".." component, no doubled or final slash). inSystemFolder as MDExtractor::extract
    // takes it.
    MDItemRef itemForEntry(MDEntryAt at, const QString& folder, const QString& name, const QString& path,
                           MDExtractor::Contents contents = MDExtractor::Contents::Read,
                           std::optional<bool> inSystemFolder = std::nullopt);
    // The same with the entry's status read already (by its name in that folder, links not
    // followed, with entryStatusFields() at least), so the file is examined once: a walk that
    // reads the statuses of a large folder's entries together hands each on.
    MDItemRef itemForEntry(MDEntryAt at, const FileStatus& status, const QString& folder, const QString& name,
                           const QString& path, MDExtractor::Contents contents = MDExtractor::Contents::Read,
                           std::optional<bool> inSystemFolder = std::nullopt);
    static FileFields entryStatusFields();
    // The indexed item, or null. Found as soon as the update thread has made it, which can be
    // before queries see it (when its batch is published); after flush() both agree.
    MDItemRef indexedItemForPath(const QString& path) const;
    // An indexed item of the file with this device and inode number, wherever it now lies (one of
    // them for a file with several hard links), or null. Callers check the file is theirs: an
    // inode number is given to a new file once the old one is gone.
    MDItemRef indexedItemForFile(quint64 device, quint64 inode) const;
    // That item's path, or a null path.
    QString indexedPathForFile(quint64 device, quint64 inode) const;
    qsizetype count() const;

    // The items matching the query below any of the scope folders (all items when scopes is
    // empty), at most maxCount of them (0: no limit), with $time.now read as now (seconds since
    // the epoch). Runs on the calling thread, over the table and the values as they were at the
    // result's generation.
    MDQueryResult evaluate(const MDQuery& query, const QStringList& scopes = {}, qsizetype maxCount = 0,
                           double now = 0) const;

    // The live inputs the file-system watcher calls. A path or folder outside the index, or
    // excluded, is ignored. pathChanged reads the file again (or adds it); pathRemoved drops it
    // and, for a folder, everything below; folderChanged re-lists the folder, adding, dropping
    // and re-reading what differs, and with recursive the whole tree below it too.
    void pathChanged(const QString& path);
    void pathRemoved(const QString& path);
    void folderChanged(const QString& folder, bool recursive);
    // Returns once the inputs given before have been applied (tests and synchronous callers).
    // Never from an observer: it waits for the update thread the observer runs on.
    void flush() const;

    using Observer = std::function<void(const MDIndexChanges&)>;
    using ObserverId = quint64;
    ObserverId addObserver(Observer observer);
    // After it returns the observer is not called again and no call of it is running, unless
    // called from inside an observer (that call ends after). It waits for no other observer, so
    // an observer may wait for any thread except one that is removing that same observer.
    void removeObserver(ObserverId id);

    // How many times the extractor has read a file for this index (to verify reconciling).
    quint64 extractionCount() const;

private:
    // An item made now from the file's facts, not added to the index.
    MDItemRef madeItem(const QString& folder, const QString& name, const QString& path, const MDFileStat& stat,
                       MDExtractor::Contents contents, MDEntryAt at, std::optional<bool> inSystemFolder);

    class Private;
    std::unique_ptr<Private> d;
};
