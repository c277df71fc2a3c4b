#pragma once

// A subscriber that learns of files as the metadata index's live updater does: from the events
// that name them, and by listing every folder that arrives (made or moved in) with everything
// below it when its event is delivered. A file that neither way reveals is lost to the index.
// Also notes every arrived folder that was not watched when its event went out, and every folder
// the watcher could not watch (whose files only an owner's rescan would find).

#include "platform/fswatch/InotifyWatcher.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QSet>

#include <chrono>
#include <condition_variable>
#include <mutex>

class SeenFiles {
public:
    explicit SeenFiles(InotifyWatcher& watcher)
        : _watcher(watcher)
    {
        _id = watcher.subscribe([this](const std::vector<WatchEvent>& events) { receive(events); });
    }
    ~SeenFiles() { _watcher.unsubscribe(_id); }

    // Waits up to timeout for every file of expected to be seen; returns those still unseen.
    QStringList waitForAll(const QStringList& expected, std::chrono::seconds timeout = std::chrono::seconds(60))
    {
        std::unique_lock guard(_lock);
        const auto unseen = [&] {
            QStringList missing;
            for (const QString& file : expected) {
                if (!_seen.contains(file))
                    missing.append(file);
            }
            return missing;
        };
        _changed.wait_for(guard, timeout, [&] { return unseen().isEmpty() || _overflowed || !_watchFailures.isEmpty(); });
        return unseen();
    }
    // Folders the watcher could not watch, each with the errno value.
    QStringList watchFailures()
    {
        std::lock_guard guard(_lock);
        return _watchFailures;
    }
    QStringList unwatchedOnArrival()
    {
        std::lock_guard guard(_lock);
        return _unwatchedOnArrival;
    }
    bool overflowed()
    {
        std::lock_guard guard(_lock);
        return _overflowed;
    }

private:
    void receive(const std::vector<WatchEvent>& events)
    {
        QStringList found;
        QStringList unwatched;
        QStringList failures;
        bool overflow = false;
        for (const WatchEvent& event : events) {
            overflow = overflow || event.kind == WatchEventKind::Overflow;
            if (event.kind == WatchEventKind::WatchFailed)
                failures.append(event.path + u": "_qs + QString::number(event.error));
            const bool arrived = event.kind == WatchEventKind::Created || event.kind == WatchEventKind::MovedIn
                || event.kind == WatchEventKind::Moved;
            if (!arrived && event.kind != WatchEventKind::Written)
                continue;
            if (!event.isFolder) {
                found.append(event.path);
                continue;
            }
            if (!arrived)
                continue;
            // A folder already gone again owes no watch.
            if (!_watcher.isWatched(event.path) && QFileInfo(event.path).isDir())
                unwatched.append(event.path);
            QDirIterator files(event.path, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
            while (files.hasNext())
                found.append(files.next());
        }
        std::lock_guard guard(_lock);
        for (const QString& file : std::as_const(found))
            _seen.insert(file);
        _unwatchedOnArrival.append(unwatched);
        _watchFailures.append(failures);
        _overflowed = _overflowed || overflow;
        _changed.notify_all();
    }

    InotifyWatcher& _watcher;
    InotifyWatcher::SubscriberId _id = 0;
    std::mutex _lock;
    std::condition_variable _changed;
    QSet<QString> _seen;
    QStringList _unwatchedOnArrival;
    QStringList _watchFailures;
    bool _overflowed = false;
};
