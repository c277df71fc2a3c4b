/*
 * Takes a WorkerThread through its life: not yet started, posted to, stopped from outside or from
 * within, restarted, destroyed. Posted calls write the tests' locals by reference, and the tests
 * read them after a stop() from outside, which returns once the thread has ended. Where the worker
 * stops itself that wait is impossible, so the test waits separately, with waitUntilEnded() or by
 * polling isRunning().
 */
#include "platform/threads/PerformOnThread.h"
#include "platform/threads/ProcessState.h"
#include "platform/threads/WorkerThread.h"

#include <QCoreApplication>
#include <QObject>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

TEST(WorkerThread, RunsPostedCallsInOrderOnItsThreadBeforeStopReturns)
{
    WorkerThread worker(QStringLiteral("test worker"));
    EXPECT_EQ(worker.context(), nullptr);
    EXPECT_FALSE(worker.post([] {}));
    worker.start();
    ASSERT_NE(worker.context(), nullptr);
    EXPECT_EQ(worker.context()->thread(), worker.thread());

    std::vector<int> order;   // touched only on the worker until stop() has returned
    bool allOnWorker = true;
    for (int i = 0; i < 200; ++i) {
        // The index is captured by value, since the loop has usually moved on by the time the call
        // runs.
        ASSERT_TRUE(worker.post([&, i] {
            order.push_back(i);
            allOnWorker = allOnWorker && QThread::currentThread() == worker.thread();
        }));
    }
    // Calls may still be queued here; stop() lets them run first, so all 200 are expected in
    // order.
    worker.stop();
    EXPECT_FALSE(worker.isRunning());
    EXPECT_EQ(worker.context(), nullptr);
    ASSERT_EQ(order.size(), 200u);
    for (int i = 0; i < 200; ++i)
        EXPECT_EQ(order[i], i);
    EXPECT_TRUE(allOnWorker);
}

TEST(WorkerThread, ChildrenMadeOnTheWorkerAreDestroyedThere)
{
    WorkerThread worker(QStringLiteral("test worker"));
    worker.start();
    QThread* destroyedOn = nullptr;
    ASSERT_TRUE(performOnThread(
        worker,
        [&] {
            auto* child = new QObject(worker.context());
            // Connected without a receiver object, the lambda runs directly on whichever thread
            // destroys the child, and so records that thread.
            QObject::connect(child, &QObject::destroyed, [&] { destroyedOn = QThread::currentThread(); });
        },
        Wait::UntilDone));
    // Read before stop(), so the comparison does not depend on what thread() returns afterwards.
    QThread* workerThread = worker.thread();
    worker.stop();
    EXPECT_EQ(destroyedOn, workerThread);
}

// A worker stopped at exit must not still be destroying its thread-locals while the process's
// clean-up runs: stop() and waitUntilEnded() return once they are gone, however slow, and so do
// they after a restart.
TEST(WorkerThread, StopReturnsOnceTheThreadLocalsAreGone)
{
    struct SlowToDestroy {
        std::atomic<int>* destroyed = nullptr;
        ~SlowToDestroy()
        {
            // The delay exposes a stop() that returns when the loop ends rather than the thread:
            // it would find the count still 0.
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            if (destroyed)
                ++*destroyed;
        }
    };
    std::atomic<int> destroyed{0};
    const auto useSlowLocal = [&destroyed] {
        // Built once per thread, so the restarted worker makes a second one and the count goes
        // from 1 to 2.
        thread_local SlowToDestroy local;
        local.destroyed = &destroyed;
    };
    WorkerThread worker(QStringLiteral("test worker"));
    worker.start();
    ASSERT_TRUE(worker.post(useSlowLocal));
    worker.stop();
    EXPECT_EQ(destroyed.load(), 1);

    worker.start();
    ASSERT_TRUE(worker.post(useSlowLocal));
    ASSERT_TRUE(worker.post([&worker] { worker.stop(); }));
    EXPECT_TRUE(worker.waitUntilEnded(std::chrono::seconds(20)));
    EXPECT_EQ(destroyed.load(), 2);
}

TEST(WorkerThread, CountedWorkerIsCountedWhileItRuns)
{
    const int before = gThreadCount.load();
    {
        WorkerThread worker(QStringLiteral("counted worker"), ThreadCounting::Counted);
        worker.start();
        EXPECT_EQ(gThreadCount.load(), before + 1);
        worker.stop();
        EXPECT_EQ(gThreadCount.load(), before);
        // Left running on purpose, so that the end of the scope tests the destructor.
        worker.start();
        EXPECT_EQ(gThreadCount.load(), before + 1);
    }
    EXPECT_EQ(gThreadCount.load(), before) << "the destructor must end the thread and its count";

    WorkerThread uncounted(QStringLiteral("uncounted worker"));
    uncounted.start();
    EXPECT_EQ(gThreadCount.load(), before);
}

TEST(WorkerThread, StopFromInsideEndsTheLoopWithoutWaitingForItself)
{
    WorkerThread worker(QStringLiteral("self-stopping worker"));
    worker.start();
    // Returns true although the call stops its own worker: the call itself still completes and is
    // reported as done.
    ASSERT_TRUE(performOnThread(worker, [&] { worker.stop(); }, Wait::UntilDone));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !worker.isRunning(); }, 5000));
    worker.stop();
    EXPECT_EQ(worker.context(), nullptr);
}
