// The watcher thread's side of InotifyWatcher: the kernel's events become WatchEvents, moves are
// paired by cookie, and the watch tables follow renames and new folders.

#include "platform/fswatch/InotifyWatcherPrivate.h"
#include "platform/paths/PathNames.h"
#include "platform/threads/PerformOnThread.h"

#include <QTimer>

#include <algorithm>

using InotifySystem::RawEvent;
using namespace InotifySystem;

void InotifyWatcher::Private::readEvents(UnpairedMove unpaired)
{
    std::vector<RawEvent> raws = readAvailable(fd);
    if (passLimit > 0) {
        heldBack.insert(heldBack.end(), std::make_move_iterator(raws.begin()), std::make_move_iterator(raws.end()));
        const auto taken = heldBack.begin() + std::min<qsizetype>(passLimit, qsizetype(heldBack.size()));
        raws.assign(std::make_move_iterator(heldBack.begin()), std::make_move_iterator(taken));
        heldBack.erase(heldBack.begin(), taken);
        if (!heldBack.empty())
            performOnThread(thread, [this] { readEvents(); }, Wait::No);
    }
    std::vector<WatchEvent> events;
    for (const RawEvent& raw : raws)
        translate(raw, events);
    // A rename's halves are queued back to back, but a pass can fall between them: the MOVED_TO
    // is given until the timer ends (which reads once more) before the MOVED_FROM counts as a
    // move to a folder nobody watches. What follows the half in the queue is not held up, as the
    // half was the last thing in it.
    const bool drained = heldBack.empty();
    if (pendingMove && drained && unpaired == UnpairedMove::Flush)
        flushPendingMove(events);
    // A half still waiting after a pass with events is that pass's last event, so a new one.
    if (!pendingMove)
        movePairingTimer->stop();
    else if (drained && (!raws.empty() || !movePairingTimer->isActive()))
        movePairingTimer->start();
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
