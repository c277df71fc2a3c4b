/*
 * Sets up the inotify descriptor with its worker thread and keeps the tables that tie watch
 * descriptors to folder paths. Callers register trees from their own threads, while the worker
 * reads events and notifies subscribers; tableLock guards the trees and both path maps between
 * them. watchTree() records the tree first and then walks it with watchSubtree(), which asks
 * wanted() about each folder before adding a watch. unwatchTree() undoes this for folders that no
 * other tree covers.
 */
#include "platform/fswatch/InotifyWatcher.h"

#include "platform/fswatch/InotifyWatcherPrivate.h"
#include "platform/paths/PathNames.h"
#include "platform/threads/PerformOnThread.h"

#include <QCoreApplication>
#include <QDebug>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <deque>

InotifyWatcher::Private::Private(int fd)
    : fd(fd)
{
}

InotifyWatcher::Private::~Private()
{
    // The notifier is a child of the worker's context and ends with the thread.
    thread.stop();
    // The tables are read without the lock because the worker has stopped by now. The descriptor
    // is closed last, as removing the watches still needs it.
    for (auto it = pathForWd.cbegin(); it != pathForWd.cend(); ++it)
        InotifySystem::removeWatch(fd, it.key());
    InotifySystem::close(fd);
}

std::unique_ptr<InotifyWatcher> InotifyWatcher::create(QString* error)
{
    int openError = 0;
    const int fd = InotifySystem::open(&openError);
    if (fd < 0) {
        if (error)
            *error = QString::fromLocal8Bit(std::strerror(openError));
        return nullptr;
    }
    auto d = std::make_unique<Private>(fd);
    d->thread.start();
    Private* raw = d.get();
    // Qt ties notifiers and timers to the thread that creates them, so both are made on the
    // worker. Waiting for the call means movePairingTimer is set before anyone gets the watcher.
    performOnThread(d->thread, [raw] {
        auto* notifier = new QSocketNotifier(raw->fd, QSocketNotifier::Read, raw->thread.context());
        QObject::connect(notifier, &QSocketNotifier::activated, notifier, [raw] { raw->readEvents(); });
        raw->movePairingTimer = new QTimer(raw->thread.context());
        raw->movePairingTimer->setSingleShot(true);
        raw->movePairingTimer->setInterval(Private::movePairingWait);
        QObject::connect(raw->movePairingTimer, &QTimer::timeout, raw->movePairingTimer,
                         [raw] { raw->readEvents(Private::UnpairedMove::Flush); });
    }, Wait::UntilDone);
    return std::unique_ptr<InotifyWatcher>(new InotifyWatcher(std::move(d)));
}

void InotifyWatcher::stopSharedReading()
{
    // The shared watcher stays (its subscribers may still unwatch), but its thread must not read
    // on into the process's own clean-up, where Qt's event loops are no longer usable.
    if (InotifyWatcher* watcher = shared())
        watcher->d->thread.stop();
}

InotifyWatcher* InotifyWatcher::shared()
{
    // Made once, on first use, even when several threads ask together. A failure is kept too:
    // later calls get the same null pointer without another attempt.
    static InotifyWatcher* const watcher = [] {
        QString error;
        InotifyWatcher* made = create(&error).release();
        if (!made)
            qWarning() << "inotify is not available (" << error << "): file changes will not be seen";
        else
            qAddPostRoutine(stopSharedReading);
        return made;
    }();
    return watcher;
}

InotifyWatcher::InotifyWatcher(std::unique_ptr<Private> d)
    : d(std::move(d))
{
}

InotifyWatcher::~InotifyWatcher() = default;

InotifyWatcher::TreeResult InotifyWatcher::watchTree(const QString& root, SkipFolder skip)
{
    TreeId id = 0;
    {
        // The tree has to be in the table before the walk, because wanted() refuses a folder that
        // no registered tree covers.
        std::lock_guard guard(d->tableLock);
        id = d->nextTreeId++;
        d->trees.emplace(id, std::make_shared<Private::Tree>(Private::Tree{root, std::move(skip)}));
    }
    TreeResult result;
    std::vector<WatchEvent> failures = d->watchSubtree(root);
    for (const WatchEvent& failure : failures)
        result.failed.append(failure.path);
    // Subscribers hear of the failures on the worker thread, not from inside this call.
    if (!failures.empty())
        d->deliverLater(std::move(failures));
    // Only the root decides success: subfolders that failed are listed in the result, but the tree
    // stays registered.
    if (!isWatched(root)) {
        unwatchTree(id);
        return result;
    }
    result.id = id;
    return result;
}

// Must not be called from the tree's own skip test, since the wait at the end would then wait for
// its own caller. An unknown or already removed id does nothing.
void InotifyWatcher::unwatchTree(TreeId id)
{
    std::unique_lock guard(d->tableLock);
    const auto it = d->trees.find(id);
    if (it == d->trees.end())
        return;
    // This reference keeps the tree alive after the erase, so its count of running skip tests can
    // still be waited on.
    const std::shared_ptr<Private::Tree> tree = it->second;
    const QString root = tree->root;
    d->trees.erase(it);
    // A copy of the keys, as the loop takes entries out of the map.
    const QList<QString> watched = d->wdForPath.keys();
    for (const QString& folder : watched) {
        if (!PathNames::isSameOrBelow(folder, root))
            continue;
        // Only roots are compared, not skip tests. With trees at /a and /a/b, dropping /a keeps
        // the watches on /a/b and everything below it.
        const bool stillWanted = std::any_of(d->trees.begin(), d->trees.end(), [&](const auto& entry) {
            return PathNames::isSameOrBelow(folder, entry.second->root);
        });
        if (stillWanted)
            continue;
        const int wd = d->wdForPath.take(folder);
        d->pathForWd.remove(wd);
        InotifySystem::removeWatch(d->fd, wd);
    }
    // The skip test usually reads its owner, who may free it as soon as we return: a call still
    // running on another thread (the watcher's, for a new folder) must end first.
    d->skipReturned.wait(guard, [&] { return tree->skipsRunning == 0; });
}

bool InotifyWatcher::isWatched(const QString& folder) const
{
    std::lock_guard guard(d->tableLock);
    return d->wdForPath.contains(folder);
}

qsizetype InotifyWatcher::watchCount() const
{
    std::lock_guard guard(d->tableLock);
    return d->wdForPath.size();
}

InotifyWatcher::SubscriberId InotifyWatcher::subscribe(Subscriber subscriber)
{
    return d->subscribers.add(std::move(subscriber));
}

void InotifyWatcher::unsubscribe(SubscriberId id)
{
    d->subscribers.remove(id);
}

void InotifyWatcher::injectOverflowForTesting()
{
    d->deliverLater({WatchEvent{WatchEventKind::Overflow, {}, {}, false, 0}});
}

// A negative limit means none; see addWatchLocked().
void InotifyWatcher::setWatchLimitForTesting(int limit)
{
    d->watchLimit.store(limit);
}

void InotifyWatcher::setEventsPerPassForTesting(int events)
{
    Private* raw = d.get();
    // passLimit is set on the worker, the thread that reads it in readEvents(), so it needs no
    // lock. Zero or less turns the limit off.
    performOnThread(d->thread, [raw, events] { raw->passLimit = events; }, Wait::UntilDone);
}

// One covering tree that accepts the folder is enough. With no covering tree the answer is false,
// which also ends a walk whose tree was removed meanwhile.
bool InotifyWatcher::Private::wanted(const QString& folder)
{
    std::vector<std::shared_ptr<Tree>> covering;
    {
        std::lock_guard guard(tableLock);
        for (const auto& [id, tree] : trees) {
            if (!PathNames::isSameOrBelow(folder, tree->root))
                continue;
            // Counted under the lock, before the test runs, so unwatchTree() sees the call coming
            // and waits for it.
            ++tree->skipsRunning;
            covering.push_back(tree);
        }
    }
    // The skip tests may take their owners' locks: call them with ours released.
    const bool result = std::any_of(covering.begin(), covering.end(), [&](const std::shared_ptr<Tree>& tree) {
        // A root is accepted without asking its skip test; that is how a tree that skips
        // everything still watches its one folder.
        return folder == tree->root || !tree->skip || !tree->skip(folder);
    });
    {
        std::lock_guard guard(tableLock);
        // Lowers the count for every tree collected, including those whose test was not reached
        // because an earlier tree had accepted.
        for (const std::shared_ptr<Tree>& tree : covering)
            --tree->skipsRunning;
    }
    skipReturned.notify_all();
    return result;
}

// The caller holds tableLock, and error must not be null.
int InotifyWatcher::Private::addWatchLocked(const QString& folder, int* error)
{
    const int limit = watchLimit.load();
    // Acts like the kernel running out of watches. With a limit of 2 and two folders watched, a
    // third is refused, but either of the two may be added again.
    if (limit >= 0 && wdForPath.size() >= limit && !wdForPath.contains(folder)) {
        *error = ENOSPC;
        return -1;
    }
    const int wd = InotifySystem::addWatch(fd, folder, error);
    if (wd < 0)
        return wd;
    // The kernel hands back the same wd for the same inode (a folder reached by two paths keeps
    // the path it had first).
    if (!pathForWd.contains(wd)) {
        pathForWd.insert(wd, folder);
        wdForPath.insert(folder, wd);
    }
    return wd;
}

// Walks breadth first from folder. Children are queued only once their parent is watched, so a
// refused or failed folder cuts off everything below it.
std::vector<WatchEvent> InotifyWatcher::Private::watchSubtree(const QString& folder)
{
    std::vector<WatchEvent> failed;
    std::deque<QString> queue{folder};
    while (!queue.empty()) {
        const QString current = queue.front();
        queue.pop_front();
        if (!wanted(current))
            continue;
        int error = 0;
        {
            // Held over both the kernel call and the table update: the worker looks up paths under
            // the same lock, so an event from the new watch finds its path recorded.
            std::lock_guard guard(tableLock);
            addWatchLocked(current, &error);
        }
        // A folder that vanished during the walk is nobody's loss; one that cannot be watched is
        // left to the owner's fallback, which rescans it with everything below.
        if (error == ENOENT || error == ENOTDIR)
            continue;
        if (error != 0) {
            failed.push_back({WatchEventKind::WatchFailed, current, {}, true, error});
            continue;
        }
        // Listed after the watch is in place: a subfolder made earlier shows up in the list, and
        // one made later arrives as an event.
        for (const QString& name : InotifySystem::subfolderNames(current))
            queue.push_back(PathNames::join(current, name));
    }
    return failed;
}

void InotifyWatcher::Private::removeWatchesBelowLocked(const QString& folder)
{
    const QList<QString> watched = wdForPath.keys();
    for (const QString& path : watched) {
        if (!PathNames::isSameOrBelow(path, folder))
            continue;
        const int wd = wdForPath.take(path);
        pathForWd.remove(wd);
        InotifySystem::removeWatch(fd, wd);
    }
}

// The kernel's watch follows the folder itself, so a rename keeps each wd and changes only the
// paths stored for it. The caller holds tableLock.
void InotifyWatcher::Private::renameWatchesLocked(const QString& from, const QString& to)
{
    const QList<QString> watched = wdForPath.keys();
    for (const QString& path : watched) {
        if (!PathNames::isSameOrBelow(path, from))
            continue;
        const int wd = wdForPath.take(path);
        // Swaps the leading part: from /a/old to /a/new, the path /a/old/x leaves "/x" and becomes
        // /a/new/x.
        const QString renamed = to + path.mid(from.size());
        pathForWd.insert(wd, renamed);
        wdForPath.insert(renamed, wd);
        // The moved folder also reports its own move. This mark lets translate() pass over that
        // event instead of taking it for a move it could not pair and dropping the watches.
        if (path == from)
            renamedAwaitingSelf.insert(wd);
    }
}

void InotifyWatcher::Private::deliver(const std::vector<WatchEvent>& events)
{
    if (events.empty())
        return;
    subscribers.notify(events);
}

void InotifyWatcher::Private::deliverLater(std::vector<WatchEvent> events)
{
    // Returns without waiting; the events move into the queued call, so nothing of the caller's
    // has to outlive this.
    performOnThread(thread, [this, events = std::move(events)] { deliver(events); }, Wait::No);
}
