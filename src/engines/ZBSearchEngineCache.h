#pragma once

// The live engines of one engine class by search key: a repeated search gets the cached engine
// while it is valid; a cull removes engines that are invalid, idle too long, or beyond the
// maximum, oldest first, stopping once 3 or fewer are left. An engine that is still working for
// clients is never culled (killing it would leave them waiting forever).
//
// Threads: every operation locks the cache; an engine is made, and killed, outside the lock.

#include "engines/ZBSearchEngine.h"

#include <QHash>
#include <QString>

#include <functional>
#include <mutex>

class QTimer;

class ZBSearchEngineCache {
public:
    struct Limits {
        int intervalMilliseconds;
        int maxNumber;
        double secondsOld;
    };
    // clock: seconds on a monotonic clock (injectable for tests).
    explicit ZBSearchEngineCache(Limits limits, std::function<double()> clock = {});
    ~ZBSearchEngineCache();

    // The valid cached engine of the key, marked used, with the client added; otherwise a new one
    // from make (stored and marked used; the client added). A replaced engine is killed when
    // killReplaced says so. Null when make gives nothing.
    ZBSearchEngineRef handOut(const ZBSearchEngineKey& key, const ZBSearchEngineClientRef& client,
                              const std::function<ZBSearchEngineRef()>& make, bool killReplaced);
    // The cached engine of the key, whatever its state, or null. Makes nothing.
    ZBSearchEngineRef searchEngine(const ZBSearchEngineKey& key) const;
    void addSearchEngine(const ZBSearchEngineRef& engine, const ZBSearchEngineKey& key);
    // Removes the engine cached under the key when it is that very engine and has no clients;
    // whether it did. Decided under the lock a hand-out adds its client under, so no hand-out
    // gets an engine removed this way.
    bool removeIfUnused(const ZBSearchEngineKey& key, const ZBSearchEngine* engine);
    void updateDateUsed(const ZBSearchEngineKey& key);
    qsizetype count() const;

    void removeOldSearches(int maxNumber, double secondsOld);
    void cull() { removeOldSearches(_limits.maxNumber, _limits.secondsOld); }
    // Kills every engine, then waits briefly for each (shut-down), and empties the cache.
    void removeAllSearchesWait();
    // A repeating cull on the calling thread's event loop, started once.
    void startCullTimer();

private:
    struct Entry {
        ZBSearchEngineRef engine;
        double lastUsed = 0;
    };
    double now() const;

    const Limits _limits;
    const std::function<double()> _clock;
    mutable std::mutex _lock;
    QHash<ZBSearchEngineKey, Entry> _entries;
    QTimer* _timer = nullptr;
};
