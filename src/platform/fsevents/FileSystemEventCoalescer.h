#pragma once

// Collects changed folders over a stream's latency: one entry per folder (flags or-ed together),
// in the order the folders first changed. The first change after a quiet period is due at once;
// later ones wait until a latency has passed since the last report. Pure: the caller passes the
// time in. One thread (the stream's worker).

#include <QHash>
#include <QString>

#include <chrono>
#include <optional>
#include <utility>
#include <vector>

class FileSystemEventCoalescer {
public:
    using TimePoint = std::chrono::steady_clock::time_point;

    explicit FileSystemEventCoalescer(std::chrono::milliseconds latency);

    void add(const QString& folder, quint32 flags, TimePoint now);
    // When the collected folders are to be reported; empty when none are waiting.
    std::optional<TimePoint> dueTime() const;
    // The collected folders, emptied; now counts as the time of the last report.
    std::vector<std::pair<QString, quint32>> take(TimePoint now);
    bool isEmpty() const { return _pending.empty(); }

private:
    std::chrono::milliseconds _latency;
    std::optional<TimePoint> _lastReport;
    TimePoint _firstPending;
    std::vector<std::pair<QString, quint32>> _pending;
    QHash<QString, size_t> _indexOf;
};
