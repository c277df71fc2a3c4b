#pragma once

// Work made of many short calls that each wait on the kernel (a status per entry of a large
// folder), shared between the calling thread and a few helper threads kept for it. The caller
// takes spans itself and never waits for a helper to start: on a busy machine, where a helper
// may not run for a while, the caller simply does more of the work; it waits only for spans a
// helper has begun.
//
// Threads: any thread may run work, several at once (each run gets the helpers that are free).
// The helpers are detached and not counted in gThreadCount: they hold no work between runs, so
// the shut-down has nothing to wait for.

#include <QtGlobal>

#include <functional>

class ParallelFor {
public:
    using Work = std::function<void(qsizetype from, qsizetype to)>;

    // Calls work over [0, count) in spans of at most span items, each item in exactly one call;
    // returns once every call has returned. A range of one span runs on the caller alone.
    static void run(qsizetype count, qsizetype span, const Work& work);

    // Helpers a run may use: by default the processors less one, at most three (the gain flattens
    // beyond that while the CPU spent on waking them does not). 0 runs everything on the caller.
    static int helperLimit();
    static void setHelperLimit(int helpers);
};
