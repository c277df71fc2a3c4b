#include "platform/threads/StartSteps.h"

#include "platform/threads/ProcessState.h"
#include "platform/threads/RunCatching.h"
#include "platform/threads/StoppableWait.h"

#include <pthread.h>

#include <chrono>

namespace {

// The steps this thread runs, if any.
thread_local const StartSteps* tRunning = nullptr;

} // namespace

StartSteps::StartSteps(QString threadName)
    : _threadName(std::move(threadName))
{
}

StartSteps::~StartSteps()
{
    finish();
}

bool StartSteps::start(std::vector<Step> steps)
{
    if (_started.exchange(true))
        return false;
    const std::lock_guard guard(_joinLock);
    _thread = std::thread([this, steps = std::move(steps)]() mutable { run(std::move(steps)); });
    return true;
}

void StartSteps::run(std::vector<Step> steps)
{
    // The kernel keeps 15 bytes of a thread's name.
    pthread_setname_np(pthread_self(), _threadName.left(15).toUtf8().constData());
    tRunning = this;
    for (Step& step : steps) {
        if (gIsTerminating.load())
            break;
        runCatching(step, "start step");
        _done.fetch_add(1);
        wakeStoppableWaits();
    }
    _ended.store(true);
    wakeStoppableWaits();
}

bool StartSteps::stepDone(size_t index) const
{
    return _done.load() > index;
}

bool StartSteps::waitForStep(size_t index) const
{
    if (!_started.load())
        return true;
    // A step that asks for itself or a later one would wait for its own end.
    if (tRunning == this)
        return stepDone(index);
    // Woken by each step's end, by the thread's end and by the termination; the long wait is only
    // the upper bound of one round.
    const auto settled = [&] { return stepDone(index) || _ended.load() || gIsTerminating.load(); };
    while (waitUnless(std::chrono::hours(1), settled)) {
    }
    return stepDone(index);
}

void StartSteps::finish()
{
    const std::lock_guard guard(_joinLock);
    if (_thread.joinable())
        _thread.join();
}
