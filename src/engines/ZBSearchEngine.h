#pragma once

// The base of the search engines: a worker thread of its own with an event loop, the clients with
// the thread each wants its callbacks on, the current results and a validity flag. A subclass does
// its work in searchThreadContents (on the worker, before the loop) and in what reaches the worker
// afterwards (its sub-engines' callbacks, its query's signals). An engine starts working as soon as
// it is made (the subclass's maker calls startSearchThread).
//
// Threads: clients register, leave and read results from any thread; callbacks are queued to each
// client's own thread and never waited for, so no lock is held while a client runs. Reading the
// results gives the reader a list of its own that stays valid when the engine replaces them. The
// worker is counted in gThreadCount and ends within one keep-alive slice (2 s) of gIsTerminating
// or at once after killQuery.

#include "documents/ZBDoc.h"

#include <QList>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class ThreadContext;
class ZBSearchEngine;
using ZBSearchEngineRef = std::shared_ptr<ZBSearchEngine>;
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
    void setCurrentResults(ZBDocList results);

    virtual bool maxxedOut() const { return false; }
    virtual qint64 numDocsSearched() const { return -1; }
    // The base: the worker is running.
    virtual bool searchFinished() const { return _queryRunnning.load(); }

    // Invalid engines are never handed out again and go at the next cull.
    virtual void refreshSearch() { _isValid.store(false); }
    bool isValid() const { return _isValid.load(); }
    void setValid(bool valid) { _isValid.store(valid); }

    // Stops the worker after its current slice and drops the clients (no callback goes out after
    // it); the validity stays. killQueryWait also waits up to about 0.1 s for the worker's loop.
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

    // Runs fn on the worker's loop; false when the worker has ended.
    bool performOnWorker(std::function<void()> fn);

protected:
    ZBSearchEngine();
    // Starts the counted worker thread; false when it could not start (shutting down).
    bool startSearchThread();
    void stopRunning() { _keepQueryRunnning.store(false); }
    void wakeWorker();

    virtual void prepareResults() { setCurrentResults({}); }
    virtual void searchThreadContents() = 0;
    virtual void cleanUpQuery() {}
    virtual void dealWithNoClients() {}

private:
    struct Entry {
        ZBSearchEngineClientRef client;
        std::shared_ptr<ThreadContext> thread;
    };
    void searchThread();
    void callDelegates(Callback callback);
    void callSelector(Callback callback, const std::vector<Entry>& entries);
    static void deliver(Callback callback, ZBSearchEngineClient& client, const ZBSearchEngineRef& engine);

    mutable std::mutex _clientsLock;
    std::vector<Entry> _clients;
    std::atomic<bool> _killed{false};

    std::atomic<bool> _keepQueryRunnning{false};
    std::atomic<bool> _queryRunnning{false};
    std::atomic<bool> _isValid{true};
    std::mutex _runningLock;
    std::condition_variable _runningChanged;

    mutable std::mutex _resultsLock;
    ZBDocList _currentResults;
    quint64 _resultsGeneration = 0;

    std::mutex _progressLock;
    double _lastDelegateCallTime = 0;
    int _numCallsToProgress = 0;

    std::mutex _workerLock;
    std::shared_ptr<ThreadContext> _worker;
};
