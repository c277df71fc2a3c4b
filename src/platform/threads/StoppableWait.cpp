#include "platform/threads/StoppableWait.h"

#include "platform/threads/ProcessState.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace {

// A wake is a new generation: a waiter that read the generation before asking its stop cannot
// miss a wake that came after the ask, since the wake moves the generation under the same lock.
std::mutex sLock;
std::condition_variable sWoken;
uint64_t sGeneration = 0;

} // namespace

bool waitUnless(std::chrono::milliseconds wait, const std::function<bool()>& stop)
{
    using Clock = std::chrono::steady_clock;
    const auto until = Clock::now() + wait;
    std::unique_lock guard(sLock);
    for (;;) {
        const uint64_t seen = sGeneration;
        guard.unlock();
        const bool stopped = stop();
        guard.lock();
        if (stopped)
            return false;
        if (!sWoken.wait_until(guard, until, [&] { return sGeneration != seen; }))
            return true;
    }
}

bool waitUnlessTerminating(std::chrono::milliseconds wait)
{
    return waitUnless(wait, [] { return gIsTerminating.load(); });
}

void wakeStoppableWaits()
{
    {
        const std::lock_guard guard(sLock);
        ++sGeneration;
    }
    sWoken.notify_all();
}

void setTerminating()
{
    gIsTerminating.store(true);
    wakeStoppableWaits();
    // The server's shut-down sets the flag, and the application object's end sets it again.
    static std::atomic<bool> told{false};
    if (!told.exchange(true))
        terminatingObservers().notify();
}

ObserverList<>& terminatingObservers()
{
    // Never destroyed: a thread may add or remove an observer while the process's statics go.
    static auto* observers = new ObserverList<>;
    return *observers;
}
