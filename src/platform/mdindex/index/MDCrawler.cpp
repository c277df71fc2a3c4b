#include "platform/mdindex/index/MDCrawler.h"

#include "platform/mdindex/query/MDArena.h"
#include "platform/paths/PathNames.h"
#include "platform/threads/ParallelFor.h"
#include "platform/threads/ProcessState.h"
#include "platform/threads/ThreadHeap.h"

#include <QDebug>
#include <QSet>

#include <condition_variable>
#include <cerrno>
#include <deque>
#include <mutex>
#include <thread>

namespace {

constexpr size_t kWalkerHeapReserve = size_t(16) << 20;

QString childPath(const QString& folder, const QString& name)
{
    return folder == u"/" ? u'/' + name : folder + u'/' + name;
}

// Says once per folder and process that a folder cannot be read.
void noteUnreadableFolder(const QString& folder, int error)
{
    static std::mutex lock;
    static QSet<QString>* said = new QSet<QString>;
    {
        std::lock_guard guard(lock);
        if (said->contains(folder))
            return;
        said->insert(folder);
    }
    qWarning("MDIndex: cannot read the folder %s (%s); its contents are not indexed", qUtf8Printable(folder),
             strerror(error));
}

class Walk {
public:
    Walk(MDCrawler::Depth depth, const MDExclusions& exclusions, const MDCrawler::Hooks& hooks,
         const std::atomic<bool>& stop, std::atomic<quint64>& extractions)
        : _depth(depth), _exclusions(exclusions), _hooks(hooks), _stop(stop), _extractions(extractions)
    {
    }

    void add(const QString& folder)
    {
        std::lock_guard guard(_lock);
        _queue.push_back(folder);
        ++_pending;
        _wake.notify_one();
    }

    void work()
    {
        std::optional<MDArena::Scope> arena;
        if (_hooks.lasting)
            arena.emplace();
        while (std::optional<QString> folder = next()) {
            if (!stopped())
                visit(*folder);
            finish();
        }
    }

private:
    bool stopped() const { return _stop.load(std::memory_order_relaxed) || gIsTerminating.load(std::memory_order_relaxed); }

    std::optional<QString> next()
    {
        std::unique_lock guard(_lock);
        _wake.wait(guard, [this] { return !_queue.empty() || _pending == 0; });
        if (_queue.empty())
            return std::nullopt;
        QString folder = std::move(_queue.front());
        _queue.pop_front();
        return folder;
    }

    void finish()
    {
        std::lock_guard guard(_lock);
        if (--_pending == 0)
            _wake.notify_all();
    }

    void visit(const QString& folder)
    {
        MDFolderVisit visit = MDCrawler::visit(folder, _depth, _exclusions, _hooks.knownStamps(folder), _extractions);
        for (const QString& subfolder : visit.subfolders)
            add(subfolder);
        _hooks.deliver(std::move(visit.listing));
    }

    const MDCrawler::Depth _depth;
    const MDExclusions& _exclusions;
    const MDCrawler::Hooks& _hooks;
    const std::atomic<bool>& _stop;
    std::atomic<quint64>& _extractions;

    std::mutex _lock;   // guards _queue and _pending
    std::condition_variable _wake;
    std::deque<QString> _queue;
    int _pending = 0;   // folders queued or being visited
};

// An entry to read, while its folder is held open.
struct EntryRead {
    QString path;
    MDFileStat stat;
    MDEntryAt at;
};

// A folder with this many entries to read (new or changed files) has them read on ParallelFor's
// helpers beside the walker: a first walk of a camera's folder of photographs otherwise reads
// every header on one thread while the other walkers, with no folder left, wait. Fewer are not
// worth a hand-over.
constexpr size_t kEntriesReadTogether = 32;
constexpr qsizetype kEntriesPerSpan = 8;

// Reads every entry of reads into the extraction of the same place in changed. The walker's share
// comes from its arena in a lasting walk; the helpers' from the heap: a region of its own for each
// helper would hold 2 MB of memory for the few hundred values of a folder.
void readEntries(const std::vector<EntryRead>& reads, std::vector<std::pair<QString, MDExtraction>>& changed,
                 std::optional<bool> inSystemFolder)
{
    const auto read = [&](qsizetype from, qsizetype to) {
        for (qsizetype i = from; i < to; ++i) {
            const EntryRead& entry = reads[size_t(i)];
            auto& [name, extraction] = changed[size_t(i)];
            extraction = MDExtractor::extract(entry.path, name, entry.stat, MDExtractor::Contents::Read, entry.at,
                                              inSystemFolder);
        }
    };
    const qsizetype count = qsizetype(reads.size());
    if (reads.size() < kEntriesReadTogether) {
        read(0, count);
        return;
    }
    ParallelFor::run(count, kEntriesPerSpan, read);
}

} // namespace

MDFolderVisit MDCrawler::visit(const QString& folder, Depth depth, const MDExclusions& exclusions,
                               const MDKnownStamps& known, std::atomic<quint64>& extractions)
{
    MDFolderVisit visit;
    MDFolderListing& listing = visit.listing;
    listing.folder = folder;
    const MDOpenFolder open(folder);
    if (open.error() != 0) {
        listing.complete = false;
        if (open.error() != ENOENT)
            noteUnreadableFolder(folder, open.error());
        return visit;
    }
    if (known.isEmpty())
        listing.changed.reserve(open.entries().size());
    else
        listing.unchanged.reserve(qsizetype(open.entries().size()));
    QString listed;   // each entry's name in turn
    std::vector<EntryRead> reads;   // of listing.changed, in its order
    // Asked once for the folder rather than of every entry's path, where one answer holds for all.
    const std::optional<bool> inSystemFolder = PathNames::isEveryEntryInSystemFolder(folder);
    for (const MDDirEntry& entry : open.entries()) {
        open.readName(entry, listed);
        const MDFileKind listedKind = MDOpenFolder::kind(entry);
        // The listing's kind spares a stat for the dot files skipped anyway.
        if (listedKind != MDFileKind::Unknown && exclusions.skipsEntry(folder, listed, listedKind == MDFileKind::Folder))
            continue;
        const std::optional<MDFileStat> stat = open.stat(entry);
        if (!stat)
            continue;   // gone since the listing
        const bool isFolder = stat->kind == MDFileKind::Folder;
        if (listedKind == MDFileKind::Unknown && exclusions.skipsEntry(folder, listed, isFolder))
            continue;
        const MDKnownStamps::Known* previous = known.find(listed);
        // A known entry keeps the index's copy of its name; only a new one costs a text of its own.
        const QString name = previous ? previous->name : QString(listed.constData(), listed.size());
        const bool isChanged = !previous || previous->stamp != stat->stamp;
        if (!isChanged)
            listing.unchanged.append(name);
        const bool isDescended = isFolder && (depth == Depth::Tree || !previous);
        // An unchanged file needs no path: a reconcile builds one only for what it reads or enters.
        if (!isChanged && !isDescended)
            continue;
        const QString path = childPath(folder, name);
        if (isChanged) {
            listing.changed.emplace_back(name, MDExtraction());
            reads.push_back({path, *stat, open.at(entry)});
        }
        if (isDescended)
            visit.subfolders.append(path);
    }
    readEntries(reads, listing.changed, inSystemFolder);
    // Counted once a folder: walkers adding one a file would take the counter's line in turns.
    extractions.fetch_add(listing.changed.size(), std::memory_order_relaxed);
    return visit;
}

void MDCrawler::crawl(const QStringList& folders, Depth depth, const MDExclusions& exclusions, int threads,
                      const Hooks& hooks, const std::atomic<bool>& stop, std::atomic<quint64>& extractions)
{
    Walk walk(Depth(depth), exclusions, hooks, stop, extractions);
    for (const QString& folder : folders)
        walk.add(folder);
    std::vector<std::thread> workers;
    const auto work = [&walk, &hooks] {
        // A walker's heap takes its names, paths and listings (some 3 MB a walker for 100,000
        // files, more while the update thread is behind). Only a walk that reads every file is
        // that large: a reconcile or a live change's crawl of a folder or two would take a huge
        // page for a few kilobytes.
        if (hooks.readsEverything)
            ThreadHeap::reserve(kWalkerHeapReserve);
        walk.work();
    };
    for (int i = 1; i < threads; ++i)
        workers.emplace_back(work);
    work();
    for (std::thread& worker : workers)
        worker.join();
}
