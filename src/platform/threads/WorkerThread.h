#pragma once

// A thread with a run loop: a QThread running its event loop, and a context object living in it
// that queued calls, timers and child objects attach to.
//
// Owned by whoever starts it (usually on the main thread); start(), stop() and the destructor are
// called from that owner's thread. post() and context() may be used from any thread while the
// worker runs. A counted worker is in gThreadCount from start() until its loop has ended.

#include "platform/threads/ThreadCounting.h"

#include <QString>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

class QObject;
class QThread;

class WorkerThread {
public:
    explicit WorkerThread(const QString& name, ThreadCounting counting = ThreadCounting::NotCounted);
    // Stops the loop and waits for the thread to end.
    ~WorkerThread();
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

    // Starts the thread and its loop; does nothing when started and not yet stopped.
    void start();
    // Ends the loop once the calls queued before have run, waits for the thread to end, and
    // destroys the context with what is left of its children. Called on the worker itself it only
    // asks the loop to end (a thread cannot wait for itself); the owner's stop() finishes the job.
    void stop();
    // For a loop already told to end (by a call on the worker itself): waits at most timeout for
    // the thread to end, then finishes as stop() does. False, with nothing done, when it still runs.
    bool waitUntilEnded(std::chrono::milliseconds timeout);
    bool isRunning() const;

    // The object living in the worker; null before start() and after stop().
    QObject* context() const;
    QThread* thread() const;

    // Queues fn on the worker's loop and returns at once; false when the worker is not running.
    bool post(std::function<void()> fn) const;

private:
    class Thread;
    std::unique_ptr<Thread> thread_;
    // Lives in the worker; deleted by stop() once the thread has ended. Read by posting threads.
    std::atomic<QObject*> context_{nullptr};
    ThreadCounting counting_;
};
