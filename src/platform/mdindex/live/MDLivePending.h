#pragma once

// The live updater's debounce: what happened to which path, collected for a short delay so a
// burst (a file written in many closes, a tag written twice) reaches the index once. The first
// change after the queue was emptied opens the window; everything collected is due when it
// closes, so no change waits longer than the delay. Pure: the caller passes the time in. One
// thread (the updater's worker).

#include <QHash>
#include <QString>

#include <chrono>
#include <optional>
#include <utility>
#include <vector>

enum class MDLiveAction {
    Changed,      // read the path again (or add it, or drop it when gone)
    Removed,      // drop the path and everything below it
    FolderTree,   // a folder that arrived or must be re-listed with everything below it
};

class MDLivePending {
public:
    using TimePoint = std::chrono::steady_clock::time_point;
    using Entry = std::pair<QString, MDLiveAction>;

    explicit MDLivePending(std::chrono::milliseconds delay);

    // A later action replaces an earlier one of the same path, except that a plain change does
    // not weaken a pending re-listing of the folder.
    void add(const QString& path, MDLiveAction action, TimePoint now);
    std::optional<TimePoint> dueTime() const;
    // Everything collected, in the order the paths first changed; the queue is empty afterwards.
    std::vector<Entry> takeAll();
    bool isEmpty() const { return _entries.empty(); }

private:
    std::chrono::milliseconds _delay;
    TimePoint _opened;
    std::vector<Entry> _entries;
    QHash<QString, size_t> _indexOf;
};
