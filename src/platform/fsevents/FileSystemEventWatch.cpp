/*
 * Collects changed folders for one running stream and reports them in batches. The watcher's
 * subscription copies each batch of events and queues it to _receiver, where receive() turns
 * events into folders, drops those outside this watch and fills the coalescer. schedule() then
 * flushes at once or arms the timer, and flush() hands the result to the stream's callback.
 * Deleting _receiver ends the timer and the queued batches together.
 */
#include "platform/fsevents/FileSystemEventWatch.h"

#include "platform/fsevents/FolderChanges.h"
#include "platform/paths/PathNames.h"
#include "platform/threads/QueuedCall.h"

#include <QDebug>
#include <QObject>
#include <QTimer>

#include <atomic>

namespace {

using Clock = std::chrono::steady_clock;

// Said once per process: the stream keeps running, and the folders concerned are reported for a
// full rescan instead.
void logDegradedOnce(const WatchEvent& event)
{
    static std::atomic<bool> said{false};
    // exchange() lets exactly one caller through, even when several threads arrive together. Both
    // kinds share the flag, so a failed watch logged first also silences a later overflow.
    if (said.exchange(true))
        return;
    if (event.kind == WatchEventKind::Overflow)
        qWarning() << "File system events were lost (inotify queue overflow); watched folders will be rescanned";
    else
        qWarning() << "File system events: cannot watch" << event.path << "(error" << event.error
                   << "); it is reported for rescanning instead";
}

} // namespace

FileSystemEventStream::Watch::Watch(FileSystemEventStream& stream, InotifyWatcher& watcher, const QStringList& roots,
                                    const QStringList& excludedPrefixes, std::chrono::milliseconds latency,
                                    QObject* context)
    : _stream(stream)
    , _watcher(watcher)
    , _roots(roots)
    , _excludedPrefixes(excludedPrefixes)
    , _coalescer(latency)
    , _receiver(new QObject(context))
    , _timer(new QTimer(_receiver))
{
    _timer->setSingleShot(true);
    QObject::connect(_timer, &QTimer::timeout, _receiver, [this] { flush(); });
    QObject* receiver = _receiver;
    // The events arrive by reference and the queued call runs later, so it takes its own copy.
    _subscription = watcher.subscribe([this, receiver](const std::vector<WatchEvent>& events) {
        queueCall(receiver, [this, events] { receive(events); });
    });
}

FileSystemEventStream::Watch::~Watch()
{
    // Unsubscribing comes first: after it no new batch can be queued to _receiver, which is
    // deleted last.
    _watcher.unsubscribe(_subscription);
    for (InotifyWatcher::TreeId tree : _trees)
        _watcher.unwatchTree(tree);
    for (InotifyWatcher::TreeId tree : std::as_const(_folders))
        _watcher.unwatchTree(tree);
    delete _receiver;
}

void FileSystemEventStream::Watch::watchTrees()
{
    for (const QString& root : _roots) {
        // watchTree() accepts a root without asking the skip test, so an excluded root has to be
        // turned away here.
        if (isExcluded(root))
            continue;
        const auto result = _watcher.watchTree(root, [this](const QString& folder) { return isExcluded(folder); });
        if (result.id != 0)
            _trees.push_back(result.id);
        else
            qWarning() << "File system events: cannot watch" << root;
    }
}

void FileSystemEventStream::Watch::watchFolder(const QString& folder)
{
    if (_folders.contains(folder) || isExcluded(folder))
        return;
    // Everything below the folder is skipped: only its own entries are of interest.
    const auto result = _watcher.watchTree(folder, [](const QString&) { return true; });
    if (result.id != 0)
        _folders.insert(folder, result.id);
}

void FileSystemEventStream::Watch::unwatchFolder(const QString& folder)
{
    const auto it = _folders.constFind(folder);
    if (it == _folders.cend())
        return;
    _watcher.unwatchTree(*it);
    _folders.erase(it);
}

bool FileSystemEventStream::Watch::isWatched(const QString& folder) const
{
    if (_folders.contains(folder))
        return true;
    // Roots count by path, even when watchTree() failed for them, so the failure event for such a
    // root still leads to a rescan report.
    return std::any_of(_roots.begin(), _roots.end(), [&](const QString& root) { return PathNames::isSameOrBelow(folder, root); });
}

bool FileSystemEventStream::Watch::isExcluded(const QString& folder) const
{
    // The slash keeps matches to whole names: with the prefix "/a/b/", the folder "/a/b" becomes
    // "/a/b/" and matches, while "/a/bc" becomes "/a/bc/" and does not.
    const QString withSlash = folder.endsWith(u'/') ? folder : folder + u'/';
    return std::any_of(_excludedPrefixes.begin(), _excludedPrefixes.end(),
                       [&](const QString& prefix) { return withSlash.startsWith(prefix); });
}

void FileSystemEventStream::Watch::receive(const std::vector<WatchEvent>& events)
{
    const auto now = Clock::now();
    for (const WatchEvent& event : events) {
        if (event.kind == WatchEventKind::Overflow || event.kind == WatchEventKind::WatchFailed) {
            if (event.kind == WatchEventKind::Overflow || isWatched(event.path))
                logDegradedOnce(event);
        }
        // The watcher is shared: other owners' trees report here too.
        for (const auto& [folder, flags] : folderChangesFor(event, _roots)) {
            if (isWatched(folder))
                _coalescer.add(folder, flags, now);
        }
    }
    schedule();
}

void FileSystemEventStream::Watch::schedule()
{
    const auto due = _coalescer.dueTime();
    if (!due)
        return;
    // Rounds up so that the wait does not fall short of the due time: 3.2 ms left becomes 4, while
    // a time already reached gives 0 or less and is flushed here.
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*due - Clock::now());
    if (wait.count() <= 0) {
        flush();
        return;
    }
    // A running timer is left alone; restarting it for each batch would let a steady flow of
    // changes put the report off without end.
    if (!_timer->isActive())
        _timer->start(wait);
}

void FileSystemEventStream::Watch::flush()
{
    _timer->stop();
    if (_coalescer.isEmpty())
        return;
    QStringList paths;
    QList<quint32> flags;
    QList<quint64> ids;
    // The three lists stay in step: index i holds one folder, its flags and its own new event
    // identifier.
    for (const auto& [folder, folderFlags] : _coalescer.take(Clock::now())) {
        paths.append(folder);
        flags.append(folderFlags);
        ids.append(nextFileSystemEventID());
    }
    FileSystemEventStreamCallback(&_stream, _subscription, paths, flags, ids);
}
