#include "engines/ZBSearchEngine.h"

#include "foundation/ZBTimer.h"
#include "platform/threads/DetachedThread.h"
#include "platform/threads/ProcessState.h"
#include "platform/threads/ThreadContext.h"

#include <QEventLoop>
#include <QTimer>

#include <chrono>
#include <thread>

namespace {

std::mutex sClockLock;
std::function<double()> sClock = ZBTimer::monotonicSeconds;

double now()
{
    const std::lock_guard<std::mutex> guard(sClockLock);
    return sClock();
}

constexpr int kKeepAliveMilliseconds = 2000;

} // namespace

ZBSearchEngine::ZBSearchEngine() = default;

ZBSearchEngine::~ZBSearchEngine()
{
    killQueryWait();
}

void ZBSearchEngine::setClockForTesting(std::function<double()> clock)
{
    const std::lock_guard<std::mutex> guard(sClockLock);
    sClock = clock ? std::move(clock) : std::function<double()>(ZBTimer::monotonicSeconds);
}

// --- Clients and callbacks ------------------------------------------------------------------------

void ZBSearchEngine::addClient(const ZBSearchEngineClientRef& client)
{
    if (!client)
        return;
    Entry entry{client, ThreadContext::current()};
    {
        const std::lock_guard<std::mutex> guard(_clientsLock);
        if (_killed.load())
            return;
        for (const Entry& existing : _clients) {
            if (existing.client == client)
                return;
        }
        _clients.push_back(entry);
    }
    // A finish is told even without results: a search that found nothing before this client came
    // would otherwise leave it waiting for ever.
    if (hasResults())
        callSelector(Callback::Progress, {entry});
    if (searchFinished())
        callSelector(Callback::Finished, {entry});
}

void ZBSearchEngine::removeClient(const ZBSearchEngineClient* client)
{
    bool empty = false;
    {
        const std::lock_guard<std::mutex> guard(_clientsLock);
        for (auto it = _clients.begin(); it != _clients.end(); ++it) {
            if (it->client.get() == client) {
                _clients.erase(it);
                break;
            }
        }
        empty = _clients.empty();
    }
    if (empty)
        dealWithNoClients();
}

bool ZBSearchEngine::hasClients() const
{
    const std::lock_guard<std::mutex> guard(_clientsLock);
    return !_clients.empty();
}

void ZBSearchEngine::callDelegates(Callback callback)
{
    std::vector<Entry> entries;
    {
        const std::lock_guard<std::mutex> guard(_clientsLock);
        entries = _clients;
    }
    callSelector(callback, entries);
}

void ZBSearchEngine::callDelegatesSearchProgress()
{
    prepareResults();
    callDelegates(Callback::Progress);
}

void ZBSearchEngine::callDelegatesSearchFinished()
{
    callDelegates(Callback::Finished);
}

void ZBSearchEngine::callDelegatesSearchUpdated()
{
    callDelegates(Callback::Updated);
}

void ZBSearchEngine::callDelegatesScannedALotOfDocs()
{
    callDelegates(Callback::ScannedALotOfDocs);
}

void ZBSearchEngine::callSelector(Callback callback, const std::vector<Entry>& entries)
{
    const ZBSearchEngineRef engine = shared_from_this();
    for (const Entry& entry : entries) {
        entry.thread->post([callback, client = entry.client, engine] {
            if (!engine->wasKilled())
                deliver(callback, *client, engine);
        });
    }
}

void ZBSearchEngine::deliver(Callback callback, ZBSearchEngineClient& client, const ZBSearchEngineRef& engine)
{
    switch (callback) {
    case Callback::Progress: client.searchProgress(engine); break;
    case Callback::Finished: client.searchFinished(engine); break;
    case Callback::Updated: client.searchUpdated(engine); break;
    case Callback::ScannedALotOfDocs: client.scannedALotOfDocs(engine); break;
    }
}

// --- Results ----------------------------------------------------------------------------------------

qsizetype ZBSearchEngine::resultCount() const
{
    const std::lock_guard<std::mutex> guard(_resultsLock);
    return _currentResults.size();
}

ZBDocList ZBSearchEngine::currentResults() const
{
    const std::lock_guard<std::mutex> guard(_resultsLock);
    return _currentResults;
}

ZBDocList ZBSearchEngine::currentResults(quint64* generation) const
{
    const std::lock_guard<std::mutex> guard(_resultsLock);
    *generation = _resultsGeneration;
    return _currentResults;
}

void ZBSearchEngine::setCurrentResults(ZBDocList results)
{
    ZBDocList old;
    {
        const std::lock_guard<std::mutex> guard(_resultsLock);
        old.swap(_currentResults);
        _currentResults = std::move(results);
        ++_resultsGeneration;
    }
}

// --- Progress ---------------------------------------------------------------------------------------

void ZBSearchEngine::startingProgress()
{
    const std::lock_guard<std::mutex> guard(_progressLock);
    _lastDelegateCallTime = now();
    _numCallsToProgress = 0;
}

void ZBSearchEngine::handleProgress()
{
    {
        const std::lock_guard<std::mutex> guard(_progressLock);
        if (now() - _lastDelegateCallTime <= _numCallsToProgress + 1.0)
            return;
        ++_numCallsToProgress;
    }
    callDelegatesSearchProgress();
    const std::lock_guard<std::mutex> guard(_progressLock);
    _lastDelegateCallTime = now();
}

// --- The worker ---------------------------------------------------------------------------------------

bool ZBSearchEngine::startSearchThread()
{
    _keepQueryRunnning.store(true);
    const ZBSearchEngineRef self = shared_from_this();
    if (startDetachedThread(QStringLiteral("Search engine"), [self] { self->searchThread(); }, ThreadCounting::Counted))
        return true;
    _keepQueryRunnning.store(false);
    return false;
}

void ZBSearchEngine::searchThread()
{
    {
        const std::lock_guard<std::mutex> guard(_workerLock);
        _worker = ThreadContext::current();
    }
    _queryRunnning.store(true);
    searchThreadContents();
    {
        QEventLoop loop;
        QTimer keepAlive;
        keepAlive.start(kKeepAliveMilliseconds);
        while (!gIsTerminating.load() && _keepQueryRunnning.load())
            loop.processEvents(QEventLoop::WaitForMoreEvents);
    }
    _keepQueryRunnning.store(false);
    {
        const std::lock_guard<std::mutex> guard(_runningLock);
        _queryRunnning.store(false);
    }
    _runningChanged.notify_all();
    cleanUpQuery();
}

bool ZBSearchEngine::performOnWorker(std::function<void()> fn)
{
    std::shared_ptr<ThreadContext> worker;
    {
        const std::lock_guard<std::mutex> guard(_workerLock);
        worker = _worker;
    }
    return worker && worker->post(std::move(fn));
}

void ZBSearchEngine::wakeWorker()
{
    performOnWorker([] {});
}

void ZBSearchEngine::killQuery()
{
    _keepQueryRunnning.store(false);
    if (_queryRunnning.load())
        wakeWorker();
    std::vector<Entry> dropped;
    {
        const std::lock_guard<std::mutex> guard(_clientsLock);
        dropped.swap(_clients);
        _killed.store(true);
    }
}

void ZBSearchEngine::killQueryWait()
{
    killQuery();
    std::unique_lock<std::mutex> lock(_runningLock);
    _runningChanged.wait_for(lock, std::chrono::milliseconds(100), [this] { return !_queryRunnning.load(); });
}
