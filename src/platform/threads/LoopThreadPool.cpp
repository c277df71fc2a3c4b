#include "platform/threads/LoopThreadPool.h"

#include "platform/threads/DetachedThread.h"
#include "platform/threads/ProcessState.h"
#include "platform/threads/ThreadContext.h"

#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <mutex>
#include <vector>

namespace {

// How often a thread looks at gIsTerminating when nothing else wakes it.
constexpr int kTickMilliseconds = 2000;

} // namespace

struct LoopThreadPool::Thread {
    LoopThreadPool* pool = nullptr;
    // Set once the thread runs; what is posted before waits in pending, in order.
    std::shared_ptr<ThreadContext> context;
    std::vector<std::function<void()>> pending;
    std::weak_ptr<Lease> lease;
    bool ended = false;
};

struct LoopThreadPool::State {
    QString name;
    ThreadCounting counting;
    int maxIdle;
    mutable std::mutex lock;
    // Given back in this order: the last is lent first, the first ends first.
    std::vector<std::shared_ptr<Thread>> idle;
    int threads = 0;
};

namespace {

thread_local LoopThreadPool::Thread* tCurrentThread = nullptr;

} // namespace

LoopThreadPool::LoopThreadPool(QString threadName, ThreadCounting counting, int maxIdle)
    : _state(std::make_unique<State>())
{
    _state->name = std::move(threadName);
    _state->counting = counting;
    _state->maxIdle = std::max(0, maxIdle);
}

LoopThreadPool::LeaseRef LoopThreadPool::lend()
{
    std::shared_ptr<Thread> thread;
    LeaseRef lease;
    {
        const std::lock_guard guard(_state->lock);
        if (gIsTerminating.load())
            return nullptr;
        if (!_state->idle.empty()) {
            thread = std::move(_state->idle.back());
            _state->idle.pop_back();
            lease = std::make_shared<Lease>(*this, thread);
            thread->lease = lease;
            return lease;
        }
        thread = std::make_shared<Thread>();
        thread->pool = this;
        ++_state->threads;
        lease = std::make_shared<Lease>(*this, thread);
        thread->lease = lease;
    }
    if (startDetachedThread(_state->name, [this, thread] { run(thread); }, _state->counting))
        return lease;
    const std::lock_guard guard(_state->lock);
    --_state->threads;
    thread->ended = true;
    return nullptr;
}

LoopThreadPool::LeaseRef LoopThreadPool::leaseOfCurrentThread()
{
    Thread* const current = tCurrentThread;
    if (!current || current->pool != this)
        return nullptr;
    const std::lock_guard guard(_state->lock);
    return current->lease.lock();
}

int LoopThreadPool::idleCount() const
{
    const std::lock_guard guard(_state->lock);
    return int(_state->idle.size());
}

int LoopThreadPool::threadCount() const
{
    const std::lock_guard guard(_state->lock);
    return _state->threads;
}

void LoopThreadPool::giveBack(const std::shared_ptr<Thread>& thread)
{
    std::shared_ptr<ThreadContext> wake;
    {
        const std::lock_guard guard(_state->lock);
        if (thread->ended)
            return;
        _state->idle.push_back(thread);
        // The thread that waited longest ends: it is the one whose caches are coldest.
        if (gIsTerminating.load())
            wake = thread->context;
        else if (int(_state->idle.size()) > _state->maxIdle)
            wake = _state->idle.front()->context;
    }
    if (wake)
        wake->post([] {});
}

void LoopThreadPool::run(const std::shared_ptr<Thread>& thread)
{
    tCurrentThread = thread.get();
    {
        const std::lock_guard guard(_state->lock);
        thread->context = ThreadContext::current();
        // Under the lock, so nothing posted from now on overtakes what waited.
        for (std::function<void()>& fn : thread->pending)
            thread->context->post(std::move(fn));
        thread->pending.clear();
    }
    QEventLoop loop;
    QTimer tick;
    tick.start(kTickMilliseconds);
    while (!endsNow(thread))
        loop.processEvents(QEventLoop::WaitForMoreEvents);
    tCurrentThread = nullptr;
}

bool LoopThreadPool::endsNow(const std::shared_ptr<Thread>& thread)
{
    std::shared_ptr<ThreadContext> next;
    {
        const std::lock_guard guard(_state->lock);
        std::vector<std::shared_ptr<Thread>>& idle = _state->idle;
        const auto it = std::find(idle.begin(), idle.end(), thread);
        if (it == idle.end())
            return false;   // lent
        const bool surplus = it - idle.begin() < qsizetype(idle.size()) - _state->maxIdle;
        if (!gIsTerminating.load() && !surplus)
            return false;
        idle.erase(it);
        thread->ended = true;
        --_state->threads;
        // Several given back at once woke only the first: the next surplus one is told here.
        if (int(idle.size()) > _state->maxIdle)
            next = idle.front()->context;
    }
    if (next)
        next->post([] {});
    return true;
}

LoopThreadPool::Lease::Lease(LoopThreadPool& pool, std::shared_ptr<Thread> thread)
    : _pool(pool), _thread(std::move(thread))
{
}

LoopThreadPool::Lease::~Lease()
{
    _pool.giveBack(_thread);
}

bool LoopThreadPool::Lease::post(std::function<void()> fn)
{
    std::shared_ptr<ThreadContext> context;
    {
        const std::lock_guard guard(_pool._state->lock);
        if (_thread->ended)
            return false;
        if (!_thread->context) {
            _thread->pending.push_back(std::move(fn));
            return true;
        }
        context = _thread->context;
    }
    return context->post(std::move(fn));
}

bool LoopThreadPool::Lease::isCurrentThread() const
{
    return tCurrentThread == _thread.get();
}
