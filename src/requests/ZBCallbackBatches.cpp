#include "requests/ZBCallbackBatches.h"

#include "platform/threads/ThreadContext.h"

#include <algorithm>
#include <chrono>
#include <utility>

namespace {

// A run goes back to its thread's event loop after this long, so a stream of replies does not hold
// up what else the thread has to do; what is left is queued again.
constexpr std::chrono::milliseconds kLongestRun{10};

} // namespace

struct ZBCallbackBatches::Batch {
    explicit Batch(std::shared_ptr<ThreadContext> thread)
        : thread(std::move(thread))
    {
    }
    const std::shared_ptr<ThreadContext> thread;
    std::mutex lock;   // guards the two below
    std::deque<std::function<void()>> calls;
    // A run is queued on the thread and has not started: what comes meanwhile needs no other.
    bool queued = false;

    // Goes with a queued run. A thread that ends with the run still queued destroys it unrun, and
    // then the calls waiting for it go too, rather than wait for a later post to find the thread
    // gone.
    struct RunTicket {
        explicit RunTicket(std::shared_ptr<Batch> batch)
            : batch(std::move(batch))
        {
        }
        ~RunTicket()
        {
            if (!ran)
                batch->dropCalls();
        }
        RunTicket(const RunTicket&) = delete;
        RunTicket& operator=(const RunTicket&) = delete;
        const std::shared_ptr<Batch> batch;
        bool ran = false;
    };

    // Queues a run; false when the thread has ended.
    static bool queueRun(const std::shared_ptr<Batch>& batch)
    {
        const auto ticket = std::make_shared<RunTicket>(batch);
        return batch->thread->post([ticket] {
            ticket->ran = true;
            run(ticket->batch);
        });
    }

    // Takes the calls out, for a thread that will never run them; they go outside the lock (a
    // client may go with them).
    void dropCalls()
    {
        std::deque<std::function<void()>> dropped;
        const std::lock_guard<std::mutex> guard(lock);
        dropped.swap(calls);
        queued = false;
    }

    static void run(const std::shared_ptr<Batch>& batch)
    {
        const auto until = std::chrono::steady_clock::now() + kLongestRun;
        for (;;) {
            std::function<void()> call;
            {
                const std::lock_guard<std::mutex> guard(batch->lock);
                // Once started, a run may not come back soon (a call may run an event loop of its
                // own): what comes from now on queues a run of its own, which takes the calls in
                // order from the same list, whichever run gets there first.
                batch->queued = false;
                if (batch->calls.empty())
                    return;
                if (std::chrono::steady_clock::now() >= until) {
                    batch->queued = true;
                    break;
                }
                call = std::move(batch->calls.front());
                batch->calls.pop_front();
            }
            call();
        }
        queueRun(batch);
    }
};

std::shared_ptr<ZBCallbackBatches::Batch> ZBCallbackBatches::batchFor(const std::shared_ptr<ThreadContext>& thread)
{
    const std::lock_guard<std::mutex> guard(_lock);
    const auto found = std::find_if(_batches.begin(), _batches.end(),
                                    [&](const std::shared_ptr<Batch>& batch) { return batch->thread == thread; });
    if (found != _batches.end())
        return *found;
    return _batches.emplace_back(std::make_shared<Batch>(thread));
}

void ZBCallbackBatches::forget(const std::shared_ptr<Batch>& batch)
{
    const std::lock_guard<std::mutex> guard(_lock);
    std::erase(_batches, batch);
}

void ZBCallbackBatches::post(const std::shared_ptr<ThreadContext>& thread, std::function<void()> call)
{
    const std::shared_ptr<Batch> batch = batchFor(thread);
    bool queued = false;
    {
        const std::lock_guard<std::mutex> guard(batch->lock);
        batch->calls.push_back(std::move(call));
        queued = std::exchange(batch->queued, true);
    }
    // A run queued on a thread that ends before it runs is dropped unrun, so a queued run is only
    // counted on while its thread lives.
    if (queued ? thread->isAlive() : Batch::queueRun(batch))
        return;
    // The thread has ended: what waits for it goes.
    batch->dropCalls();
    forget(batch);
}
