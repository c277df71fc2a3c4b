#include "platform/threads/PerformOnThread.h"
#include "platform/threads/ProcessState.h"
#include "platform/threads/WorkerThread.h"

#include <QCoreApplication>
#include <QObject>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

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
        ASSERT_TRUE(worker.post([&, i] {
            order.push_back(i);
            allOnWorker = allOnWorker && QThread::currentThread() == worker.thread();
        }));
    }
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
            QObject::connect(child, &QObject::destroyed, [&] { destroyedOn = QThread::currentThread(); });
        },
        Wait::UntilDone));
    QThread* workerThread = worker.thread();
    worker.stop();
    EXPECT_EQ(destroyedOn, workerThread);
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
    ASSERT_TRUE(performOnThread(worker, [&] { worker.stop(); }, Wait::UntilDone));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !worker.isRunning(); }, 5000));
    worker.stop();
    EXPECT_EQ(worker.context(), nullptr);
}
