#pragma once

// Work made of many short calls that each wait on the kernel (a status per entry of a large
// folder), shared between the calling thread and a few helper threads kept for it. The caller
// takes spans itself and never waits for a helper to start: on a busy machine, where a helper
// may not run for a while, the caller simply does more of the work; it waits only for spans a
// helper has begun. A run may be begun ahead of need (Run), so the helpers work while the caller
// is busy with something else, and finished when its results are wanted.
//
// Threads: any thread may run work, several at once (each run gets the helpers that are free).
// The helpers are detached and not counted in gThreadCount: they hold no work between runs, so
// the shut-down has nothing to wait for.

#include <QtGlobal>

#include <functional>
#include <memory>

class ParallelFor {
public:
    using Work = std::function<void(qsizetype from, qsizetype to)>;

    // Work over [0, count) in spans of at most span items (a span of 0 counts as 1), each item in
    // at most one call. Helpers begin taking spans at once; a range of one span is left whole to
    // the caller.
    class Run {
    public:
        Run() = default;
        Run(qsizetype count, qsizetype span, Work work);
        Run(Run&&) noexcept = default;
        Run& operator=(Run&& other) noexcept;
        Run(const Run&) = delete;
        Run& operator=(const Run&) = delete;
        // Cancels.
        ~Run();

        // Every item called: the caller takes the spans left, then waits for the helpers' ones.
        void finish();
        // No span is begun any more; returns once the spans begun have ended. Items not begun
        // are never called.
        void cancel();

        struct Job;

    private:
        std::shared_ptr<Job> _job;
    };

    // A run finished at once.
    static void run(qsizetype count, qsizetype span, const Work& work);

    // Starts the helpers a run may use now, so that a first run, long after, finds them waiting,
    // each with its heap made (a new thread's first steps cost a few milliseconds each); they
    // take no work until a run begins. Helpers already started are left as they are.
    static void startHelpers();

    // Helpers a run may use: by default the processors less one, at most five (a folder's first
    // listing, whose helpers also make each entry's item and document, still gains from a fourth
    // and fifth; statuses alone gain nothing past three, and lose nothing either). 0 runs
    // everything on the caller.
    static int helperLimit();
    static void setHelperLimit(int helpers);
};
