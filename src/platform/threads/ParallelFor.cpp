#include "platform/threads/ParallelFor.h"

#include "platform/threads/ThreadHeap.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

struct ParallelFor::Run::Job {
    ParallelFor::Work work;
    qsizetype count = 0;
    qsizetype span = 1;
    std::atomic<qsizetype> next{0};   // the first item no one has taken; count or more once all are
    std::atomic<qsizetype> done{0};   // items whose call has returned
    std::atomic<int> seats{0};        // helpers that may still join

    // Takes and runs spans until none is left.
    void takeSpans()
    {
        for (;;) {
            const qsizetype from = next.fetch_add(span, std::memory_order_relaxed);
            if (from >= count)
                return;
            const qsizetype to = std::min(from + span, count);
            work(from, to);
            done.fetch_add(to - from, std::memory_order_acq_rel);
            done.notify_all();
        }
    }

    void waitUntilDone(qsizetype target)
    {
        for (;;) {
            const qsizetype now = done.load(std::memory_order_acquire);
            if (now >= target)
                return;
            done.wait(now, std::memory_order_acquire);
        }
    }
};

namespace {

using Job = ParallelFor::Run::Job;

constexpr std::size_t kHelperHeapReserve = std::size_t(8) << 20;

int defaultHelpers()
{
    const int processors = int(std::thread::hardware_concurrency());
    return std::clamp(processors - 1, 0, 5);
}

// The helpers wait here for a job; a job posted while they are all busy is left to its caller.
struct Helpers {
    std::mutex lock;
    std::condition_variable posted;
    std::shared_ptr<Job> job;   // the newest job; helpers keep it alive while they look at it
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
            startUpTo(wanted);
            if (idle == 0)
                return;
        }
        posted.notify_all();
    }

    // Started once and kept: a thread costs far more than a wake. Under the lock.
    void startUpTo(int wanted)
    {
        for (; started < wanted; ++started, ++idle)
            std::thread([this] { serve(); }).detach();
    }

    void serve()
    {
        // Work spread here allocates too (a first listing's index items, some 10,000 a folder):
        // a new thread's heap grown a page at a time takes a fault per page, and a first listing
        // spent a fifth to a third more time and CPU with them.
        ThreadHeap::reserve(kHelperHeapReserve);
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

ParallelFor::Run::Run(qsizetype count, qsizetype span, Work work) : _job(std::make_shared<Job>())
{
    _job->work = std::move(work);
    _job->count = std::max<qsizetype>(count, 0);
    _job->span = std::max<qsizetype>(span, 1);
    const int wanted = helperLimit();
    if (_job->count > _job->span && wanted > 0)
        helpers().post(_job, wanted);
}

ParallelFor::Run& ParallelFor::Run::operator=(Run&& other) noexcept
{
    if (this != &other) {
        cancel();
        _job = std::move(other._job);
    }
    return *this;
}

ParallelFor::Run::~Run()
{
    cancel();
}

void ParallelFor::Run::finish()
{
    if (!_job)
        return;
    _job->takeSpans();
    _job->waitUntilDone(_job->count);
    // A helper that comes late takes nothing and never calls the work.
    _job.reset();
}

void ParallelFor::Run::cancel()
{
    if (!_job)
        return;
    // Every item below the first untaken one was taken, and is waited for.
    const qsizetype taken = std::min(_job->next.exchange(_job->count, std::memory_order_relaxed), _job->count);
    _job->waitUntilDone(taken);
    _job.reset();
}

void ParallelFor::run(qsizetype count, qsizetype span, const Work& work)
{
    Run(count, span, work).finish();
}

void ParallelFor::startHelpers()
{
    Helpers& shared = helpers();
    const std::lock_guard guard(shared.lock);
    shared.startUpTo(helperLimit());
}

int ParallelFor::helperLimit()
{
    return helpers().limit.load(std::memory_order_relaxed);
}

void ParallelFor::setHelperLimit(int helpers)
{
    ::helpers().limit.store(std::max(helpers, 0), std::memory_order_relaxed);
}
