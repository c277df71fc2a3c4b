#pragma once

// Collects a watcher's events for a test and waits, on a condition, for the ones it expects.

#include "platform/fswatch/InotifyWatcher.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>

class WatchRecorder {
public:
    explicit WatchRecorder(InotifyWatcher& watcher)
        : _watcher(watcher)
    {
        _id = watcher.subscribe([this](const std::vector<WatchEvent>& events) {
            std::lock_guard guard(_lock);
            _events.insert(_events.end(), events.begin(), events.end());
            _changed.notify_all();
        });
    }
    ~WatchRecorder() { _watcher.unsubscribe(_id); }

    // Waits up to 10 s for an event of kind at path (any path when empty); true when it came.
    bool waitFor(WatchEventKind kind, const QString& path = {})
    {
        std::unique_lock guard(_lock);
        return _changed.wait_for(guard, std::chrono::seconds(10), [&] { return findLocked(kind, path) != nullptr; });
    }
    // How a rename from -> to arrived, waiting up to 10 s for either form to be whole.
    enum class Move { Paired, Unpaired, Missing };
    Move waitForMove(const QString& from, const QString& to)
    {
        std::unique_lock guard(_lock);
        const auto outcome = [&] {
            for (const WatchEvent& event : _events) {
                if (event.kind == WatchEventKind::Moved && event.path == to && event.oldPath == from)
                    return Move::Paired;
            }
            if (findLocked(WatchEventKind::MovedOut, from) && findLocked(WatchEventKind::MovedIn, to))
                return Move::Unpaired;
            return Move::Missing;
        };
        _changed.wait_for(guard, std::chrono::seconds(10), [&] { return outcome() != Move::Missing; });
        return outcome();
    }
    std::optional<WatchEvent> find(WatchEventKind kind, const QString& path = {})
    {
        std::lock_guard guard(_lock);
        const WatchEvent* event = findLocked(kind, path);
        return event ? std::optional<WatchEvent>(*event) : std::nullopt;
    }
    std::vector<WatchEvent> events()
    {
        std::lock_guard guard(_lock);
        return _events;
    }

private:
    const WatchEvent* findLocked(WatchEventKind kind, const QString& path) const
    {
        for (const WatchEvent& event : _events) {
            if (event.kind == kind && (path.isEmpty() || event.path == path))
                return &event;
        }
        return nullptr;
    }

    InotifyWatcher& _watcher;
    InotifyWatcher::SubscriberId _id = 0;
    std::mutex _lock;
    std::condition_variable _changed;
    std::vector<WatchEvent> _events;
};
