#include "engines/ZBSearchEngine.h"

#include "foundation/ZBTimer.h"
#include "platform/threads/ProcessState.h"
#include "platform/threads/StoppableWait.h"
#include "platform/threads/ThreadContext.h"

#include <chrono>
#include <utility>

namespace {

std::mutex sClockLock;
std::function<double()> sClock = ZBTimer::monotonicSeconds;

double now()
{
    const std::lock_guard<std::mutex> guard(sClockLock);
    return sClock();
}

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

quint64 ZBSearchEngine::setCurrentResults(ZBDocList results)
{
    ZBDocList old;
    const std::lock_guard<std::mutex> guard(_resultsLock);
    old.swap(_currentResults);
    _currentResults = std::move(results);
    return ++_resultsGeneration;
}

quint64 ZBSearchEngine::setCurrentResultsIfStill(ZBDocList results, quint64 generation)
{
    ZBDocList old;
    const std::lock_guard<std::mutex> guard(_resultsLock);
    if (_resultsGeneration != generation)
        return 0;
    old.swap(_currentResults);
    _currentResults = std::move(results);
    return ++_resultsGeneration;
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

LoopThreadPool& ZBSearchEngine::workers()
{
    // Idle workers enough for a search's engine, its halves and the next search's, kept warm.
    static LoopThreadPool* pool = new LoopThreadPool(QStringLiteral("Search engine"), ThreadCounting::Counted, 4);
    return *pool;
}

bool ZBSearchEngine::startSearchThread(Placement placement)
{
    _keepQueryRunnning.store(true);
    LoopThreadPool::LeaseRef lease;
    if (placement == Placement::CallersWorker)
        lease = workers().leaseOfCurrentThread();
    if (!lease)
        lease = workers().lend();
    if (lease) {
        // The run holds the only share this engine takes: a copy kept here while the run begins
        // would keep the worker from going back when the run stops at once.
        LoopThreadPool::ThreadRef thread = lease->thread();
        {
            const std::lock_guard<std::mutex> guard(_workerLock);
            _worker = std::move(lease);
            _workerThread = thread;
        }
        const ZBSearchEngineRef self = shared_from_this();
        if (thread->post([self] { self->beginRun(); }))
            return true;
        const std::lock_guard<std::mutex> guard(_workerLock);
        _worker.reset();
        _workerThread.reset();
    }
    _keepQueryRunnning.store(false);
    return false;
}

void ZBSearchEngine::beginRun()
{
    // The run keeps the engine alive until it ends, as a thread of its own would.
    _runSelf = shared_from_this();
    _queryRunnning.store(true);
    _runBegun.store(true);
    // The shut-down ends the run at once, whatever it waits for; the run's end removes the observer
    // before the run lets the engine go. Ended from a call of its own: the caller may be inside a
    // signal of what the run's clean-up deletes.
    _terminatingObserver = terminatingObservers().add([this] { requestEndOfRun(); });
    searchThreadContents();
    if (gIsTerminating.load() || !_keepQueryRunnning.load())
        endRun();
}

void ZBSearchEngine::endRun()
{
    if (_runEnded.exchange(true))
        return;
    terminatingObservers().remove(std::exchange(_terminatingObserver, 0));
    _keepQueryRunnning.store(false);
    {
        const std::lock_guard<std::mutex> guard(_runningLock);
        _queryRunnning.store(false);
    }
    _runningChanged.notify_all();
    cleanUpQuery();
    LoopThreadPool::LeaseRef lease;
    LoopThreadPool::ThreadRef thread;
    {
        const std::lock_guard<std::mutex> guard(_workerLock);
        lease.swap(_worker);
        thread.swap(_workerThread);
    }
    // The last share of the lease hands the worker back; the engine may go with its run.
    lease.reset();
    const ZBSearchEngineRef self = std::move(_runSelf);
}

LoopThreadPool::ThreadRef ZBSearchEngine::worker()
{
    const std::lock_guard<std::mutex> guard(_workerLock);
    return _workerThread;
}

void ZBSearchEngine::requestEndOfRun()
{
    // Posted even from the worker itself: the caller may be inside a signal of what the run's
    // clean-up deletes. Nothing before beginRun, which runs first on the same loop.
    if (const LoopThreadPool::ThreadRef thread = worker()) {
        thread->post([weak = weak_from_this()] {
            if (const ZBSearchEngineRef self = weak.lock(); self && self->_runBegun.load())
                self->endRun();
        });
    }
}

void ZBSearchEngine::stopRunning()
{
    _keepQueryRunnning.store(false);
    requestEndOfRun();
    LoopThreadPool::LeaseRef lease;
    {
        const std::lock_guard<std::mutex> guard(_workerLock);
        lease.swap(_worker);
    }
}

bool ZBSearchEngine::performOnWorker(std::function<void()> fn)
{
    const LoopThreadPool::ThreadRef thread = worker();
    if (!thread || _runEnded.load())
        return false;
    return thread->post([weak = weak_from_this(), fn = std::move(fn)] {
        if (const ZBSearchEngineRef self = weak.lock(); self && !self->_runEnded.load())
            fn();
    });
}

void ZBSearchEngine::killQuery()
{
    _keepQueryRunnning.store(false);
    requestEndOfRun();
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

void ZBSearchEngine::setFailed(const QString& why)
{
    {
        const std::lock_guard<std::mutex> guard(_failureLock);
        if (_failed.load())
            return;
        _failure = why;
    }
    _failed.store(true);
}

QString ZBSearchEngine::failure() const
{
    const std::lock_guard<std::mutex> guard(_failureLock);
    return _failure;
}
