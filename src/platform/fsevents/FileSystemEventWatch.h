#pragma once

// The running part of a FileSystemEventStream: its subscription to the watcher, the trees it
// registered, and the coalescing of changed folders over the latency. Made, used and destroyed
// on the stream's worker thread only. Private to the stream.

#include "platform/fsevents/FileSystemEventCoalescer.h"
#include "platform/fsevents/FileSystemEventStream.h"
#include "platform/fswatch/InotifyWatcher.h"

#include <QHash>
#include <QStringList>

#include <chrono>
#include <vector>

class QObject;
class QTimer;

// The next identifier of the process's event counter (the first is 1).
quint64 nextFileSystemEventID();

class FileSystemEventStream::Watch {
public:
    Watch(FileSystemEventStream& stream, InotifyWatcher& watcher, const QStringList& roots,
          const QStringList& excludedPrefixes, std::chrono::milliseconds latency, QObject* context);
    // Unsubscribes (waiting out a delivery in progress), drops the trees and what is collected.
    ~Watch();
    Watch(const Watch&) = delete;
    Watch& operator=(const Watch&) = delete;

    quint64 handle() const { return _subscription; }
    // Registers the trees with the watcher; walks them, so it may take a while.
    void watchTrees();
    // One folder without its subfolders; unwatching drops its watch unless a tree holds it too.
    void watchFolder(const QString& folder);
    void unwatchFolder(const QString& folder);
    // Reports what is collected now.
    void flush();

private:
    void receive(const std::vector<WatchEvent>& events);
    void schedule();
    bool isWatched(const QString& folder) const;
    bool isExcluded(const QString& folder) const;

    FileSystemEventStream& _stream;
    InotifyWatcher& _watcher;
    const QStringList _roots;
    const QStringList _excludedPrefixes;
    FileSystemEventCoalescer _coalescer;
    // Posted deliveries go to this object, so those still queued when the watch ends are dropped
    // with it.
    QObject* _receiver;
    QTimer* _timer;
    InotifyWatcher::SubscriberId _subscription = 0;
    std::vector<InotifyWatcher::TreeId> _trees;
    QHash<QString, InotifyWatcher::TreeId> _folders;
};
