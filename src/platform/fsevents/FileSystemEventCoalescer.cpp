/*
 * Keeps waiting folders in a vector for their order and in a hash from folder to vector index for
 * finding repeats; take() empties both together, so no index outlives its entry.
 */
#include "platform/fsevents/FileSystemEventCoalescer.h"

#include <algorithm>

FileSystemEventCoalescer::FileSystemEventCoalescer(std::chrono::milliseconds latency)
    : _latency(std::max(latency, std::chrono::milliseconds(0)))
{
}

void FileSystemEventCoalescer::add(const QString& folder, quint32 flags, TimePoint now)
{
    if (_pending.empty())
        _firstPending = now;
    const auto it = _indexOf.constFind(folder);
    if (it != _indexOf.constEnd()) {
        _pending[*it].second |= flags;
        return;
    }
    _indexOf.insert(folder, _pending.size());
    _pending.emplace_back(folder, flags);
}

std::optional<FileSystemEventCoalescer::TimePoint> FileSystemEventCoalescer::dueTime() const
{
    if (_pending.empty())
        return std::nullopt;
    if (!_lastReport)
        return _firstPending;
    // With a latency of 4 s and a report at 10 s, a change at 11 s is due at 14 s, one at 20 s at
    // once.
    return std::max(_firstPending, *_lastReport + _latency);
}

std::vector<std::pair<QString, quint32>> FileSystemEventCoalescer::take(TimePoint now)
{
    _lastReport = now;
    _indexOf.clear();
    return std::exchange(_pending, {});
}
