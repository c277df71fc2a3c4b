#pragma once

// Calls to clients on the threads they asked to be called on, queued in batches: a thread's calls
// wait in one list, in the order they came, and one queued run takes them from it. A reply handed
// over before the client's thread has started the run queued for it joins that run, with no second
// wake-up of the thread (each wake-up costs the thread handing over a system call, and on a
// virtual machine a signal to another processor); one that comes while the thread runs a batch is
// taken by that same run. A thread that has ended drops what reaches it.
//
// Threads: post from any thread; the calls run on their own thread with no lock held, in order
// even when one of them runs an event loop of its own (the runs share the one list).

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class ThreadContext;

class ZBCallbackBatches {
public:
    void post(const std::shared_ptr<ThreadContext>& thread, std::function<void()> call);

private:
    struct Batch;
    std::shared_ptr<Batch> batchFor(const std::shared_ptr<ThreadContext>& thread);
    void forget(const std::shared_ptr<Batch>& batch);

    std::mutex _lock;
    // One per thread called back so far: a few at most (the windows' thread, a worker or two).
    std::vector<std::shared_ptr<Batch>> _batches;
};
