#include "thumbnailqueue/QuickLookQueue.h"

#include "platform/threads/QueuedCall.h"

#include <QCoreApplication>
#include <QList>
#include <QRunnable>
#include <QThreadPool>
#include <QtGlobal>

#include <mutex>

struct QuickLookQueue::Item {
    Operation operation;
    // Valid while the item is listed: the pool deletes it only after run() has unlisted the item.
    QRunnable* runnable = nullptr;
};

struct QuickLookQueue::State {
    QThreadPool pool;
    mutable std::mutex lock;   // guards items
    QList<std::shared_ptr<Item>> items;
};

namespace {

// Runs when the application object goes: what waits is dropped and what runs is let finish, so no
// render runs on into the process's own clean-up.
void endRendersAtExit()
{
    QuickLookQueue& queue = QuickLookQueue::shared();
    queue.cancel([](const QuickLookOperation&) { return true; });
    // Bounded: a render stuck in a decoder must not hold the process's end up for ever.
    queue.waitForDone(20000);
}

} // namespace

QuickLookQueue& QuickLookQueue::shared()
{
    static QuickLookQueue* queue = [] {
        qAddPostRoutine(endRendersAtExit);
        return new QuickLookQueue;
    }();
    return *queue;
}

QuickLookQueue::QuickLookQueue()
    : d(new State)
{
}

void QuickLookQueue::setWidth(int width)
{
    d->pool.setMaxThreadCount(qMax(1, width));
}

int QuickLookQueue::width() const
{
    return d->pool.maxThreadCount();
}

namespace {

// The pool hands each call to its thread through Qt's own locks, which a thread checker does not
// see. The mark is one static key: the call's own captures cannot be read before it is taken.
const char kPoolHandOver = 0;

} // namespace

bool QuickLookQueue::add(const Operation& operation, int priority, const Match& skipIf)
{
    if (!operation)
        return false;
    auto item = std::make_shared<Item>();
    item->operation = operation;
    std::lock_guard lock(d->lock);
    if (skipIf) {
        for (const auto& listed : std::as_const(d->items)) {
            if (skipIf(*listed->operation))
                return false;
        }
    }
    item->runnable = QRunnable::create([this, item] {
        handOverAcquire(&kPoolHandOver);
        run(item);
    });
    d->items.append(item);
    handOverRelease(&kPoolHandOver);
    // The pool takes its own lock only; starting under ours keeps add and cancel in order.
    d->pool.start(item->runnable, priority);
    return true;
}

void QuickLookQueue::run(const std::shared_ptr<Item>& item)
{
    if (!item->operation->isCancelled())
        item->operation->main();
    std::lock_guard lock(d->lock);
    d->items.removeOne(item);
}

bool QuickLookQueue::contains(const Match& match) const
{
    std::lock_guard lock(d->lock);
    for (const auto& item : std::as_const(d->items)) {
        if (match(*item->operation))
            return true;
    }
    return false;
}

int QuickLookQueue::count() const
{
    std::lock_guard lock(d->lock);
    return int(d->items.size());
}

void QuickLookQueue::cancel(const Match& match)
{
    std::lock_guard lock(d->lock);
    for (qsizetype i = d->items.size() - 1; i >= 0; --i) {
        const std::shared_ptr<Item> item = d->items.at(i);
        if (!match(*item->operation))
            continue;
        item->operation->cancel();
        // tryTake hands a waiting runnable back to us; a running one stays listed until it ends.
        if (d->pool.tryTake(item->runnable)) {
            delete item->runnable;
            d->items.removeAt(i);
        }
    }
}

bool QuickLookQueue::waitForDone(int msecs)
{
    return d->pool.waitForDone(msecs);
}
