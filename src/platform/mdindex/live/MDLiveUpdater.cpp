/*
 * Carries file events from the shared watcher to the index by way of a worker thread. The
 * subscription callback posts event batches to the worker, where receive() turns them into pending
 * actions, schedule() arms a timer for the end of the window and apply() hands the actions to the
 * index. A second, repeating timer re-lists folders that could not be watched. Setting up, tearing
 * down and flushing also run on the worker, so the pending queue and the timers need no lock; the
 * set of unwatched folders has one because other threads may ask for it.
 */
#include "platform/mdindex/live/MDLiveUpdater.h"

#include "platform/fswatch/InotifyWatcher.h"
#include "platform/paths/PathNames.h"
#include "platform/mdindex/index/MDIndex.h"
#include "platform/mdindex/live/MDLivePending.h"
#include "platform/threads/PerformOnThread.h"
#include "platform/threads/QueuedCall.h"
#include "platform/threads/WorkerThread.h"

#include <QDebug>
#include <QObject>
#include <QSet>
#include <QTimer>

#include <mutex>

namespace {

using Clock = std::chrono::steady_clock;

// Shared by all updaters in the process, so the warning appears once per process. exchange(true)
// returns the previous value, which lets exactly one caller through.
std::atomic<bool> sSaidOverflow{false};
std::atomic<bool> sSaidWatchFailed{false};

MDLiveAction arrival(const WatchEvent& event)
{
    return event.isFolder ? MDLiveAction::FolderTree : MDLiveAction::Changed;
}

} // namespace

// Holds the state used on both sides of the thread boundary. roots is filled before the worker
// starts and then only read, which is why it has no lock.
class MDLiveUpdater::Private {
public:
    Private(MDIndex& index, InotifyWatcher* watcher, Options options)
        : index(index)
        , watcher(watcher ? watcher : InotifyWatcher::shared())
        , options(options)
        , pending(options.debounce)
    {
    }

    // Worker thread.
    void setUp();
    void tearDown();
    void receive(const std::vector<WatchEvent>& events);
    void schedule();
    void apply();
    void rescanUnwatched();
    bool isUnderRoots(const QString& path) const;

    MDIndex& index;
    InotifyWatcher* const watcher;
    const Options options;
    WorkerThread thread{QStringLiteral("mdlive")};
    QStringList roots;

    // Worker thread only.
    MDLivePending pending;
    QObject* receiver = nullptr;   // deliveries are posted to it, and die with it
    QTimer* debounceTimer = nullptr;
    QTimer* fallbackTimer = nullptr;
    InotifyWatcher::SubscriberId subscription = 0;
    std::vector<InotifyWatcher::TreeId> trees;

    mutable std::mutex unwatchedLock;   // guards unwatched
    QSet<QString> unwatched;
};

MDLiveUpdater::MDLiveUpdater(MDIndex& index, InotifyWatcher* watcher)
    : MDLiveUpdater(index, watcher, Options())
{
}

MDLiveUpdater::MDLiveUpdater(MDIndex& index, InotifyWatcher* watcher, Options options)
    : d(std::make_unique<Private>(index, watcher, options))
{
}

MDLiveUpdater::~MDLiveUpdater()
{
    stop();
}

bool MDLiveUpdater::start()
{
    startInBackground();
    return waitUntilStarted();
}

void MDLiveUpdater::startInBackground()
{
    if (!d->watcher || d->thread.isRunning())
        return;
    // Must be copied before the thread starts, since setUp() and receive() read it there unlocked.
    d->roots = d->index.roots();
    d->thread.start();
    Private* p = d.get();
    d->thread.post([p] { p->setUp(); });
}

bool MDLiveUpdater::waitUntilStarted()
{
    if (!d->watcher)
        return false;
    // The set-up was queued first, so once this empty call has run the trees are as it left them.
    performOnThread(d->thread, [] {}, Wait::UntilDone);
    return !d->trees.empty();
}

void MDLiveUpdater::stop()
{
    // Makes a second stop harmless, as when the destructor follows an explicit stop().
    if (!d->thread.isRunning())
        return;
    Private* p = d.get();
    // Tearing down needs the worker still running, because the timers and the receiver belong to
    // it. The wait ensures this has finished before the thread is stopped.
    performOnThread(d->thread, [p] { p->tearDown(); }, Wait::UntilDone);
    d->thread.stop();
}

void MDLiveUpdater::flush()
{
    Private* p = d.get();
    // The order matters: the worker first passes on what it collected, then the index is waited
    // for. Reversed, the wait could end before those changes had reached the index.
    performOnThread(d->thread, [p] { p->apply(); }, Wait::UntilDone);
    d->index.flush();
}

QStringList MDLiveUpdater::unwatchedFolders() const
{
    std::lock_guard guard(d->unwatchedLock);
    QStringList folders(d->unwatched.begin(), d->unwatched.end());
    folders.sort();
    return folders;
}

void MDLiveUpdater::Private::setUp()
{
    receiver = new QObject(thread.context());
    debounceTimer = new QTimer(receiver);
    debounceTimer->setSingleShot(true);
    QObject::connect(debounceTimer, &QTimer::timeout, receiver, [this] { apply(); });
    fallbackTimer = new QTimer(receiver);
    QObject::connect(fallbackTimer, &QTimer::timeout, receiver, [this] { rescanUnwatched(); });

    QObject* target = receiver;
    // Subscribed before the first tree is watched, so events arising during the walk below are
    // already delivered. The batch is captured by value because the call runs later, when the
    // watcher's reference may no longer be valid.
    subscription = watcher->subscribe([this, target](const std::vector<WatchEvent>& events) {
        queueCall(target, [this, events] { receive(events); });
    });
    MDIndex* indexed = &index;
    for (const QString& root : std::as_const(roots)) {
        const auto result = watcher->watchTree(root, [indexed](const QString& folder) { return indexed->isExcluded(folder); });
        if (result.id != 0)
            trees.push_back(result.id);
        else
            qWarning() << "Metadata index: cannot watch" << root << "- its changes will not be seen";
    }
    // Changes between the index's crawl and the watches would otherwise be missed for good.
    if (index.isReady()) {
        for (const QString& root : std::as_const(roots))
            index.folderChanged(root, true);
    }
}

void MDLiveUpdater::Private::tearDown()
{
    // New events are cut off first, then what was collected is applied so it is not lost. apply()
    // must come before the delete, since it stops a timer that the receiver owns.
    watcher->unsubscribe(subscription);
    for (InotifyWatcher::TreeId tree : trees)
        watcher->unwatchTree(tree);
    trees.clear();
    apply();
    delete receiver;
    receiver = nullptr;
}

bool MDLiveUpdater::Private::isUnderRoots(const QString& path) const
{
    return std::any_of(roots.begin(), roots.end(), [&](const QString& root) { return PathNames::isSameOrBelow(path, root); });
}

void MDLiveUpdater::Private::receive(const std::vector<WatchEvent>& events)
{
    // One time serves the whole batch, so the changes in it open at most one window.
    const auto now = Clock::now();
    for (const WatchEvent& event : events) {
        // The watcher is shared: other owners' trees report here too.
        if (event.kind != WatchEventKind::Overflow && !isUnderRoots(event.path))
            continue;
        switch (event.kind) {
        case WatchEventKind::Created:
        case WatchEventKind::MovedIn:
            pending.add(event.path, arrival(event), now);
            break;
        case WatchEventKind::Written:
        case WatchEventKind::AttributesChanged:
            pending.add(event.path, MDLiveAction::Changed, now);
            break;
        case WatchEventKind::Deleted:
        case WatchEventKind::MovedOut:
        case WatchEventKind::FolderDeleted:
        case WatchEventKind::FolderMoved:
            pending.add(event.path, MDLiveAction::Removed, now);
            break;
        case WatchEventKind::Moved:
            // The new path is known to be under a root here, but the old one may not be; then the
            // move is a plain arrival. Renaming a to b and back to a within one window leaves b
            // removed and a read again, as the later action on a path replaces the earlier.
            if (isUnderRoots(event.oldPath))
                pending.add(event.oldPath, MDLiveAction::Removed, now);
            pending.add(event.path, arrival(event), now);
            break;
        case WatchEventKind::Overflow:
            if (!sSaidOverflow.exchange(true))
                qWarning() << "Metadata index: file events were lost (inotify queue overflow); rescanning the indexed folders";
            // The lost events cannot be named, so all roots are queued with everything below them.
            for (const QString& root : std::as_const(roots))
                pending.add(root, MDLiveAction::FolderTree, now);
            break;
        case WatchEventKind::WatchFailed: {
            if (!sSaidWatchFailed.exchange(true))
                qWarning() << "Metadata index: cannot watch" << event.path << "(error" << event.error
                           << "); unwatched folders are rescanned every"
                           << options.fallbackInterval.count() / 1000.0 << "s";
            std::lock_guard guard(unwatchedLock);
            unwatched.insert(event.path);
            pending.add(event.path, MDLiveAction::FolderTree, now);
            // Starting an active timer would restart its interval, so a steady run of failures
            // could keep postponing the rescan.
            if (!fallbackTimer->isActive())
                fallbackTimer->start(options.fallbackInterval);
            break;
        }
        }
    }
    schedule();
}

void MDLiveUpdater::Private::schedule()
{
    const auto due = pending.dueTime();
    // A running timer already counts towards this window's end, which later changes do not move.
    if (!due || debounceTimer->isActive())
        return;
    // Rounded up so the timer is not set short of the due time: 49.3 ms left becomes 50.
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*due - Clock::now());
    // The window can already have closed if handling the batch took longer than the delay.
    if (wait.count() <= 0) {
        apply();
        return;
    }
    debounceTimer->start(wait);
}

void MDLiveUpdater::Private::apply()
{
    // flush() and tearDown() can come here before the timer fires. Left running, it would make
    // schedule() skip arming for the next window and end that one early. The pointer is null until
    // setUp() has run.
    if (debounceTimer)
        debounceTimer->stop();
    for (const auto& [path, action] : pending.takeAll()) {
        switch (action) {
        case MDLiveAction::Changed:
            index.pathChanged(path);
            break;
        case MDLiveAction::Removed:
            index.pathRemoved(path);
            break;
        case MDLiveAction::FolderTree:
            // The folder itself may be new to the index; its contents, made before its watch
            // existed, announce themselves to nobody.
            index.pathChanged(path);
            index.folderChanged(path, true);
            break;
        }
    }
}

void MDLiveUpdater::Private::rescanUnwatched()
{
    QStringList folders;
    {
        std::lock_guard guard(unwatchedLock);
        // Copied so the lock is released before the index is called, and unwatchedFolders() need
        // not wait for those calls.
        folders = QStringList(unwatched.begin(), unwatched.end());
    }
    for (const QString& folder : std::as_const(folders))
        index.folderChanged(folder, true);
}
