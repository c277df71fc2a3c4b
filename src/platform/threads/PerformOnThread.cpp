#include "platform/threads/PerformOnThread.h"

#include "platform/threads/QueuedCall.h"
#include "platform/threads/RunCatching.h"
#include "platform/threads/WorkerThread.h"

#include <QObject>
#include <QThread>

#include <condition_variable>
#include <memory>
#include <mutex>

namespace {

struct Handover {
    std::mutex lock;
    std::condition_variable changed;
    bool done = false;
    bool ran = false;
};

// Marks the hand-over done when the queued call holding it is destroyed, run or not.
class DoneOnDestruction {
public:
    explicit DoneOnDestruction(std::shared_ptr<Handover> handover)
        : _handover(std::move(handover))
    {
    }
    ~DoneOnDestruction()
    {
        const std::lock_guard guard(_handover->lock);
        _handover->done = true;
        _handover->changed.notify_all();
    }
    DoneOnDestruction(const DoneOnDestruction&) = delete;
    DoneOnDestruction& operator=(const DoneOnDestruction&) = delete;

private:
    std::shared_ptr<Handover> _handover;
};

} // namespace

bool performOnThread(QObject* context, std::function<void()> fn, Wait wait)
{
    if (!context || !fn)
        return false;
    QThread* target = context->thread();
    if (!target)
        return false;
    if (wait == Wait::UntilDone && QThread::currentThread() == target)
        return runCatching(fn, "performOnThread");
    if (!target->isRunning())
        return false;

    if (wait == Wait::No) {
        return queueCall(context, [fn = std::move(fn)] { runCatching(fn, "performOnThread"); });
    }
    // The caller sleeps until the call has run or was dropped with its context: either way the
    // queued call is destroyed, and with its last copy the hand-over is marked done. A standard
    // mutex rather than Qt's blocking connection, so that the sanitizer sees what the call wrote
    // handed to the caller.
    auto handover = std::make_shared<Handover>();
    auto done = std::make_shared<DoneOnDestruction>(handover);
    const bool queued = queueCall(context, [handover, done, fn = std::move(fn)]() mutable {
        const bool ran = runCatching(fn, "performOnThread");
        fn = nullptr;   // what the call holds goes before the caller wakes
        const std::lock_guard guard(handover->lock);
        handover->ran = ran;
    });
    done.reset();
    std::unique_lock lock(handover->lock);
    if (queued)
        handover->changed.wait(lock, [&] { return handover->done; });
    return queued && handover->ran;
}

bool performOnThread(const WorkerThread& worker, std::function<void()> fn, Wait wait)
{
    return performOnThread(worker.context(), std::move(fn), wait);
}
