#pragma once

// A thread to call back on later: the thread that was current when a client registered or asked
// (an engine's clients, a request queue's submitters). Each thread that asks gets one context
// object of its own, living in it; calls posted to it run on that thread's event loop. When the
// thread ends its context dies and posting fails, so a client whose thread has gone is skipped.

#include <functional>
#include <memory>
#include <mutex>

class QObject;

class ThreadContext {
public:
    // The calling thread's context, made on first use.
    static std::shared_ptr<ThreadContext> current();

    // Queues fn on the thread without waiting; false when the thread has ended.
    bool post(std::function<void()> fn);
    bool isAlive();

    // Called by the thread's own end (the thread-local holder); never by others.
    void threadEnded();

    explicit ThreadContext(QObject* object) : _object(object) {}

private:
    std::mutex _lock;
    QObject* _object;   // null once the thread has ended
};
