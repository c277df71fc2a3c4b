// The watcher thread's side of InotifyWatcher: the kernel's events become WatchEvents, moves are
// paired by cookie, and the watch tables follow renames and new folders.

#include "platform/fswatch/InotifyWatcherPrivate.h"
#include "platform/paths/PathNames.h"

using InotifySystem::RawEvent;
using namespace InotifySystem;

void InotifyWatcher::Private::readEvents()
{
    std::vector<WatchEvent> events;
    for (const RawEvent& raw : readAvailable(fd))
        translate(raw, events);
    // The kernel queues a rename's two halves back to back, so a MOVED_FROM still unpaired once
    // the queue is drained went to a folder nobody watches.
    flushPendingMove(events);
    watchNewFolders(events);
    deliver(events);
}

void InotifyWatcher::Private::translate(const RawEvent& raw, std::vector<WatchEvent>& events)
{
    if (raw.flags & Overflow) {
        flushPendingMove(events);
        events.push_back({WatchEventKind::Overflow, {}, {}, false, 0});
        return;
    }
    std::unique_lock guard(tableLock);
    const QString folder = pathForWd.value(raw.wd);
    if (raw.flags & Ignored) {
        if (!folder.isEmpty() && wdForPath.value(folder) == raw.wd)
            wdForPath.remove(folder);
        pathForWd.remove(raw.wd);
        renamedAwaitingSelf.remove(raw.wd);
        return;
    }
    guard.unlock();
    if (folder.isEmpty())
        return;   // a watch removed while its events were queued
    const bool isFolder = raw.flags & IsFolder;

    if (raw.name.isEmpty()) {
        if (raw.flags & DeletedSelf) {
            flushPendingMove(events);
            events.push_back({WatchEventKind::FolderDeleted, folder, {}, true, 0});
        } else if ((raw.flags & MovedSelf) && !renamedAwaitingSelf.remove(raw.wd)) {
            // Moved by a rename we could not pair: the new place is unknown, so stop watching.
            flushPendingMove(events);
            events.push_back({WatchEventKind::FolderMoved, folder, {}, true, 0});
            std::lock_guard relock(tableLock);
            removeWatchesBelowLocked(folder);
        }
        // A folder's own attribute change also reaches its parent's watch, which names it.
        return;
    }

    const QString path = PathNames::join(folder, raw.name);
    const bool completesMove = (raw.flags & MovedTo) && pendingMove && pendingMove->cookie == raw.cookie;
    if (pendingMove && !completesMove)
        flushPendingMove(events);
    if (raw.flags & MovedFrom) {
        pendingMove = PendingMove{raw.cookie, path, isFolder};
        return;
    }
    if (completesMove) {
        if (isFolder) {
            std::lock_guard relock(tableLock);
            renameWatchesLocked(pendingMove->path, path);
        }
        events.push_back({WatchEventKind::Moved, path, pendingMove->path, isFolder, 0});
        pendingMove.reset();
        return;
    }
    if (raw.flags & MovedTo)
        events.push_back({WatchEventKind::MovedIn, path, {}, isFolder, 0});
    else if (raw.flags & Created)
        events.push_back({WatchEventKind::Created, path, {}, isFolder, 0});
    else if (raw.flags & Deleted)
        events.push_back({WatchEventKind::Deleted, path, {}, isFolder, 0});
    else if (raw.flags & ClosedWrite)
        events.push_back({WatchEventKind::Written, path, {}, isFolder, 0});
    else if (raw.flags & AttributesChanged)
        events.push_back({WatchEventKind::AttributesChanged, path, {}, isFolder, 0});
}

void InotifyWatcher::Private::flushPendingMove(std::vector<WatchEvent>& events)
{
    if (!pendingMove)
        return;
    events.push_back({WatchEventKind::MovedOut, pendingMove->path, {}, pendingMove->isFolder, 0});
    if (pendingMove->isFolder) {
        std::lock_guard guard(tableLock);
        removeWatchesBelowLocked(pendingMove->path);
    }
    pendingMove.reset();
}

void InotifyWatcher::Private::watchNewFolders(std::vector<WatchEvent>& events)
{
    std::vector<WatchEvent> failures;
    for (const WatchEvent& event : events) {
        if (!event.isFolder)
            continue;
        const bool arrived = event.kind == WatchEventKind::Created || event.kind == WatchEventKind::MovedIn
            || event.kind == WatchEventKind::Moved;
        if (!arrived)
            continue;
        // Watched before the event goes out, so a subscriber's rescan of the new folder cannot
        // miss what is made in it from now on. A folder moved inside the tree keeps its watches;
        // watching it again only fills in what a skip test had left out.
        std::vector<WatchEvent> failed = watchSubtree(event.path);
        failures.insert(failures.end(), failed.begin(), failed.end());
    }
    events.insert(events.end(), failures.begin(), failures.end());
}
