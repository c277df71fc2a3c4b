#include "platform/threads/DetachedThread.h"

#include "platform/threads/ProcessState.h"
#include "platform/threads/StoppableWait.h"
#include "platform/threads/RunCatching.h"

#include <QCoreApplication>
#include <QDebug>
#include <QThread>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include <pthread.h>

namespace {

// What a new thread runs: its body, its name, and its place in the count.
struct Start {
    QString name;
    std::function<void()> body;
    std::unique_ptr<ThreadCountGuard> guard;
};

// Detached threads still running. Their owners never join them, so this is what the application's
// end waits on. A thread goes on after its body returned: its thread-locals' destructors and Qt's
// record of it (an adopted QThread) run then, and they must not meet the process's own clean-up,
// so every thread is joined here: those whose body returned at the next start, without waiting
// (that keeps their stacks from piling up), and the rest at the end.
std::mutex sRunningLock;
std::condition_variable sRunningLeft;
int sRunning = 0;                // bodies not yet returned
std::vector<pthread_t> sEnded;   // threads whose body returned, not yet joined
bool sApplicationGone = false;
// Every body stops at its next check of gIsTerminating (a walk at its next entry, a stoppable wait
// at once); the bound only keeps a hung one from holding the process's end up for ever.
constexpr std::chrono::seconds kExitWait{20};

// Joins the threads whose body returned and that have ended since, waiting for none. Under the lock.
void joinEndedLocked()
{
    std::vector<pthread_t> ended;
    ended.swap(sEnded);
    for (pthread_t thread : ended) {
        if (pthread_tryjoin_np(thread, nullptr) != 0)
            sEnded.push_back(thread);
    }
}

// Runs when the application object goes (after the query server's shut-down, when that ran): a
// thread running on into the process's own clean-up would meet Qt and our statics half gone.
void endDetachedThreadsAtExit()
{
    setTerminating();
    std::unique_lock lock(sRunningLock);
    sApplicationGone = true;
    if (!sRunningLeft.wait_for(lock, kExitWait, [] { return sRunning == 0; }))
        qWarning("%d worker threads still running at exit", sRunning);
    // What is left of an ended thread runs no body of ours; only a hung body is left behind.
    const std::vector<pthread_t> ended = std::exchange(sEnded, {});
    lock.unlock();
    // The join's deadline is on the wall clock.
    const auto deadline = std::chrono::duration_cast<std::chrono::nanoseconds>(
        (std::chrono::system_clock::now() + kExitWait).time_since_epoch());
    const timespec until{time_t(deadline.count() / 1000000000), long(deadline.count() % 1000000000)};
    for (pthread_t thread : ended) {
        if (pthread_timedjoin_np(thread, nullptr, &until) != 0)
            pthread_detach(thread);
    }
}

// False once the application has gone: a thread started then would not be waited for.
bool enterRunning()
{
    static std::once_flag registered;
    std::call_once(registered, [] { qAddPostRoutine(endDetachedThreadsAtExit); });
    const std::lock_guard guard(sRunningLock);
    if (sApplicationGone)
        return false;
    joinEndedLocked();
    ++sRunning;
    return true;
}

void leaveRunningLocked()
{
    if (--sRunning == 0)
        sRunningLeft.notify_all();
}

void leaveRunning()
{
    const std::lock_guard guard(sRunningLock);
    sEnded.push_back(pthread_self());
    leaveRunningLocked();
}

void leaveRunningUnstarted()
{
    const std::lock_guard guard(sRunningLock);
    leaveRunningLocked();
}

void* runDetached(void* argument)
{
    const std::unique_ptr<Start> start(static_cast<Start*>(argument));
    QThread::currentThread()->setObjectName(start->name);
    runCatching(start->body, qPrintable(start->name));
    start->body = nullptr;   // the body's captures go before the count is given back
    start->guard.reset();
    leaveRunning();
    return nullptr;
}

} // namespace

bool startDetachedThread(const QString& name, std::function<void()> body, ThreadCounting counting)
{
    if (!body)
        return false;
    std::unique_ptr<ThreadCountGuard> guard;
    if (counting == ThreadCounting::Counted) {
        // Count first, then look at the flag: the shut-down sets the flag and then reads the count,
        // so either it sees this thread or this thread sees the flag and backs out.
        guard = std::make_unique<ThreadCountGuard>();
        if (gIsTerminating.load())
            return false;
    }
    if (!enterRunning())
        return false;
    auto start = std::make_unique<Start>(Start{name, std::move(body), std::move(guard)});
    pthread_t thread;
    const int refused = pthread_create(&thread, nullptr, runDetached, start.get());
    if (refused != 0) {
        start->guard.reset();
        leaveRunningUnstarted();
        qWarning("cannot start thread %s: %s", qPrintable(name), strerror(refused));
        return false;
    }
    start.release();
    return true;
}
