#include "platform/threads/PerformOnThread.h"

#include "platform/threads/RunCatching.h"
#include "platform/threads/WorkerThread.h"

#include <QObject>
#include <QThread>

bool performOnThread(QObject* context, std::function<void()> fn, Wait wait)
{
    if (!context || !fn)
        return false;
    QThread* target = context->thread();
    if (!target)
        return false;
    if (wait == Wait::UntilDone && QThread::currentThread() == target)
        return runCatching(fn, "performOnThread");
    if (!target->isRunning())
        return false;

    if (wait == Wait::No) {
        return QMetaObject::invokeMethod(
            context, [fn = std::move(fn)] { runCatching(fn, "performOnThread"); }, Qt::QueuedConnection);
    }
    // The caller sleeps until the call has run or was dropped with its context (Qt wakes the
    // caller when it destroys an unrun blocking call), so the flag is read only after that.
    bool ran = false;
    const bool queued = QMetaObject::invokeMethod(
        context, [&ran, fn = std::move(fn)] { ran = runCatching(fn, "performOnThread"); },
        Qt::BlockingQueuedConnection);
    return queued && ran;
}

bool performOnThread(const WorkerThread& worker, std::function<void()> fn, Wait wait)
{
    return performOnThread(worker.context(), std::move(fn), wait);
}
