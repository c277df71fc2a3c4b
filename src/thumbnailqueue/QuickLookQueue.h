#pragma once

// The one queue of thumbnail work: renders and disk-cache writes, each an operation run on a
// thread pool of limited width, higher priorities first. The queue lists every operation from
// submission until it has finished (or was cancelled before it started), so callers can ask
// whether an equal one waits or runs and how many there are. Made on first use, never destroyed;
// what waits is dropped and what runs is waited for when the application object goes. Every
// member may be called from any thread.

#include <atomic>
#include <functional>
#include <memory>

class QThreadPool;

// One piece of queued work. cancel() keeps a waiting operation from running; one already
// running goes on to its end.
class QuickLookOperation {
public:
    virtual ~QuickLookOperation() = default;
    virtual void main() = 0;
    virtual bool isRender() const { return false; }

    void cancel() { fCancelled.store(true); }
    bool isCancelled() const { return fCancelled.load(); }

private:
    std::atomic<bool> fCancelled{false};
};

class QuickLookQueue {
public:
    using Operation = std::shared_ptr<QuickLookOperation>;
    using Match = std::function<bool(const QuickLookOperation&)>;

    static QuickLookQueue& shared();

    void setWidth(int width);
    int width() const;

    // Adds operation unless it is null or an operation already listed matches skipIf (checked and
    // added as one step, so two equal submissions at once still give one). False when skipped.
    bool add(const Operation& operation, int priority, const Match& skipIf = {});
    bool contains(const Match& match) const;
    int count() const;
    // Cancels every listed operation that matches; those still waiting leave the list at once.
    void cancel(const Match& match);

    // Blocks until no operation waits or runs, or msecs have passed (false then; -1: no limit).
    // For tests and shut-down.
    bool waitForDone(int msecs = -1);

private:
    QuickLookQueue();
    struct Item;
    void run(const std::shared_ptr<Item>& item);

    struct State;
    State* d;   // never freed: the queue lives as long as the process
};
