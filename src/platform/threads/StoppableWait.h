#pragma once

// A pause that a stop cuts short: background work that waits before or between its pieces (a
// pass that starts a while after launch, a pause after each file) still ends soon after it is
// told to, rather than holding the process's end up for the rest of its wait. Any thread.
//
// A waiting thread sleeps until its time is up or wakeStoppableWaits() is called; it does not
// look at its stop in between. A program at rest with a pass waiting for hours so costs no
// wake-ups, where a look every tenth of a second cost ten a second for each waiting thread.

#include "platform/threads/ObserverList.h"

#include <chrono>
#include <functional>

// True when the whole wait passed, false as soon as stop holds (asked first, so a stop already set
// waits not at all). stop is asked again after every wakeStoppableWaits(), never under a lock the
// caller holds, and must not wait itself.
bool waitUnless(std::chrono::milliseconds wait, const std::function<bool()>& stop);
// waitUnless with the process's shut-down (gIsTerminating) as the stop.
bool waitUnlessTerminating(std::chrono::milliseconds wait);

// Every wait asks its stop again now. Call it after changing what a stop reads.
void wakeStoppableWaits();
// Sets gIsTerminating and wakes every wait, so each ends at once, then tells the observers below.
void setTerminating();

// Told once, on the thread that calls setTerminating(), after the flag is set: for what waits other
// than in a stoppable wait (an event loop idle until its next event), so it looks at the flag now
// instead of at some later tick. One added after that call is never told, so whoever adds one reads
// gIsTerminating afterwards. An observer must not wait: it posts to the thread it wakes.
ObserverList<>& terminatingObservers();
