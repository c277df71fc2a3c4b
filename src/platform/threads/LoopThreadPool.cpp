#include "platform/threads/LoopThreadPool.h"

#include "platform/threads/DetachedThread.h"
#include "platform/threads/ProcessState.h"
#include "platform/threads/StoppableWait.h"
#include "platform/threads/ThreadContext.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <algorithm>
#include <mutex>
#include <vector>

struct LoopThreadPool::State {
    QString name;
    ThreadCounting counting;
    int maxIdle;
    mutable std::mutex lock;
    // Given back in this order: the last is lent first, the first ends first.
    std::vector<LoopThreadPool::ThreadRef> idle;
    int threads = 0;
};

namespace {

thread_local const LoopThreadPool::Thread* tCurrentThread = nullptr;

} // namespace

LoopThreadPool::LoopThreadPool(QString threadName, ThreadCounting counting, int maxIdle)
    : _state(std::make_unique<State>())
{
    _state->name = std::move(threadName);
    _state->counting = counting;
    _state->maxIdle = std::max(0, maxIdle);
    // An idle thread sleeps until something is posted to it: the shut-down wakes each one, which
    // then ends, instead of the process's end waiting for a tick of every thread's loop.
    terminatingObservers().add([state = _state.get()] {
        std::vector<std::shared_ptr<ThreadContext>> idle;
        {
            const std::lock_guard guard(state->lock);
            for (const ThreadRef& thread : state->idle) {
                if (thread->_context)
                    idle.push_back(thread->_context);
            }
        }
        for (const std::shared_ptr<ThreadContext>& context : idle)
            context->post([] {});
    });
}

LoopThreadPool::LeaseRef LoopThreadPool::lend()
{
    ThreadRef thread;
    LeaseRef lease;
    {
        const std::lock_guard guard(_state->lock);
        if (gIsTerminating.load())
            return nullptr;
        if (!_state->idle.empty()) {
            thread = std::move(_state->idle.back());
            _state->idle.pop_back();
            lease = std::make_shared<Lease>(*this, thread);
            thread->_lease = lease;
            return lease;
        }
        thread = std::make_shared<Thread>(*this);
        ++_state->threads;
        lease = std::make_shared<Lease>(*this, thread);
        thread->_lease = lease;
    }
    if (startDetachedThread(_state->name, [this, thread] { run(thread); }, _state->counting))
        return lease;
    const std::lock_guard guard(_state->lock);
    --_state->threads;
    thread->_ended = true;
    return nullptr;
}

LoopThreadPool::LeaseRef LoopThreadPool::leaseOfCurrentThread()
{
    const Thread* const current = tCurrentThread;
    if (!current || &current->_pool != this)
        return nullptr;
    const std::lock_guard guard(_state->lock);
    return current->_lease.lock();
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

void LoopThreadPool::giveBack(const ThreadRef& thread)
{
    std::shared_ptr<ThreadContext> wake;
    {
        const std::lock_guard guard(_state->lock);
        if (thread->_ended)
            return;
        _state->idle.push_back(thread);
        // The thread that waited longest ends: it is the one whose caches are coldest.
        if (gIsTerminating.load())
            wake = thread->_context;
        else if (int(_state->idle.size()) > _state->maxIdle)
            wake = _state->idle.front()->_context;
    }
    if (wake)
        wake->post([] {});
}

void LoopThreadPool::run(const ThreadRef& thread)
{
    tCurrentThread = thread.get();
    {
        const std::lock_guard guard(_state->lock);
        thread->_context = ThreadContext::current();
        // Under the lock, so nothing posted from now on overtakes what waited.
        for (std::function<void()>& fn : thread->_pending)
            thread->_context->post(std::move(fn));
        thread->_pending.clear();
    }
    QEventLoop loop;
    while (!endsNow(thread))
        loop.processEvents(QEventLoop::WaitForMoreEvents);
    // What was posted before the thread was marked ended still runs (a run's end, posted as its
    // holder gave the thread back, is among it); nothing is posted after.
    QCoreApplication::sendPostedEvents();
    tCurrentThread = nullptr;
    const std::lock_guard guard(_state->lock);
    --_state->threads;
}

bool LoopThreadPool::endsNow(const ThreadRef& thread)
{
    std::shared_ptr<ThreadContext> next;
    {
        const std::lock_guard guard(_state->lock);
        std::vector<ThreadRef>& idle = _state->idle;
        const auto it = std::find(idle.begin(), idle.end(), thread);
        if (it == idle.end())
            return false;   // lent
        const bool surplus = it - idle.begin() < qsizetype(idle.size()) - _state->maxIdle;
        if (!gIsTerminating.load() && !surplus)
            return false;
        idle.erase(it);
        thread->_ended = true;
        // Several given back at once woke only the first: the next surplus one is told here.
        if (int(idle.size()) > _state->maxIdle)
            next = idle.front()->_context;
    }
    if (next)
        next->post([] {});
    return true;
}

LoopThreadPool::Lease::Lease(LoopThreadPool& pool, ThreadRef thread)
    : _pool(pool), _thread(std::move(thread))
{
}

LoopThreadPool::Lease::~Lease()
{
    _pool.giveBack(_thread);
}

bool LoopThreadPool::Thread::post(std::function<void()> fn)
{
    // Queued under the lock, so a call either lands before the thread is marked ended, and runs,
    // or is refused.
    const std::lock_guard guard(_pool._state->lock);
    if (_ended)
        return false;
    if (!_context) {
        _pending.push_back(std::move(fn));
        return true;
    }
    return _context->post(std::move(fn));
}

bool LoopThreadPool::Thread::isCurrentThread() const
{
    return tCurrentThread == this;
}
