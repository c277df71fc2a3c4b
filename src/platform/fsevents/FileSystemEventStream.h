#pragma once

// A stream of changed folders below the watched paths, reported to a delegate after a latency.
//
// Built on the process's inotify watcher: every watched path is watched as a tree (folders under
// an excluded prefix are neither watched nor reported). Changes are coalesced per folder over the
// latency; the first change after a quiet period is reported at once. A folder whose changes were
// lost (queue overflow, a folder that could not be watched) is reported with MustScanSubDirs, and
// a watched path that itself went away with RootChanged. Event identifiers come from a counter
// that starts anew with every run of the process; there is no history to replay, so startEventID
// is kept only for callers that read it back.
//
// Excluded by default: "/proc/" and "/sys/" (kernel file systems, where inotify reports nothing
// useful and a tree walk never ends).
//
// Threads: the stream owns a worker thread with a run loop, made and started by the constructor.
// Every operation on the watch runs there; the public members only post work to it and may be
// called from any thread. The delegate is called on the worker thread.

#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>
#include <mutex>

class FileSystemEventProtocol;
class InotifyWatcher;
class WorkerThread;

class FileSystemEventStream {
public:
    // watcher: null for the process's shared watcher (tests pass their own).
    explicit FileSystemEventStream(InotifyWatcher* watcher = nullptr);
    // Shuts the stream down and clears its delegate.
    ~FileSystemEventStream();
    FileSystemEventStream(const FileSystemEventStream&) = delete;
    FileSystemEventStream& operator=(const FileSystemEventStream&) = delete;

    // The process's default stream, made on first call; never destroyed.
    static FileSystemEventStream* defaultFileSystemEventStream();
    // The class's shutdown: shuts the default stream down, if one was made (server shut-down).
    static void shutdownDefault();

    // Starts watching paths (restarting an active stream) and waits up to a second for the worker
    // to have done so. False, with a line in the log, when the stream is not active then (an
    // empty list always leaves it inactive).
    bool start(const QStringList& paths);
    // Watches one folder more, without what lies below it, for as long as the stream runs (restarts
    // included) and until unwatchFolder. For folders outside the watched paths whose files someone
    // keeps track of; a folder below a watched path is reported anyway. Returns at once.
    void watchFolder(const QString& folder);
    void unwatchFolder(const QString& folder);
    QStringList watchedFolders() const;

    // Stops watching; returns once the worker has stopped. Always true.
    bool stop();
    // Ask the worker to report the folders collected so far without waiting for the latency, and
    // return at once; false when inactive. The two differ only in name: there is no service whose
    // synchronous flush could be waited on.
    bool flushAsync();
    bool flushSync();
    // Stops the stream and ends the worker thread. A stream that was shut down cannot start again.
    void shutdown();
    QString description() const;

    // The current event identifier, and one from which a stream would replay recent history:
    // current - 1000000, or 10 when current is below 1000000.
    static quint64 currentEventID();
    static quint64 getPastEventID(quint64 currentEventId);

    // The worker's own operations; called on any other thread they log and do nothing.
    void startOnThread(const QStringList& paths);
    void stopOnThread();
    // Hands each reported folder to the delegate in order: paths beginning with an excluded prefix
    // are dropped, and one trailing "/" is removed from paths longer than "/". Worker thread.
    void tellDelegate(const QStringList& paths, const QList<quint32>& eventFlags, const QList<quint64>& eventIds);
    void keepAlive() {}

    // The watch's handle while active (our subscription to the watcher), else 0.
    quint64 evStream() const { return _evStream.load(); }
    bool isActive() const { return _isActive.load(); }
    double latency() const { return _latency.load(); }
    // Takes effect at the next start.
    void setLatency(double seconds) { _latency.store(seconds); }
    quint64 startEventID() const { return _startEventID.load(); }
    void setStartEventID(quint64 id) { _startEventID.store(id); }
    QStringList pathsToWatch() const;
    void setPathsToWatch(const QStringList& paths);
    QStringList pathsToExclude() const;
    void setPathsToExclude(const QStringList& prefixes);
    FileSystemEventProtocol* delegate() const { return _delegate.load(); }
    void setDelegate(FileSystemEventProtocol* delegate) { _delegate.store(delegate); }

private:
    class Watch;   // the running watch: FileSystemEventWatch.h
    bool onWorkerThread(const char* operation) const;
    void flushOnThread();

    std::atomic<quint64> _evStream{0};
    std::atomic<bool> _isActive{false};
    std::atomic<double> _latency{4.0};
    std::atomic<quint64> _startEventID{~quint64(0)};
    mutable std::mutex _pathsLock;   // guards pathsToWatch, pathsToExclude and the single folders
    QStringList _pathsToWatch;
    QStringList _pathsToExclude;
    QStringList _watchedFolders;   // single folders of watchFolder
    std::unique_ptr<WorkerThread> _workerThread;
    std::atomic<FileSystemEventProtocol*> _delegate{nullptr};
    InotifyWatcher* _watcher;
    std::unique_ptr<Watch> _watch;   // worker thread only
};

// The callback of the stream's watch: hands a reported batch to the stream when handle is its
// current watch, and drops it (with a line in the log) when it comes from an earlier one.
void FileSystemEventStreamCallback(FileSystemEventStream* stream, quint64 handle, const QStringList& paths,
                                   const QList<quint32>& eventFlags, const QList<quint64>& eventIds);
