#include "requests/ZBCallbackBatches.h"

#include "platform/threads/ThreadContext.h"

#include <QAbstractEventDispatcher>
#include <QPointer>

#include <algorithm>
#include <chrono>
#include <exception>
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
    std::mutex lock;   // guards the three below
    std::deque<std::function<void()>> calls;
    // A run is queued on the thread and has not started: what comes meanwhile needs no other.
    bool queued = false;
    // The thread is in one of these calls and has entered no event loop since it began: the run
    // takes what comes meanwhile once the call returns, with no wake-up of the thread. A reply
    // that comes while the client still reads the one before (the usual case when a window asks
    // for many pages) thus costs the thread handing it over no system call.
    bool inCall = false;

    // The calls this thread is in, innermost last (a call's event loop may run another run).
    static thread_local std::vector<const std::shared_ptr<Batch>*> callsUnderWay;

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
        const bool loopsWatched = watchEventLoops();
        const auto until = std::chrono::steady_clock::now() + kLongestRun;
        for (;;) {
            std::function<void()> call;
            {
                const std::lock_guard<std::mutex> guard(batch->lock);
                // Once started, a run may not come back soon (a call may run an event loop of its
                // own): what comes from now on, unless the run is in a call that has not entered
                // one, queues a run of its own, which takes the calls in order from the same list,
                // whichever run gets there first.
                batch->queued = false;
                batch->inCall = false;
                if (batch->calls.empty())
                    return;
                if (std::chrono::steady_clock::now() >= until) {
                    batch->queued = true;
                    break;
                }
                call = std::move(batch->calls.front());
                batch->calls.pop_front();
                batch->inCall = loopsWatched;
            }
            const CallUnderWay underWay(batch);
            call();
        }
        queueRun(batch);
    }

    // Marks the run's call on its thread for as long as it runs.
    struct CallUnderWay {
        explicit CallUnderWay(const std::shared_ptr<Batch>& batch)
            : batch(batch)
        {
            callsUnderWay.push_back(&batch);
        }
        ~CallUnderWay()
        {
            callsUnderWay.pop_back();
            // A call that threw leaves no mark that would keep later calls from queueing a run.
            if (std::uncaught_exceptions() > 0)
                batch->loopEntered(batch);
        }
        CallUnderWay(const CallUnderWay&) = delete;
        CallUnderWay& operator=(const CallUnderWay&) = delete;
        const std::shared_ptr<Batch>& batch;
    };

    // The thread's call under way may wait in this event loop for the calls after it, which then
    // need a run of their own: the loop will not return to the run that would take them.
    void loopEntered(const std::shared_ptr<Batch>& self)
    {
        {
            const std::lock_guard<std::mutex> guard(lock);
            if (!inCall)
                return;
            inCall = false;
            if (calls.empty() || std::exchange(queued, true))
                return;
        }
        if (!queueRun(self))
            dropCalls();
    }

    static void eventLoopEntered()
    {
        for (const std::shared_ptr<Batch>* batch : callsUnderWay)
            (*batch)->loopEntered(*batch);
    }

    // Hears, on this thread, every event loop's turn begin (Qt's dispatchers announce each one,
    // waiting or not, with one of these two signals), so that a call's own event loop is known
    // before it waits. False when the thread has no dispatcher: its calls are then never marked.
    static bool watchEventLoops()
    {
        static thread_local QPointer<QAbstractEventDispatcher> tWatched;
        QAbstractEventDispatcher* const dispatcher = QAbstractEventDispatcher::instance();
        if (!dispatcher)
            return false;
        if (tWatched != dispatcher) {
            tWatched = dispatcher;
            QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, dispatcher, &eventLoopEntered,
                             Qt::DirectConnection);
            QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, dispatcher, &eventLoopEntered,
                             Qt::DirectConnection);
        }
        return true;
    }
};

thread_local std::vector<const std::shared_ptr<ZBCallbackBatches::Batch>*> ZBCallbackBatches::Batch::callsUnderWay;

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
    bool runWillTakeIt = false;
    {
        const std::lock_guard<std::mutex> guard(batch->lock);
        batch->calls.push_back(std::move(call));
        runWillTakeIt = batch->queued || batch->inCall;
        batch->queued = batch->queued || !batch->inCall;
    }
    // A run queued on a thread that ends before it runs is dropped unrun, so a queued run is only
    // counted on while its thread lives.
    if (runWillTakeIt ? thread->isAlive() : Batch::queueRun(batch))
        return;
    // The thread has ended: what waits for it goes.
    batch->dropCalls();
    forget(batch);
}
