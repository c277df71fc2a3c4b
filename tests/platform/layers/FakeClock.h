#pragma once

#include "platform/layers/AnimationClock.h"

// Stands in for the animation clock while it lives; time moves only when a test says so.
struct FakeClock {
    double now = 1000.0;

    FakeClock() { AnimationClock::setSource([this] { return now; }); }
    ~FakeClock() { AnimationClock::setSource({}); }
    FakeClock(const FakeClock&) = delete;
    FakeClock& operator=(const FakeClock&) = delete;

    void advance(double seconds) { now += seconds; }
};
