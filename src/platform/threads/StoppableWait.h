#pragma once

// A pause that a stop cuts short: background work that waits before or between its pieces (a
// pass that starts a while after launch, a pause after each file) still ends soon after it is
// told to, rather than holding the process's end up for the rest of its wait. Any thread.

#include <chrono>
#include <functional>

// Waits in steps of at most a tenth of a second, asking stop before each; true when the whole
// wait passed, false as soon as stop holds (asked first, so a stop already set waits not at all).
bool waitUnless(std::chrono::milliseconds wait, const std::function<bool()>& stop);
// waitUnless with the process's shut-down (gIsTerminating) as the stop.
bool waitUnlessTerminating(std::chrono::milliseconds wait);
