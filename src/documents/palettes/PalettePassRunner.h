#pragma once

// Runs one step per item of a palette pass on several threads at once, taking the items in order,
// and tells the caller how far the pass got. A pass is resumed by the index of its first item not
// done, so the items finished out of order count only once every item before them is done.
//
// run() blocks its calling thread, which alone calls report (never a worker, never under a lock);
// workers only run step and the stop test.

#include <QtGlobal>

#include <functional>

struct PalettePassProgress {
    qsizetype lowWater = 0;   // every item below this index is done
    qsizetype done = 0;       // items done in this run
    qsizetype worked = 0;     // items whose step answered true (a palette was computed)
};

struct PalettePassRunner {
    // The step of item index; true when it did real work.
    std::function<bool(qsizetype index)> step;
    // Asked after every item; once true, no further item is started.
    std::function<bool()> shouldStop;
    // Called on the run's thread whenever the progress moved (changes close together come as
    // one call), and once more at the end.
    std::function<void(const PalettePassProgress& progress)> report;
    // 0 means the machine's ideal thread count.
    int threads = 0;

    // Steps every item from start to count - 1; true when all were done (a stop came too late).
    bool run(qsizetype start, qsizetype count) const;
};

// The index a pass resumes at, given its progress: the last multiple of every (counted from 0)
// below lowWater, never below start; a pass stopped after item 2345 resumes at 2000.
qsizetype palettePassResumeIndex(qsizetype lowWater, qsizetype start, qsizetype every);
