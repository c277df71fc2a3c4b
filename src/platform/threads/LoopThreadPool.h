#pragma once

// Long-lived threads with event loops, lent to work that lives on a loop for a while (a search
// engine from its start until its run ends) instead of each such job starting a thread of its own.
// Starting a thread costs its creation, a new event dispatcher and a heap arena that is cold;
// a thread given back is lent again, the one given back last first, while its caches are warm.
//
// A lease keeps its thread for its holders alone until the last share of it goes; work for the
// thread is posted through its Thread, which a holder may keep to post its last calls after giving
// the lease back. A thread nobody holds waits in the pool; beyond maxIdle of them, one ends.
// Once setTerminating() is called, an idle thread ends at once and a lent one as its last lease
// goes, and no thread is lent any more. An idle thread's loop has no timer: nothing wakes it but
// what is posted to it.
//
// Threads: lend, post and the leases' ends may come from any thread. The pool's threads are
// detached threads, counted in gThreadCount when the pool says so, and are never joined.

#include "platform/threads/ThreadCounting.h"

#include <QString>

#include <functional>
#include <memory>
#include <vector>

class ThreadContext;

class LoopThreadPool {
public:
    class Thread;
    using ThreadRef = std::shared_ptr<Thread>;
    class Lease;
    using LeaseRef = std::shared_ptr<Lease>;

    LoopThreadPool(QString threadName, ThreadCounting counting, int maxIdle);
    // A pool is a process-wide object: its threads hold it and it is never destroyed.
    ~LoopThreadPool() = delete;
    LoopThreadPool(const LoopThreadPool&) = delete;
    LoopThreadPool& operator=(const LoopThreadPool&) = delete;

    // A thread for the caller alone: an idle one, else a new one. Null when terminating or when no
    // thread could be started.
    LeaseRef lend();
    // The lease the calling thread is lent under, shared, when it is one of this pool's threads and
    // someone holds it; null otherwise.
    LeaseRef leaseOfCurrentThread();

    int idleCount() const;
    int threadCount() const;

private:
    friend class Lease;
    friend class Thread;
    void giveBack(const ThreadRef& thread);
    void run(const ThreadRef& thread);
    // Whether the thread, looking after its loop's last call, is to end: idle and beyond the
    // limit, or idle while terminating.
    bool endsNow(const ThreadRef& thread);

    struct State;
    const std::unique_ptr<State> _state;
};

class LoopThreadPool::Thread {
public:
    explicit Thread(LoopThreadPool& pool) : _pool(pool) {}
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // Queues fn on the thread's loop, after what was posted before; false once the thread has
    // ended. Calls posted before the thread runs wait for it.
    bool post(std::function<void()> fn);
    bool isCurrentThread() const;

private:
    friend class LoopThreadPool;
    LoopThreadPool& _pool;
    // Guarded by the pool's lock.
    std::shared_ptr<ThreadContext> _context;   // set once the thread runs
    std::vector<std::function<void()>> _pending;
    std::weak_ptr<Lease> _lease;
    bool _ended = false;
};

class LoopThreadPool::Lease {
public:
    Lease(LoopThreadPool& pool, ThreadRef thread);
    ~Lease();
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;

    const ThreadRef& thread() const { return _thread; }
    bool post(std::function<void()> fn) { return _thread->post(std::move(fn)); }

private:
    LoopThreadPool& _pool;
    const ThreadRef _thread;
};
