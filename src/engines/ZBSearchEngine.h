#pragma once

// The base of the search engines: a run on a worker thread with an event loop, the clients with
// the thread each wants its callbacks on, the current results and a validity flag. A subclass does
// its work in searchThreadContents (on the worker, when the run begins) and in what reaches the
// worker afterwards (its sub-engines' callbacks, its query's signals). An engine starts working as
// soon as it is made (the subclass's maker calls startSearchThread).
//
// Workers are lent by a pool of long-lived threads rather than started per engine: a run holds its
// worker for itself from its start until it ends (stopRunning, killQuery or gIsTerminating), and
// may share it with an engine it asks for that waits on nothing (an index half reporting to the
// engine that asked, with no thread hand-over between them).
//
// Threads: clients register, leave and read results from any thread; callbacks are queued to each
// client's own thread and never waited for, so no lock is held while a client runs. Reading the
// results gives the reader a list of its own that stays valid when the engine replaces them. The
// workers are counted in gThreadCount; a run ends once its current call returns after
// setTerminating() or killQuery, and its worker then ends or goes back to the pool.

#include "documents/ZBDoc.h"
#include "platform/threads/LoopThreadPool.h"
#include "platform/threads/ObserverList.h"

#include <QList>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class ThreadContext;
class ZBSearchEngine;
using ZBSearchEngineRef = std::shared_ptr<ZBSearchEngine>;
// An engine cache's key: the search as each engine class tells searches apart (its state's URL
// form, with the client type for the per-request engine; the query and its scope for the index's).
using ZBSearchEngineKey = QString;
using ZBDocList = QList<ZBDocRef>;

// What a client may implement; each call receives the engine, on the client's registration thread.
class ZBSearchEngineClient {
public:
    virtual ~ZBSearchEngineClient() = default;
    virtual void searchProgress(const ZBSearchEngineRef&) {}
    virtual void searchFinished(const ZBSearchEngineRef&) {}
    virtual void searchUpdated(const ZBSearchEngineRef&) {}
    virtual void scannedALotOfDocs(const ZBSearchEngineRef&) {}
};
using ZBSearchEngineClientRef = std::shared_ptr<ZBSearchEngineClient>;

class ZBSearchEngine : public std::enable_shared_from_this<ZBSearchEngine> {
public:
    enum class Callback { Progress, Finished, Updated, ScannedALotOfDocs };

    virtual ~ZBSearchEngine();
    ZBSearchEngine(const ZBSearchEngine&) = delete;
    ZBSearchEngine& operator=(const ZBSearchEngine&) = delete;

    // Clients (compared by identity). A new client of an engine with results hears searchProgress
    // at once, and of a finished engine searchFinished; nobody else hears anything then.
    void addClient(const ZBSearchEngineClientRef& client);
    void removeClient(const ZBSearchEngineClient* client);
    bool hasClients() const;

    void callDelegatesSearchProgress();
    void callDelegatesSearchFinished();
    void callDelegatesSearchUpdated();
    void callDelegatesScannedALotOfDocs();

    // Results.
    qsizetype resultCount() const;
    bool hasResults() const { return resultCount() != 0; }
    ZBDocList currentResults() const;
    // The same, with the number of times the results have been set so far (taken together), so
    // a reader can tell a list it has already seen.
    ZBDocList currentResults(quint64* generation) const;
    // Answers the number of times the results have been set, these included.
    quint64 setCurrentResults(ZBDocList results);
    // The same, only while the results are still those of generation (as currentResults answered
    // it): a list made from older results never replaces newer ones. 0 when it did not.
    quint64 setCurrentResultsIfStill(ZBDocList results, quint64 generation);

    virtual bool maxxedOut() const { return false; }
    virtual qint64 numDocsSearched() const { return -1; }
    // The base: the run has begun and not ended.
    virtual bool searchFinished() const { return _queryRunnning.load(); }

    // Invalid engines are never handed out again and go at the next cull.
    virtual void refreshSearch() { _isValid.store(false); }
    bool isValid() const { return _isValid.load(); }
    void setValid(bool valid) { _isValid.store(valid); }

    // A search that cannot run (a text the index refuses) is finished for good with why, and
    // stays valid: the cache hands the same engine out again, so a client asking over and over
    // meets one failure rather than a new engine and a new failing query each time. A refresh, or
    // another state, makes a new engine. The first reason stays.
    void setFailed(const QString& why);
    bool hasFailed() const { return _failed.load(); }
    QString failure() const;   // empty unless failed

    // Ends the run after the worker's current call and drops the clients (no callback goes out
    // after it); the validity stays. killQueryWait also waits up to about 0.1 s for the run's end.
    virtual void killQuery();
    void killQueryWait();
    bool queryRunning() const { return _queryRunnning.load(); }
    bool wasKilled() const { return _killed.load(); }
    bool keepQueryRunning() const { return _keepQueryRunnning.load(); }

    // Throttled progress: after startingProgress the reports go out at least 1 s, then 2 s, then
    // 3 s ... apart. The clock (seconds, monotonic) is injectable for tests.
    void startingProgress();
    void handleProgress();
    static void setClockForTesting(std::function<double()> clock);

    // Runs fn on the worker's loop while the run lasts; false when it has ended.
    bool performOnWorker(std::function<void()> fn);

    // Where a run goes: a worker of its own, or the worker the caller's own run holds (when the
    // caller is on one; a worker of its own otherwise). Only a run that never blocks its worker for
    // long may share one.
    enum class Placement { OwnWorker, CallersWorker };
    static LoopThreadPool& workers();

protected:
    ZBSearchEngine();
    // Begins the run on a counted worker; false when none could be had (shutting down).
    bool startSearchThread(Placement placement = Placement::OwnWorker);
    // Ends the run once the worker's current call has returned, and gives the worker back at
    // once: whoever sees this engine's work done may find it free.
    void stopRunning();

    virtual void prepareResults() { setCurrentResults({}); }
    virtual void searchThreadContents() = 0;
    virtual void cleanUpQuery() {}
    virtual void dealWithNoClients() {}

private:
    struct Entry {
        ZBSearchEngineClientRef client;
        std::shared_ptr<ThreadContext> thread;
    };
    void beginRun();
    void endRun();
    // Has the worker end the run after its current call; nothing before the run has begun.
    void requestEndOfRun();
    LoopThreadPool::ThreadRef worker();
    void callDelegates(Callback callback);
    void callSelector(Callback callback, const std::vector<Entry>& entries);
    static void deliver(Callback callback, ZBSearchEngineClient& client, const ZBSearchEngineRef& engine);

    mutable std::mutex _clientsLock;
    std::vector<Entry> _clients;
    std::atomic<bool> _killed{false};

    std::atomic<bool> _keepQueryRunnning{false};
    std::atomic<bool> _queryRunnning{false};
    std::atomic<bool> _isValid{true};
    std::atomic<bool> _failed{false};
    mutable std::mutex _failureLock;
    QString _failure;   // guarded by _failureLock
    std::mutex _runningLock;
    std::condition_variable _runningChanged;

    mutable std::mutex _resultsLock;
    ZBDocList _currentResults;
    quint64 _resultsGeneration = 0;

    std::mutex _progressLock;
    double _lastDelegateCallTime = 0;
    int _numCallsToProgress = 0;

    // The worker's lease, held from startSearchThread until the run stops; the worker itself,
    // posted to until the run has ended (a call that finds the run over does nothing).
    std::mutex _workerLock;
    LoopThreadPool::LeaseRef _worker;
    LoopThreadPool::ThreadRef _workerThread;
    ZBSearchEngineRef _runSelf;     // worker only
    std::atomic<bool> _runBegun{false};
    std::atomic<bool> _runEnded{false};
    ObserverList<>::Id _terminatingObserver = 0;   // worker only
};
