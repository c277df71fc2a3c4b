#include "platform/threads/WorkerThread.h"

#include "platform/threads/PerformOnThread.h"
#include "platform/threads/ProcessState.h"
#include "platform/threads/QueuedCall.h"

#include <QCoreApplication>
#include <QObject>
#include <QThread>

#include <atomic>

// The QThread of a worker. After the loop it destroys the context's children on this thread, so
// timers and objects made here end where they were made, and drops the calls still queued, which
// wakes any caller blocked on them. The owner deletes the context itself once the thread is gone.
//
// QThread::wait() returns once run() has returned, before the thread's thread-locals are destroyed
// (an arena's cursor, a context object): the owner also waits for those, or a worker stopped at
// exit would still be destroying them while the process's own clean-up runs.
class WorkerThread::Thread : public QThread {
public:
    std::unique_ptr<ThreadCountGuard> pendingGuard;   // handed over by start(), released at the end of run()
    QObject* context = nullptr;

    // Before the thread starts.
    void expectLocals() { _localsGone.store(false); }
    // After QThread::wait().
    void waitUntilLocalsGone() { _localsGone.wait(false); }

protected:
    void run() override
    {
        // The first of the thread's thread-locals, so the last destroyed.
        thread_local LocalsEndMark mark;
        mark.thread = this;
        const std::unique_ptr<ThreadCountGuard> guard = std::move(pendingGuard);
        exec();
        while (!context->children().isEmpty())
            delete context->children().constFirst();
        QCoreApplication::removePostedEvents(context);
        // QThread::wait() returns through Qt's own mutex, which the sanitizer cannot see.
        handOverRelease(this);
    }

private:
    struct LocalsEndMark {
        Thread* thread = nullptr;
        ~LocalsEndMark()
        {
            if (!thread)
                return;
            // The last touch of the owner's memory: the wake goes by the flag's address and reads
            // nothing there, so an owner that sees the flag and deletes the thread at once is safe.
            thread->_localsGone.store(true);
            thread->_localsGone.notify_all();
        }
    };

    std::atomic<bool> _localsGone{true};
};

WorkerThread::WorkerThread(const QString& name, ThreadCounting counting)
    : thread_(std::make_unique<Thread>())
    , counting_(counting)
{
    thread_->setObjectName(name);
}

WorkerThread::~WorkerThread()
{
    stop();
}

void WorkerThread::start()
{
    if (context_.load())
        return;
    auto* context = new QObject;
    context->setObjectName(thread_->objectName());
    context->moveToThread(thread_.get());
    thread_->context = context;
    context_.store(context);
    // Counted from here, not from inside run(), so a shut-down that starts meanwhile sees it.
    if (counting_ == ThreadCounting::Counted)
        thread_->pendingGuard = std::make_unique<ThreadCountGuard>();
    thread_->expectLocals();
    thread_->start();
}

void WorkerThread::stop()
{
    QObject* context = context_.load();
    if (!context)
        return;
    if (QThread::currentThread() == thread_.get()) {
        thread_->quit();
        return;
    }
    // Queued behind the calls already posted, so they run before the loop ends.
    QThread* thread = thread_.get();
    queueCall(context, [thread] { thread->quit(); });
    thread_->wait();
    thread_->waitUntilLocalsGone();
    handOverAcquire(thread_.get());
    thread_->pendingGuard.reset();
    thread_->context = nullptr;
    context_.store(nullptr);
    delete context;
}

bool WorkerThread::waitUntilEnded(std::chrono::milliseconds timeout)
{
    if (!context_.load())
        return true;
    if (QThread::currentThread() == thread_.get() || !thread_->wait(QDeadlineTimer(timeout)))
        return false;
    stop();
    return true;
}

bool WorkerThread::isRunning() const
{
    return thread_->isRunning();
}

QObject* WorkerThread::context() const
{
    return context_.load();
}

QThread* WorkerThread::thread() const
{
    return thread_.get();
}

bool WorkerThread::post(std::function<void()> fn) const
{
    return performOnThread(context_.load(), std::move(fn), Wait::No);
}
