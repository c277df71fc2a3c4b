#include "platform/threads/ThreadContext.h"

#include "platform/threads/QueuedCall.h"

#include <QObject>

namespace {

// Deletes the thread's context object when the thread ends. Posting holds the context's lock, so an
// event is either queued before the object goes (and dropped with it) or not queued at all.
struct Holder {
    std::shared_ptr<ThreadContext> context;
    ~Holder()
    {
        if (context)
            context->threadEnded();
    }
};

thread_local Holder tHolder;

} // namespace

std::shared_ptr<ThreadContext> ThreadContext::current()
{
    if (!tHolder.context)
        tHolder.context = std::make_shared<ThreadContext>(new QObject);
    return tHolder.context;
}

bool ThreadContext::post(std::function<void()> fn)
{
    const std::lock_guard<std::mutex> guard(_lock);
    if (!_object)
        return false;
    return queueCall(_object, std::move(fn));
}

bool ThreadContext::isAlive()
{
    const std::lock_guard<std::mutex> guard(_lock);
    return _object != nullptr;
}

void ThreadContext::threadEnded()
{
    QObject* object = nullptr;
    {
        const std::lock_guard<std::mutex> guard(_lock);
        std::swap(object, _object);
    }
    delete object;
}
