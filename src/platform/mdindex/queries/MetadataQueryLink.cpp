// The parts of a query that other threads reach: its link for subsets and its post box.

#include "platform/mdindex/queries/MetadataQueryPrivate.h"

#include "platform/threads/QueuedCall.h"

void MetadataQueryLink::whenSettled(std::function<void()> fn)
{
    {
        std::lock_guard guard(lock);
        if (!isSettled()) {
            waiters.push_back(std::move(fn));
            return;
        }
    }
    fn();
}

MetadataQueryScope MetadataQueryLink::effectiveScope() const
{
    MetadataQueryScope own;
    {
        std::lock_guard guard(lock);
        own = scope;
    }
    return parent ? parent->effectiveScope().intersected(own) : own;
}

void MetadataQueryLink::settle(bool asReady)
{
    std::vector<std::function<void()>> waiting;
    {
        std::lock_guard guard(lock);
        if (isSettled())
            return;
        (asReady ? ready : ended) = true;
        waiting.swap(waiters);
    }
    settled.notify_all();
    for (const auto& fn : waiting)
        fn();
}

bool MetadataQueryPostBox::post(std::function<void()> fn)
{
    // Posting only queues an event; holding the lock across it is what keeps the target alive.
    std::lock_guard guard(_lock);
    if (!_target)
        return false;
    return queueCall(_target, std::move(fn));
}

void MetadataQueryPostBox::close()
{
    std::lock_guard guard(_lock);
    _target = nullptr;
}
