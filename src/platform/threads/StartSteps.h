#pragma once

// Start-up work that runs in order on a thread of its own, so that the program's window comes up
// while it runs: whoever needs a step done (a request that stands on the index) waits for that
// step, and the shut-down waits for the thread, which begins no further step once the program is
// terminating. A step under way is not cut short: the shut-down waits at most for its end.
//
// Threads: start() and finish() by one owner (the main thread at start-up and shut-down);
// waitForStep() and stepDone() from any thread. The steps run on the thread started here.

#include <QString>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class StartSteps {
public:
    using Step = std::function<void()>;

    explicit StartSteps(QString threadName);
    // Finishes (see finish()).
    ~StartSteps();
    StartSteps(const StartSteps&) = delete;
    StartSteps& operator=(const StartSteps&) = delete;

    // Runs the steps in order on the thread; false, with nothing done, when started before.
    bool start(std::vector<Step> steps);
    // True once step number index (from 0) has run: at once when it has, else when it ends. False
    // as soon as the program terminates first (gIsTerminating), or when the step will never run
    // (a termination skipped it, or there is no such step). True when nothing was started: what
    // never began holds nobody up. Asked from a step, it answers at once whether that step is done.
    bool waitForStep(size_t index) const;
    bool stepDone(size_t index) const;
    // Waits for the thread to end: the step under way runs to its end, and no later one begins
    // once the program is terminating. Later calls return at once.
    void finish();

private:
    void run(std::vector<Step> steps);

    const QString _threadName;
    std::atomic<bool> _started{false};
    std::atomic<size_t> _done{0};      // steps run so far
    std::atomic<bool> _ended{false};   // the thread will run no further step
    std::mutex _joinLock;
    std::thread _thread;
};
