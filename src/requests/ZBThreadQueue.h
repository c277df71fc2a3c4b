#pragma once

// The request queue bound to the in-process query server: each launched request is handed to the
// server's thread and answered there. One request is in flight at a time, so the queue's priorities
// alone decide which query the server answers next.
//
// A submission launches on the submitting thread when nothing is in flight: once the event that
// thread is handling has ended, when its event loop runs, so that a burst of submissions (every
// section of a window answering one change of the search) is ranked whole before the first of them
// reaches the server; at once otherwise. The server
// stores its answer in the request and calls performRequestCompleted() on it, which ends the
// request on the server's thread: the clients' callbacks are queued to their threads and the next
// request is handed over from there, so a request waiting in the queue reaches the server without
// another thread's wake-up between: the server thread answers it as soon as the current answer
// returns, going back to its event loop between answers only every few milliseconds. A server
// thread that no longer runs fails the request.

#include "requests/ZBRequestQueue.h"

#include <QPointer>

#include <atomic>
#include <memory>

class QObject;

// What answers the in-process transport's requests, on its own thread.
class ZBRequestHandler {
public:
    virtual ~ZBRequestHandler() = default;
    // Reads the request's fullURL(), stores the answer as its data (never leaving it unanswered)
    // and hands it back with performRequestCompleted(), holding no lock of its own meanwhile.
    virtual void handleRequest(const ZBQueueRequestRef& request) = 0;
};

class ZBThreadQueue final : public ZBRequestQueue,
                            public ZBRequestCompletion,
                            public std::enable_shared_from_this<ZBThreadQueue> {
public:
    // A started queue whose requests workerObject answers on the thread that workerThread (any
    // object) lives in. workerObject must outlive the queue. Sets the client path to "/vq/" and
    // records the queue as the process's in-process queue.
    static std::shared_ptr<ZBThreadQueue> initWithWorkerObject(ZBRequestHandler* workerObject, QObject* workerThread);
    // The in-process queue, or null before the server has made it.
    static std::shared_ptr<ZBThreadQueue> inProcessQueue();

    ~ZBThreadQueue() override;

    void requestCompleted(const ZBQueueRequestRef& request) override;

protected:
    void launchRequest(const ZBQueueRequestRef& request) override;
    int maxRequestsOut() const override { return 1; }
    bool launchesOnAnyThread() const override { return true; }
    void launchPassAfterSubmission() override;

private:
    ZBThreadQueue(ZBRequestHandler* workerObject, QObject* workerThread);

    ZBRequestHandler* const workerObject;
    const QPointer<QObject> workerThread;
    // Numbers the launches of the whole process, retries included; never reused.
    static std::atomic<ZBConnectionId> connectionCount;
};
