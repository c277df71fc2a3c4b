#pragma once

#include <chrono>

// A stopwatch. It runs on a monotonic clock, so a change of the wall clock can neither stretch nor
// cut the waits it bounds. Not locked: each stopwatch belongs to one thread.
class ZBTimer {
public:
    ZBTimer() { reset(); }

    // A stopwatch started now.
    static ZBTimer timer() { return ZBTimer(); }

    // Seconds on the monotonic clock from an arbitrary start: only differences mean anything.
    static double monotonicSeconds()
    {
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    }

    void reset() { fStartTimeSeonds = std::chrono::steady_clock::now(); }

    double elapsedSeconds() const
    {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - fStartTimeSeonds).count();
    }

    double elapsedSecondsReset()
    {
        const double seconds = elapsedSeconds();
        reset();
        return seconds;
    }

private:
    std::chrono::steady_clock::time_point fStartTimeSeonds;
};
