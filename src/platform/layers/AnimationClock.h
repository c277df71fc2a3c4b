#pragma once

// The one clock that layer animations are timed by: seconds on a monotonic scale, read when an
// animation is added and whenever presentation values are computed. Tests replace the source with
// a clock of their own so that motion can be checked at exact instants. Main thread.

#include <functional>

namespace AnimationClock {

// Seconds since an arbitrary start, never going back.
double now();

// Replaces the source; an empty function restores the monotonic clock.
void setSource(std::function<double()> source);

} // namespace AnimationClock
