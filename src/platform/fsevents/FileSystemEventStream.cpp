/*
 * Turns requests from any thread into tasks on one worker, which alone makes, uses and destroys
 * the watch. A start replaces the running watch with a new one and publishes its handle; batches
 * then come in through FileSystemEventStreamCallback(), which compares handles, and go on to
 * tellDelegate(), which filters them and calls the delegate. The path lists are shared between
 * threads under _pathsLock and handed out as copies, while the handle, the active state and the
 * delegate are atomics. After shutdown() the worker no longer runs, so a start has to come before
 * it.
 */
#include "platform/fsevents/FileSystemEventStream.h"

#include "platform/fsevents/FileSystemEvent.h"
#include "platform/fsevents/FileSystemEventProtocol.h"
#include "platform/fsevents/FileSystemEventWatch.h"
#include "platform/threads/PerformOnThread.h"
#include "platform/threads/WorkerThread.h"

#include <QDebug>
#include <QThread>

#include <condition_variable>

namespace {

std::atomic<quint64> sLastEventID{0};

std::mutex sDefaultStreamLock;   // the class's lock: guards defaultStream
FileSystemEventStream* defaultStream = nullptr;

QString arrayDescription(const QStringList& paths)
{
    return u'(' + paths.join(QStringLiteral(", ")) + u')';
}

} // namespace

quint64 nextFileSystemEventID()
{
    // fetch_add gives the value before the addition, so the first identifier is 1 and 0 is never
    // the first one handed out.
    return sLastEventID.fetch_add(1) + 1;
}

FileSystemEventStream::FileSystemEventStream(InotifyWatcher* watcher)
    : _pathsToExclude{QStringLiteral("/proc/"), QStringLiteral("/sys/")}
    , _workerThread(std::make_unique<WorkerThread>(QStringLiteral("FileSystemEventStream")))
    , _watcher(watcher ? watcher : InotifyWatcher::shared())
{
    _workerThread->start();
}

FileSystemEventStream::~FileSystemEventStream()
{
    // The watch has to go while the delegate, the lists and the worker still exist, since its
    // reports use them.
    shutdown();
    setDelegate(nullptr);
}

FileSystemEventStream* FileSystemEventStream::defaultFileSystemEventStream()
{
    std::lock_guard guard(sDefaultStreamLock);
    if (!defaultStream)
        defaultStream = new FileSystemEventStream;
    return defaultStream;
}

void FileSystemEventStream::shutdownDefault()
{
    FileSystemEventStream* stream = nullptr;
    {
        // The lock covers only the reading of the pointer: shutdown() waits for the worker, and a
        // delegate call running there may itself ask for the default stream. The pointer is kept,
        // so later callers get the stream that was shut down.
        std::lock_guard guard(sDefaultStreamLock);
        stream = defaultStream;
    }
    if (stream)
        stream->shutdown();
}

bool FileSystemEventStream::start(const QStringList& paths)
{
    // start() waits for its own request only, so a start racing another is still bounded.
    auto done = std::make_shared<std::pair<std::mutex, std::condition_variable>>();
    // Shared with the task rather than kept on the stack, because the wait below can give up after
    // a second and the task then still sets the flag and notifies.
    auto finished = std::make_shared<bool>(false);
    const bool posted = performOnThread(*_workerThread, [this, paths, done, finished] {
        startOnThread(paths);
        std::lock_guard guard(done->first);
        *finished = true;
        done->second.notify_all();
    }, Wait::No);
    // On the worker itself a wait would hold up the very thread that has to run the request, so
    // there the answer is simply the state at this moment.
    if (posted && QThread::currentThread() != _workerThread->thread()) {
        std::unique_lock guard(done->first);
        // The flag is tested before sleeping, so a task that finished before the wait began is not
        // missed.
        done->second.wait_for(guard, std::chrono::seconds(1), [&] { return *finished; });
    }
    if (!isActive())
        qWarning() << "It looks like Spotlight and or File System events are not working. Try restarting";
    return isActive();
}

void FileSystemEventStream::watchFolder(const QString& folder)
{
    {
        std::lock_guard guard(_pathsLock);
        if (_watchedFolders.contains(folder))
            return;
        // Recorded even while no watch runs: startOnThread() reads this list, so the folder is
        // taken up at the next start. The task below serves a watch that is already running.
        _watchedFolders.append(folder);
    }
    performOnThread(*_workerThread, [this, folder] {
        if (_watch)
            _watch->watchFolder(folder);
    }, Wait::No);
}

void FileSystemEventStream::unwatchFolder(const QString& folder)
{
    {
        std::lock_guard guard(_pathsLock);
        if (!_watchedFolders.removeOne(folder))
            return;
    }
    performOnThread(*_workerThread, [this, folder] {
        if (_watch)
            _watch->unwatchFolder(folder);
    }, Wait::No);
}

QStringList FileSystemEventStream::watchedFolders() const
{
    std::lock_guard guard(_pathsLock);
    return _watchedFolders;
}

bool FileSystemEventStream::stop()
{
    performOnThread(*_workerThread, [this] { stopOnThread(); }, Wait::UntilDone);
    return true;
}

bool FileSystemEventStream::flushAsync()
{
    if (!isActive())
        return false;
    performOnThread(*_workerThread, [this] { flushOnThread(); }, Wait::No);
    return true;
}

bool FileSystemEventStream::flushSync()
{
    return flushAsync();
}

void FileSystemEventStream::shutdown()
{
    if (!_workerThread->isRunning())
        return;
    // The watch is taken down while the loop still runs, since only a task on the worker may touch
    // it.
    performOnThread(*_workerThread, [this] { stopOnThread(); }, Wait::UntilDone);
    // From the worker itself this only ends the loop; the owner's later call waits for it.
    _workerThread->stop();
}

QString FileSystemEventStream::description() const
{
    return QStringLiteral("FS event stream - watchedPaths = %1, excludedPaths = %2")
        .arg(arrayDescription(pathsToWatch()), arrayDescription(pathsToExclude()));
}

quint64 FileSystemEventStream::currentEventID()
{
    return sLastEventID.load();
}

quint64 FileSystemEventStream::getPastEventID(quint64 currentEventId)
{
    constexpr quint64 kHistory = 1000000;
    // 1500000 gives 500000 and exactly 1000000 gives 0; from 999999 down the answer is 10, which
    // keeps the unsigned subtraction from wrapping round.
    return currentEventId < kHistory ? 10 : currentEventId - kHistory;
}

bool FileSystemEventStream::onWorkerThread(const char* operation) const
{
    if (QThread::currentThread() == _workerThread->thread())
        return true;
    Q_UNUSED(operation);
    qWarning() << "only call this call on worker thread. Use the public api";
    return false;
}

void FileSystemEventStream::startOnThread(const QStringList& paths)
{
    if (!onWorkerThread("startOnThread"))
        return;
    // Done before the empty list is looked at, so starting with no paths stops a running stream.
    if (isActive())
        stopOnThread();
    if (paths.isEmpty())
        return;
    setPathsToWatch(paths);
    if (!_watcher)
        return;   // no inotify here: said once by the watcher
    // Seconds become whole milliseconds, the fraction cut off: 4.0 gives 4000, 0.0005 gives 0, and
    // a negative latency counts as 0.
    const auto window = std::chrono::milliseconds(qint64(std::max(0.0, latency()) * 1000));
    _watch = std::make_unique<Watch>(*this, *_watcher, paths, pathsToExclude(), window, _workerThread->context());
    // Published before the walk, because a batch whose handle differs from this one is dropped by
    // the callback.
    _evStream.store(_watch->handle());
    // Active before the walk: start() need not wait for a large tree, and changes in the folders
    // watched so far are already reported.
    _isActive.store(true);
    _watch->watchTrees();
    // A new watch knows none of the single folders, so each start hands them over again.
    for (const QString& folder : watchedFolders())
        _watch->watchFolder(folder);
}

void FileSystemEventStream::stopOnThread()
{
    if (!onWorkerThread("stopOnThread"))
        return;
    if (!isActive())
        return;
    // The active state is cleared last, so a thread that sees the stream go inactive knows this
    // watch is already destroyed.
    _watch.reset();
    _evStream.store(0);
    _isActive.store(false);
}

void FileSystemEventStream::flushOnThread()
{
    if (isActive() && _watch)
        _watch->flush();
}

void FileSystemEventStream::tellDelegate(const QStringList& paths, const QList<quint32>& eventFlags,
                                         const QList<quint64>& eventIds)
{
    // Read afresh for each batch, so a changed exclusion list filters the next reports without a
    // restart.
    const QStringList excluded = pathsToExclude();
    for (qsizetype i = 0; i < paths.size(); ++i) {
        QString path = paths.at(i);
        // Compared before the trailing slash is removed: with the prefix "/proc/", the path
        // "/proc/" is dropped, while "/proc" and "/processes" pass.
        const bool isExcluded = std::any_of(excluded.begin(), excluded.end(),
                                            [&](const QString& prefix) { return path.startsWith(prefix); });
        if (isExcluded)
            continue;
        if (path.size() > 1 && path.endsWith(u'/'))
            path.chop(1);
        // Asked for again at each event, so a delegate cleared or replaced during a batch gets no
        // later event of it. The flag and identifier are looked up by position, and a list shorter
        // than the paths yields 0.
        FileSystemEventProtocol* receiver = delegate();
        if (receiver)
            receiver->fileSystemEvent(FileSystemEvent(eventIds.value(i), path, eventFlags.value(i)), this);
    }
}

QStringList FileSystemEventStream::pathsToWatch() const
{
    std::lock_guard guard(_pathsLock);
    return _pathsToWatch;
}

void FileSystemEventStream::setPathsToWatch(const QStringList& paths)
{
    std::lock_guard guard(_pathsLock);
    _pathsToWatch = paths;
}

QStringList FileSystemEventStream::pathsToExclude() const
{
    std::lock_guard guard(_pathsLock);
    return _pathsToExclude;
}

void FileSystemEventStream::setPathsToExclude(const QStringList& prefixes)
{
    std::lock_guard guard(_pathsLock);
    _pathsToExclude = prefixes;
}

// Zero is refused separately because evStream() is also 0 while the stream is stopped, and the
// comparison alone would let such a batch through.
void FileSystemEventStreamCallback(FileSystemEventStream* stream, quint64 handle, const QStringList& paths,
                                   const QList<quint32>& eventFlags, const QList<quint64>& eventIds)
{
    // Checked against this stream's own watch: every stream, not only the default one, gets its
    // events; only a batch from a watch that has since been replaced is dropped.
    if (handle == 0 || handle != stream->evStream()) {
        qWarning() << "Found event stream that was not the current one we are watching... weird?";
        return;
    }
    stream->tellDelegate(paths, eventFlags, eventIds);
}
