#include "platform/threads/DetachedThread.h"

#include "platform/threads/ProcessState.h"
#include "platform/threads/RunCatching.h"

#include <QDebug>
#include <QThread>

#include <memory>
#include <system_error>
#include <thread>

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
    try {
        std::thread([name, body = std::move(body), guard = std::move(guard)]() mutable {
            QThread::currentThread()->setObjectName(name);
            runCatching(body, qPrintable(name));
            body = nullptr;   // the body's captures go before the count is given back
            guard.reset();
        }).detach();
    } catch (const std::system_error& e) {
        qWarning("cannot start thread %s: %s", qPrintable(name), e.what());
        return false;
    }
    return true;
}
