#pragma once

// The one inotify watcher of the process. The metadata index's live updater and the file-system
// event stream both subscribe to it, so each folder costs one kernel watch however many owners
// ask for it.
//
// Watching is by tree: watchTree() adds a watch for the root and for every folder below it that
// the registration's skip test accepts; folders created or moved into a watched tree are watched
// as they appear, before their event is delivered, so a subscriber that rescans a new folder on
// its event misses nothing made before the watch existed. Renames inside a watched tree keep the
// watches and update their paths, and arrive as one Moved event even when the kernel's queue is
// read between their two halves; a half whose partner has not come within half a second is given
// up, and the rename arrives as MovedOut and MovedIn.
//
// Degrading is the owner's decision: a folder that cannot be watched (the user's watch limit,
// ENOSPC) is reported as a WatchFailed event and a lost queue (kernel overflow) as an Overflow
// event; the watcher itself logs nothing about them.
//
// Threads: events are read and delivered on the watcher's own thread, in kernel order, one batch
// per wake-up; subscribers must return quickly. Every other member may be called from any thread.

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

enum class WatchEventKind {
    Created,             // path: new file or folder in a watched folder
    Deleted,             // path: entry gone from a watched folder
    Moved,               // oldPath -> path, both inside watched folders
    MovedOut,            // path: moved to a folder that is not watched
    MovedIn,             // path: moved in from a folder that is not watched
    Written,             // path: a file closed after writing
    AttributesChanged,   // path: mode, owner, times or extended attributes changed (files and folders)
    FolderDeleted,       // path: a watched folder itself was deleted
    FolderMoved,         // path: a watched folder itself moved somewhere the watcher cannot follow
    Overflow,            // the kernel's queue overflowed: events were lost, nothing is known of which
    WatchFailed,         // path: a folder that could not be watched; error says why (ENOSPC: limit)
};

struct WatchEvent {
    WatchEventKind kind = WatchEventKind::Created;
    QString path;
    QString oldPath;        // Moved only
    bool isFolder = false;
    int error = 0;          // WatchFailed only: the errno value
};

class InotifyWatcher {
public:
    // Null (and the reason in error) when the kernel refuses an inotify instance.
    static std::unique_ptr<InotifyWatcher> create(QString* error = nullptr);
    // The process's watcher, made on first use and never destroyed; null when inotify cannot be
    // used here (said once in the log). It stops reading when the application object goes.
    static InotifyWatcher* shared();

    // Removes every watch and closes the instance; the reading thread has ended when it returns.
    ~InotifyWatcher();
    InotifyWatcher(const InotifyWatcher&) = delete;
    InotifyWatcher& operator=(const InotifyWatcher&) = delete;

    // True for a folder below the tree's root that must not be watched (nor anything below it).
    // Called on the watcher's thread (for new folders) or watchTree()'s caller, with no lock of
    // the watcher held; it must not wait for a lock held by a caller of unwatchTree().
    using SkipFolder = std::function<bool(const QString& folder)>;
    using TreeId = quint64;
    struct TreeResult {
        TreeId id = 0;           // 0 when the root itself could not be watched
        QStringList failed;      // folders left unwatched (each also delivered as WatchFailed)
    };
    // Watches the tree below root. Folders on other registrations stay watched until every
    // registration that accepts them is gone. Walks the tree on the calling thread.
    TreeResult watchTree(const QString& root, SkipFolder skip = {});
    // After it returns the tree's skip test is not called again and no call of it is running,
    // so what it reads may be freed. Not to be called from inside that skip test.
    void unwatchTree(TreeId id);

    bool isWatched(const QString& folder) const;
    qsizetype watchCount() const;

    using Subscriber = std::function<void(const std::vector<WatchEvent>&)>;
    using SubscriberId = quint64;
    SubscriberId subscribe(Subscriber subscriber);
    // After it returns the subscriber is not called again and no call of it is running, unless
    // called from inside a delivery (that call ends after). Waits for no other subscriber.
    void unsubscribe(SubscriberId id);

    // Test seams: the kernel's queue limit cannot be lowered safely, nor the watch limit per
    // process, so tests make the watcher behave as if they had been reached.
    void injectOverflowForTesting();
    // Watches beyond limit fail with ENOSPC; a negative limit lifts it.
    void setWatchLimitForTesting(int limit);
    // Each pass over the kernel's queue hands over at most events (all when 0), as if the rest
    // had been queued after the queue was drained.
    void setEventsPerPassForTesting(int events);

private:
    class Private;
    explicit InotifyWatcher(std::unique_ptr<Private> d);
    static void stopSharedReading();
    std::unique_ptr<Private> d;
};
