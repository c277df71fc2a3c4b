#pragma once

// Keeps an MDIndex current from the process's inotify watcher: watches every indexed folder (the
// index's roots, without what the index excludes) and turns the watcher's events into the index's
// live inputs. Writes and attribute changes (tags written by the tag store) read the file again;
// deletions and moves away drop it; a folder that arrives is read with everything below it.
// Bursts are collected for a short delay (50 ms by default) before they reach the index.
//
// Degrading: a lost event queue re-lists every root; a folder that cannot be watched (the watch
// limit) is re-listed at once and then periodically, with everything below it. Each is said once
// in the log.
//
// Threads: the updater has its own worker thread, where events are collected and handed to the
// index. Made, started and stopped by its owner on one thread; flush() from any thread but the
// worker's. The index must outlive the updater.

#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>

class InotifyWatcher;
class MDIndex;

class MDLiveUpdater {
public:
    struct Options {
        std::chrono::milliseconds debounce{50};
        std::chrono::milliseconds fallbackInterval{60000};   // re-listing of unwatchable folders
    };

    // watcher: null for the process's shared watcher.
    explicit MDLiveUpdater(MDIndex& index, InotifyWatcher* watcher = nullptr);
    MDLiveUpdater(MDIndex& index, InotifyWatcher* watcher, Options options);
    ~MDLiveUpdater();
    MDLiveUpdater(const MDLiveUpdater&) = delete;
    MDLiveUpdater& operator=(const MDLiveUpdater&) = delete;

    // Subscribes and watches the roots. Start it before the index's crawl (MDIndex::start()),
    // which then covers everything made before the watches; the index may load its store
    // meanwhile (MDIndex::load()), the changes seen during the load reaching it when it starts.
    // On an index already ready the roots are re-listed once. False when no watcher is available
    // or no root could be watched.
    bool start();
    // start() in two halves: the watches are set up on the updater's thread while the caller
    // goes on (a walk of every indexed folder), and waitUntilStarted() returns once they are set,
    // with what start() would have answered.
    void startInBackground();
    bool waitUntilStarted();
    void stop();

    // Hands what is collected to the index now and waits until the index has applied it.
    void flush();
    // The folders that could not be watched and are re-listed periodically.
    QStringList unwatchedFolders() const;

private:
    class Private;
    std::unique_ptr<Private> d;
};
