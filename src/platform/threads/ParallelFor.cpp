#include "platform/threads/ParallelFor.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace {

struct Job {
    const ParallelFor::Work* work = nullptr;   // the caller's, alive until finished is set
    qsizetype count = 0;
    qsizetype span = 1;
    std::atomic<qsizetype> next{0};            // the first item no one has taken
    std::atomic<qsizetype> done{0};            // items whose call has returned
    std::atomic<int> finished{0};
    std::atomic<int> seats{0};                 // helpers that may still join

    // Takes and runs spans until none is left.
    void takeSpans()
    {
        for (;;) {
            const qsizetype from = next.fetch_add(span, std::memory_order_relaxed);
            if (from >= count)
                return;
            const qsizetype to = std::min(from + span, count);
            (*work)(from, to);
            if (done.fetch_add(to - from, std::memory_order_acq_rel) + (to - from) == count) {
                finished.store(1, std::memory_order_release);
                finished.notify_all();
            }
        }
    }
};

int defaultHelpers()
{
    const int processors = int(std::thread::hardware_concurrency());
    return std::clamp(processors - 1, 0, 3);
}

// The helpers wait here for a job; a job posted while they are all busy is left to its caller.
struct Helpers {
    std::mutex lock;
    std::condition_variable posted;
    std::shared_ptr<Job> job;      // the newest job; helpers keep it alive while they look at it
    quint64 generation = 0;
    int started = 0;
    int idle = 0;
    std::atomic<int> limit{defaultHelpers()};

    void post(const std::shared_ptr<Job>& newJob, int wanted)
    {
        {
            const std::lock_guard guard(lock);
            newJob->seats.store(wanted, std::memory_order_relaxed);
            job = newJob;
            ++generation;
            // Started once and kept: a thread costs far more than a wake.
            for (; started < wanted; ++started, ++idle)
                std::thread([this] { serve(); }).detach();
            if (idle == 0)
                return;
        }
        posted.notify_all();
    }

    void serve()
    {
        quint64 seen = 0;
        std::unique_lock guard(lock);
        for (;;) {
            posted.wait(guard, [&] { return generation != seen; });
            seen = generation;
            std::shared_ptr<Job> current = job;
            --idle;
            guard.unlock();
            if (current->seats.fetch_sub(1, std::memory_order_relaxed) > 0)
                current->takeSpans();
            current.reset();
            guard.lock();
            ++idle;
        }
    }
};

Helpers& helpers()
{
    // Never destroyed: detached helpers wait on it until the process ends.
    static Helpers* shared = new Helpers;
    return *shared;
}

} // namespace

void ParallelFor::run(qsizetype count, qsizetype span, const Work& work)
{
    if (count <= 0)
        return;
    span = std::max<qsizetype>(span, 1);
    const int wanted = helperLimit();
    if (count <= span || wanted == 0) {
        work(0, count);
        return;
    }
    auto job = std::make_shared<Job>();
    job->work = &work;
    job->count = count;
    job->span = span;
    helpers().post(job, wanted);
    job->takeSpans();
    // Only spans a helper took and has not finished are left.
    while (job->finished.load(std::memory_order_acquire) == 0)
        job->finished.wait(0, std::memory_order_acquire);
    // A helper that comes late finds nothing to take and never calls work, which goes now.
    job->work = nullptr;
}

int ParallelFor::helperLimit()
{
    return helpers().limit.load(std::memory_order_relaxed);
}

void ParallelFor::setHelperLimit(int helpers)
{
    ::helpers().limit.store(std::max(helpers, 0), std::memory_order_relaxed);
}
