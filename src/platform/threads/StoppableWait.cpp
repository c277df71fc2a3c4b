#include "platform/threads/StoppableWait.h"

#include "platform/threads/ProcessState.h"

#include <thread>

bool waitUnless(std::chrono::milliseconds wait, const std::function<bool()>& stop)
{
    using Clock = std::chrono::steady_clock;
    const auto until = Clock::now() + wait;
    for (;;) {
        if (stop())
            return false;
        const auto now = Clock::now();
        if (now >= until)
            return true;
        std::this_thread::sleep_for(std::min<Clock::duration>(std::chrono::milliseconds(100), until - now));
    }
}

bool waitUnlessTerminating(std::chrono::milliseconds wait)
{
    return waitUnless(wait, [] { return gIsTerminating.load(); });
}
