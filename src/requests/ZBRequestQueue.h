#pragma once

// A queue of requests to one query server: one shared record per relative URL, so any number of
// clients asking for the same URL cost one request and hear one reply. Whenever a transport slot is
// free it launches the most urgent pending request; under load it drops optional requests that have
// waited too long; a reply that is the server's busy mark sends the request back to wait.
//
// The queue never talks to a server: a transport (a subclass) launches requests and reports their
// end. Queues are made by a transport's maker, which starts the queue's worker thread; launch
// passes, launches and ends run there, unless the transport launches on any thread (below).
//
// Threads: clients submit, withdraw and ask from any thread. Clients are called back with no lock
// of the queue held: on the thread they submitted from when they asked for it (queued, never waited
// for), else on the thread that reported the request's end, or on the worker for a transport whose
// ends come on other threads. The pending and in-flight tables have a lock each; when both are held
// the in-flight one is taken first.

#include "requests/ZBCallbackBatches.h"
#include "requests/ZBPendingRequests.h"
#include "requests/ZBQueueRequest.h"
#include "requests/ZBServerNews.h"

#include <QHash>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>

class QObject;
class ThreadContext;
class WorkerThread;

class ZBRequestQueue {
public:
    // Requests in flight at once, unless a transport says otherwise.
    static constexpr int kMaxRequestsOut = 4;
    // Beyond this many pending records, stale optional ones are dropped.
    static constexpr int kMaxPendingBeforeDropping = 30;
    // A request answered with the busy mark is launched again no sooner than this.
    static constexpr double kBusyRetryDelay = 0.2;
    static constexpr double kBusyPriorityRaise = 5.0;
    // After this many busy replies in a row (about 50 s of retries) the request fails: a server
    // that stays busy must not keep a request, and the clients waiting for it, going for ever.
    static constexpr int kMaxBusyRetries = 250;
    // The server's one-byte answer for "ask again soon".
    static constexpr char kBusyMark = 'w';

    virtual ~ZBRequestQueue();
    ZBRequestQueue(const ZBRequestQueue&) = delete;
    ZBRequestQueue& operator=(const ZBRequestQueue&) = delete;

    // --- Clients -----------------------------------------------------------------------------------

    // Queues a request for url or joins the one pending or in flight for it. A higher priority is
    // more urgent; each second of waiting costs one unit. callOnThisThread: the client is called
    // back on the calling thread (which must run an event loop). object is kept in the client's entry.
    // A discardable request may be dropped unanswered when too many requests wait. An empty url is
    // refused.
    void submitRequest(const QString& url, const ZBRequestQueueClientRef& client, double priority,
                       bool callOnThisThread, const QVariant& object, bool discardable);
    // Withdraws the client from the pending request for url, or from every pending request when url
    // is null. Requests in flight are left alone: their clients still hear of them.
    void stopLoading(const QString& url, const ZBRequestQueueClient* client);
    // Whether a request in flight has the client among its clients (a pending one does not count).
    bool isActuallyLoadingSomethingNowFor(const ZBRequestQueueClient* client) const;
    // Stops the worker thread: nothing is launched or reported after it, and nobody is told about
    // the requests left. Waits for launch passes under way on other threads; callable from any
    // thread, clients' callbacks included (a pass that called back into it, on its own thread,
    // launches nothing more).
    void shutdown();
    // Word from this queue's server that its clients may ask again now; only a server in this
    // process gives any.
    ZBServerNews& serverNews() { return _serverNews; }

    // One launch pass on the worker thread, queued: what the worker's 1 s timer does.
    void keepAlive();

    // --- Transports --------------------------------------------------------------------------------

    // The request launched as conn has ended; its data() holds the reply.
    void didFinishLoading(ZBConnectionId conn);
    // The request launched as conn has failed; every client hears requestFailed.
    void didFailWithError(const QString& error, ZBConnectionId conn);
    void didReceiveData(const QByteArray& bytes, ZBConnectionId conn);
    void resetData(ZBConnectionId conn);
    // The request in flight launched as conn, or null (logged).
    ZBQueueRequestRef requestFromConnection(ZBConnectionId conn) const;

    // The text every transport puts between its address and each relative URL; shared by all queues
    // of the process and empty until a transport sets it.
    static QString clientSupportPath();
    static void setClientSupportPath(const QString& path);

    // Seconds on a monotonic clock; tests put their own clock in. Any thread.
    void setClockForTesting(std::function<double()> clock);

protected:
    ZBRequestQueue();
    // Starts the worker thread; the maker of a transport calls it once the transport is built.
    void init();
    // Stops the worker thread; a transport's destructor calls it before its own fields go.
    void stopWorker();

    // Starts the request and gives it a connection id (setConn or the like). Runs with no lock of the
    // queue held: on the worker, or on any thread when launchesOnAnyThread().
    virtual void launchRequest(const ZBQueueRequestRef& request);
    virtual int maxRequestsOut() const { return kMaxRequestsOut; }
    // A transport whose launch only hands the request on, and whose ends may be reported on any
    // thread: a submission then launches on the submitting thread (launchPassAfterSubmission), and
    // an end reported elsewhere than the worker starts the next launch where it was reported.
    // Clients that named no thread are still called on the worker. Each hop through the worker
    // would cost a wake-up of its thread on every request's way.
    virtual bool launchesOnAnyThread() const { return false; }
    // The launch pass that follows a submission, for a transport that launches on any thread; by
    // default it runs at once on the submitting thread.
    virtual void launchPassAfterSubmission() { manageLoad(); }
    // What precedes each relative URL; empty while no server is reachable, and nothing is launched.
    virtual QString baseURL() const;
    static void setConn(const ZBQueueRequestRef& request, ZBConnectionId conn) { request->setConn(conn); }
    // The same, with the full URL the launch asked for (named in the log when the request fails).
    static void setConn(const ZBQueueRequestRef& request, ZBConnectionId conn, QString fullURL)
    {
        request->setLaunched(conn, std::move(fullURL), {});
    }

    double now() const;
    // The object living on the worker thread, for a transport's objects that must live there (they
    // are destroyed on the worker when it ends); null before init() and after the worker stopped.
    QObject* workerContext() const;
    // Runs fn on the worker thread, queued; false once the worker has stopped.
    bool performOnWorker(std::function<void()> fn) const;

    // One launch pass: launches the most urgent pending request when a slot is free.
    void manageLoad();

private:
    using Table = QHash<QString, ZBQueueRequestRef>;

    ZBQueueRequestRef findAndRemoveTopPriorityRequest();
    ZBQueueRequestRef takeInFlight(ZBConnectionId conn);
    enum class Outcome { Succeeded, Failed };
    void tellClients(const ZBQueueRequestRef& request, Outcome outcome) const;

    mutable std::mutex _currentConnectionsLock;   // taken before _requestListLock when both are held
    Table _currentConnections;
    mutable std::mutex _requestListLock;
    ZBPendingRequests _requestList;

    mutable ZBCallbackBatches _callbacks;
    ZBServerNews _serverNews;

    std::atomic<bool> _keepThreadRunning{false};
    // Held shared by each launch pass from its check of _keepThreadRunning to its launch, and
    // taken whole by shutdown, so no pass launches after shutdown returns.
    std::shared_mutex _launchPassLock;
    std::unique_ptr<WorkerThread> _workerThread;
    std::shared_ptr<ThreadContext> _worker;   // the worker's own context; set by init(), then read only

    mutable std::mutex _clockLock;
    std::function<double()> _clock;
};
