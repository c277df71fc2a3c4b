#include "platform/threads/DetachedThread.h"

#include "platform/threads/ProcessState.h"
#include "platform/threads/StoppableWait.h"
#include "platform/threads/RunCatching.h"

#include <QCoreApplication>
#include <QDebug>
#include <QThread>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

namespace {

// Detached threads still running. Nothing joins them, so this is what the application's end waits on.
std::mutex sRunningLock;
std::condition_variable sRunningLeft;
int sRunning = 0;
bool sApplicationGone = false;
// Every body stops at its next check of gIsTerminating (a walk at its next entry, a stoppable wait
// at once); the bound only keeps a hung one from holding the process's end up for ever.
constexpr std::chrono::seconds kExitWait{20};

// Runs when the application object goes (after the query server's shut-down, when that ran): a
// thread running on into the process's own clean-up would meet Qt and our statics half gone.
void endDetachedThreadsAtExit()
{
    setTerminating();
    std::unique_lock lock(sRunningLock);
    sApplicationGone = true;
    if (!sRunningLeft.wait_for(lock, kExitWait, [] { return sRunning == 0; }))
        qWarning("%d worker threads still running at exit", sRunning);
}

// False once the application has gone: a thread started then would not be waited for.
bool enterRunning()
{
    static std::once_flag registered;
    std::call_once(registered, [] { qAddPostRoutine(endDetachedThreadsAtExit); });
    const std::lock_guard guard(sRunningLock);
    if (sApplicationGone)
        return false;
    ++sRunning;
    return true;
}

void leaveRunning()
{
    const std::lock_guard guard(sRunningLock);
    if (--sRunning == 0)
        sRunningLeft.notify_all();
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
    try {
        std::thread([name, body = std::move(body), guard = std::move(guard)]() mutable {
            QThread::currentThread()->setObjectName(name);
            runCatching(body, qPrintable(name));
            body = nullptr;   // the body's captures go before the count is given back
            guard.reset();
            leaveRunning();
        }).detach();
    } catch (const std::system_error& e) {
        leaveRunning();
        qWarning("cannot start thread %s: %s", qPrintable(name), e.what());
        return false;
    }
    return true;
}
