#pragma once

// State of InotifyWatcher, shared by InotifyWatcher.cpp (watches, trees, subscribers) and
// InotifyEvents.cpp (turning the kernel's events into WatchEvents on the watcher thread).

#include "platform/fswatch/InotifySystem.h"
#include "platform/fswatch/InotifyWatcher.h"
#include "platform/threads/ObserverList.h"
#include "platform/threads/WorkerThread.h"

#include <QHash>
#include <QSet>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <optional>

class QTimer;

class InotifyWatcher::Private {
public:
    explicit Private(int fd);
    ~Private();

    // Watches folder and the folders below it that some registration wants; returns the folders
    // that failed for a reason other than having vanished (nothing below them was tried). Any
    // thread; takes tableLock per watch.
    std::vector<WatchEvent> watchSubtree(const QString& folder);
    bool wanted(const QString& folder);
    // -1 and errno in error when the watch could not be made.
    int addWatchLocked(const QString& folder, int* error);
    void removeWatchesBelowLocked(const QString& folder);
    void renameWatchesLocked(const QString& from, const QString& to);

    // Watcher thread. A pass hands over what the kernel holds; a MOVED_FROM left unpaired at the
    // end of it waits for the next pass, up to movePairingWait, before it counts as a move out.
    enum class UnpairedMove { Wait, Flush };
    void readEvents(UnpairedMove unpaired = UnpairedMove::Wait);
    void translate(const InotifySystem::RawEvent& raw, std::vector<WatchEvent>& events);
    void flushPendingMove(std::vector<WatchEvent>& events);
    void watchNewFolders(std::vector<WatchEvent>& events);
    void deliver(const std::vector<WatchEvent>& events);
    // From any thread: delivers on the watcher thread.
    void deliverLater(std::vector<WatchEvent> events);

    const int fd;
    WorkerThread thread{QStringLiteral("inotify")};

    mutable std::mutex tableLock;   // guards the watch tables and the trees
    QHash<int, QString> pathForWd;
    QHash<QString, int> wdForPath;
    struct Tree {
        QString root;
        SkipFolder skip;
        int skipsRunning = 0;   // calls of skip under way, made with tableLock released
    };
    std::map<TreeId, std::shared_ptr<Tree>> trees;
    std::condition_variable skipReturned;   // with tableLock
    TreeId nextTreeId = 1;
    std::atomic<int> watchLimit{-1};

    ObserverList<const std::vector<WatchEvent>&> subscribers;

    // Watcher thread only: a MOVED_FROM waiting for the MOVED_TO with its cookie.
    struct PendingMove {
        quint32 cookie = 0;
        QString path;
        bool isFolder = false;
    };
    std::optional<PendingMove> pendingMove;
    // The rename's two halves are queued one after the other by the renaming thread, which can be
    // preempted between them; this is how long a drained queue may wait for the second half.
    static constexpr std::chrono::milliseconds movePairingWait{500};
    QTimer* movePairingTimer = nullptr;   // child of the worker's context
    // Test seam: raw events read but held back for later passes, and the most one pass takes
    // (none when 0), so that a test can split a rename's halves between passes at will.
    std::deque<InotifySystem::RawEvent> heldBack;
    int passLimit = 0;
    // Watches of folders renamed by pairing whose own MOVE_SELF (queued after the pair, maybe
    // read in a later pass) is not news.
    QSet<int> renamedAwaitingSelf;
};
