/*
 * Keeps engines in a hash by search key, each with the time of its last use. A hand-out reuses a
 * fitting entry or makes an engine and stores it; a cull, called directly or by the timer, goes
 * through the entries from the longest unused on and drops some. One lock guards the hash. Engines
 * to be killed are first held in locals, so the kill runs once the lock is released.
 */
#include "engines/ZBSearchEngineCache.h"

#include <QTimer>

#include <algorithm>
#include <chrono>

ZBSearchEngineCache::ZBSearchEngineCache(Limits limits, std::function<double()> clock)
    : _limits(limits), _clock(std::move(clock))
{
}

ZBSearchEngineCache::~ZBSearchEngineCache()
{
    // Deleting the timer also ends its connection, whose lambda holds this. Qt wants a running
    // timer deleted on the thread it lives on, the one that called startCullTimer.
    delete _timer;
}

double ZBSearchEngineCache::now() const
{
    if (_clock)
        return _clock();
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

ZBSearchEngineRef ZBSearchEngineCache::handOut(const ZBSearchEngineKey& key, const ZBSearchEngineClientRef& client,
                                               const std::function<ZBSearchEngineRef()>& make, bool killReplaced)
{
    ZBSearchEngineRef replaced;
    {
        const std::lock_guard<std::mutex> guard(_lock);
        auto it = _entries.find(key);
        if (it != _entries.end()) {
            const ZBSearchEngineRef engine = it->engine;
            // A killed engine keeps its validity but no longer works: it is replaced as well.
            if (engine->isValid() && !engine->wasKilled()) {
                it->lastUsed = now();
                // Added while the lock is still held: removeIfUnused then either ran before the
                // lookup or sees this client.
                engine->addClient(client);
                return engine;
            }
            replaced = engine;
        }
    }
    if (replaced && killReplaced)
        replaced->killQuery();
    const ZBSearchEngineRef made = make();
    // The replaced entry is still in the hash here, so when make gives nothing searchEngine goes
    // on finding the old engine.
    if (!made)
        return nullptr;
    {
        const std::lock_guard<std::mutex> guard(_lock);
        _entries.insert(key, Entry{made, now()});
    }
    made->addClient(client);
    return made;
}

ZBSearchEngineRef ZBSearchEngineCache::searchEngine(const ZBSearchEngineKey& key) const
{
    const std::lock_guard<std::mutex> guard(_lock);
    const auto it = _entries.constFind(key);
    return it == _entries.cend() ? nullptr : it->engine;
}

void ZBSearchEngineCache::addSearchEngine(const ZBSearchEngineRef& engine, const ZBSearchEngineKey& key)
{
    const std::lock_guard<std::mutex> guard(_lock);
    _entries.insert(key, Entry{engine, now()});
}

bool ZBSearchEngineCache::removeIfUnused(const ZBSearchEngineKey& key, const ZBSearchEngine* engine)
{
    ZBSearchEngineRef removed;
    {
        const std::lock_guard<std::mutex> guard(_lock);
        const auto it = _entries.find(key);
        // Another engine may have taken over the key since the caller got its pointer; comparing
        // identity leaves that one cached.
        if (it == _entries.end() || it->engine.get() != engine || engine->hasClients())
            return false;
        // The cache's share goes after the lock: it may be the engine's last.
        removed = std::move(it->engine);
        _entries.erase(it);
    }
    return true;
}

void ZBSearchEngineCache::updateDateUsed(const ZBSearchEngineKey& key)
{
    const std::lock_guard<std::mutex> guard(_lock);
    auto it = _entries.find(key);
    if (it != _entries.end())
        it->lastUsed = now();
}

qsizetype ZBSearchEngineCache::count() const
{
    const std::lock_guard<std::mutex> guard(_lock);
    return _entries.size();
}

void ZBSearchEngineCache::removeOldSearches(int maxNumber, double secondsOld)
{
    std::vector<ZBSearchEngineRef> killed;
    {
        const std::lock_guard<std::mutex> guard(_lock);
        std::vector<std::pair<QString, Entry>> sorted;
        for (auto it = _entries.cbegin(); it != _entries.cend(); ++it)
            sorted.emplace_back(it.key(), it.value());
        std::stable_sort(sorted.begin(), sorted.end(),
                         [](const auto& a, const auto& b) { return a.second.lastUsed < b.second.lastUsed; });
        // With 10 entries and a maxNumber of 8 this starts at 2 and falls by one per entry
        // visited, removed or not: the two oldest qualify by number, while the third meets 0 and
        // must be idle too long or invalid.
        qsizetype excess = qsizetype(sorted.size()) - maxNumber;
        const double time = now();
        for (const auto& [key, entry] : sorted) {
            const bool cull = excess > 0 || time - entry.lastUsed > secondsOld || !entry.engine->isValid();
            const bool busy = !entry.engine->searchFinished() && entry.engine->hasClients();
            if (cull && !busy) {
                killed.push_back(entry.engine);
                _entries.remove(key);
            }
            --excess;
            // Tested after an entry's turn, so a cache that starts with 3 or fewer has just its
            // oldest entry considered.
            if (_entries.size() <= 3)
                break;
        }
    }
    for (const ZBSearchEngineRef& engine : killed)
        engine->killQuery();
}

void ZBSearchEngineCache::removeAllSearchesWait()
{
    QHash<QString, Entry> entries;
    {
        const std::lock_guard<std::mutex> guard(_lock);
        // The swap empties the cache in one step, so the slow waits below hold up no other caller.
        entries.swap(_entries);
    }
    // Every run is told to end before any is waited for, so they end together: a wait for each in
    // turn added up, a tenth of a second for every engine busy in a call.
    for (const Entry& entry : std::as_const(entries))
        entry.engine->killQuery();
    for (const Entry& entry : std::as_const(entries))
        entry.engine->killQueryWait();
}

void ZBSearchEngineCache::startCullTimer()
{
    if (_timer)
        return;
    _timer = new QTimer;
    QObject::connect(_timer, &QTimer::timeout, [this] { cull(); });
    _timer->start(_limits.intervalMilliseconds);
}
