#pragma once

// A process-wide cache of answers keyed by path text, emptied whole (not trimmed) when an answer is
// about to be stored while it holds more than its limit. Keys are stored as given, never pooled:
// the pool keeps every string forever, which would defeat the bound. Thread-safe through the map's
// own lock; two threads missing on one path both compute and store the same answer.

#include "foundation/ZBDictionary.h"

#include <functional>

template <typename V>
class BoundedPathCache {
public:
    BoundedPathCache(int capacityHint, quint32 limit)
        : _dict(capacityHint)
        , _limit(limit)
    {
        _dict.keysAreReadOnly();
    }

    // The kept answer, or compute(path) stored and returned. V must have a "nil" value (V{}).
    V value(const QString& path, const std::function<V(const QString&)>& compute)
    {
        V kept = _dict.objectForKey(path);
        if (kept != V{})
            return kept;
        V answer = compute(path);
        std::lock_guard lock(_dict.syncObject());
        if (_dict.count() > _limit)
            _dict.removeAllObjects();
        _dict.setObject(answer, path);
        return answer;
    }

    quint32 count() const { return _dict.count(); }
    void clear() { _dict.removeAllObjects(); }

private:
    ZBDictionary<V> _dict;
    const quint32 _limit;
};
