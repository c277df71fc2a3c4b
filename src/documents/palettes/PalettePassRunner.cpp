/*
 * Worker threads draw indexes from a shared counter, run the step and record the result under one
 * lock. The calling thread sleeps until the version number moves, copies the progress and reports
 * it, until the last worker has signed off; then it joins them all.
 */
#include "documents/palettes/PalettePassRunner.h"

#include <QThread>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace {

struct SharedRun {
    std::mutex lock;
    std::condition_variable changed;
    qsizetype next = 0;
    std::vector<bool> finished;   // by index - start
    PalettePassProgress progress;
    bool stopped = false;
    int workersLeft = 0;
    // Raised with every change. The waiting thread compares it with the last value it saw, so a
    // notification sent before it waits is not lost.
    quint64 version = 0;
};

} // namespace

bool PalettePassRunner::run(qsizetype start, qsizetype count) const
{
    start = std::clamp<qsizetype>(start, 0, count);
    SharedRun shared;
    shared.next = start;
    shared.finished.assign(size_t(count - start), false);
    shared.progress.lowWater = start;
    const qsizetype items = count - start;
    const int wanted = threads > 0 ? threads : std::max(1, QThread::idealThreadCount());
    // Three items on eight threads start three workers. No items still start one, whose sign-off
    // wakes the caller for its single report.
    const int workerCount = int(std::clamp<qsizetype>(items, 1, wanted));
    shared.workersLeft = workerCount;

    auto work = [&] {
        for (;;) {
            qsizetype index = 0;
            {
                std::lock_guard guard(shared.lock);
                if (shared.stopped || shared.next >= count)
                    break;
                index = shared.next++;
            }
            // Step and shouldStop run outside the lock, so several workers may be in them at once.
            const bool worked = step(index);
            const bool stop = shouldStop && shouldStop();
            std::lock_guard guard(shared.lock);
            shared.finished[size_t(index - start)] = true;
            PalettePassProgress& progress = shared.progress;
            ++progress.done;
            if (worked)
                ++progress.worked;
            // With items 0 and 2 done the mark stands at 1; once item 1 finishes it jumps to 3.
            while (progress.lowWater < count && shared.finished[size_t(progress.lowWater - start)])
                ++progress.lowWater;
            // Stays set once raised; items already handed out still finish and count.
            shared.stopped = shared.stopped || stop;
            ++shared.version;
            shared.changed.notify_one();
        }
        std::lock_guard guard(shared.lock);
        --shared.workersLeft;
        ++shared.version;
        shared.changed.notify_one();
    };

    std::vector<std::thread> workers;
    workers.reserve(size_t(workerCount));
    for (int i = 0; i < workerCount; ++i)
        workers.emplace_back(work);

    quint64 seen = 0;
    for (;;) {
        PalettePassProgress progress;
        bool finished = false;
        {
            std::unique_lock guard(shared.lock);
            shared.changed.wait(guard, [&] { return shared.version != seen; });
            seen = shared.version;
            progress = shared.progress;
            // Read under the same lock as the progress, so the last report holds the final
            // numbers.
            finished = shared.workersLeft == 0;
        }
        if (report)
            report(progress);
        if (finished)
            break;
    }
    for (std::thread& worker : workers)
        worker.join();
    std::lock_guard guard(shared.lock);
    return shared.progress.lowWater == count;
}

// The item at lowWater is not done yet, hence the - 1: with every 1000, a lowWater of 2000 resumes
// at 1000, and 2001 resumes at 2000.
qsizetype palettePassResumeIndex(qsizetype lowWater, qsizetype start, qsizetype every)
{
    if (lowWater <= start || every <= 0)
        return start;
    // Item i (a multiple of every) is stored once it is done, as the pass goes.
    const qsizetype last = ((lowWater - 1) / every) * every;
    return std::max(last, start);
}
