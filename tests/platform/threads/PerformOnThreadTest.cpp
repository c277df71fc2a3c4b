/*
 * Exercises performOnThread against a running worker, the main thread's application object and
 * targets with no running loop. The fixture gives each test its own started worker; results are
 * judged by the returned bool and by locals the callable writes. A call queued to the main thread
 * arrives only while the test spins its event loop.
 */
#include "platform/threads/PerformOnThread.h"
#include "platform/threads/WorkerThread.h"

#include <QCoreApplication>
#include <QObject>
#include <QStringList>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

class PerformOnThreadTest : public testing::Test {
protected:
    void SetUp() override { worker.start(); }

    // Outlives the locals of a test body, so a call that captures them by reference must have run
    // before the body returns.
    WorkerThread worker{QStringLiteral("perform target")};
};

} // namespace

TEST_F(PerformOnThreadTest, WaitingCallRunsOnTheTargetAndIsDoneOnReturn)
{
    QThread* ranOn = nullptr;
    int value = 0;
    EXPECT_TRUE(performOnThread(worker, [&] { ranOn = QThread::currentThread(); value = 42; }, Wait::UntilDone));
    EXPECT_EQ(ranOn, worker.thread());
    EXPECT_EQ(value, 42);
}

TEST_F(PerformOnThreadTest, WaitingCallFromTheTargetThreadRunsInlineWithoutDeadlock)
{
    QStringList steps;   // touched only on the worker while the outer call waits
    ASSERT_TRUE(performOnThread(
        worker,
        [&] {
            steps << QStringLiteral("outer");
            // Queued and waited for, this call would block the one thread able to run it; run
            // inline, it lands between "outer" and "after".
            EXPECT_TRUE(performOnThread(worker, [&] { steps << QStringLiteral("inner"); }, Wait::UntilDone));
            steps << QStringLiteral("after");
        },
        Wait::UntilDone));
    EXPECT_EQ(steps, QStringList({QStringLiteral("outer"), QStringLiteral("inner"), QStringLiteral("after")}));

    // The main thread onto its own application object: inline as well.
    bool ran = false;
    EXPECT_TRUE(performOnThread(QCoreApplication::instance(), [&] { ran = true; }, Wait::UntilDone));
    EXPECT_TRUE(ran);
}

TEST_F(PerformOnThreadTest, CallWithoutWaitingIsQueuedEvenOnTheOwnThread)
{
    bool ran = false;
    ASSERT_TRUE(performOnThread(QCoreApplication::instance(), [&] { ran = true; }, Wait::No));
    // Nothing has processed events since the call was queued; qWaitFor below does, for up to 5000
    // ms.
    EXPECT_FALSE(ran) << "ran inline although the caller did not wait";
    EXPECT_TRUE(QTest::qWaitFor([&] { return ran; }, 5000));
}

TEST_F(PerformOnThreadTest, WorkerCallsBackToTheMainThread)
{
    QThread* main = QThread::currentThread();
    QThread* backOn = nullptr;
    // The inner call must not wait: the main thread is blocked in the outer one and handles no
    // events until that returns.
    ASSERT_TRUE(performOnThread(
        worker,
        [&] { performOnThread(QCoreApplication::instance(), [&] { backOn = QThread::currentThread(); }, Wait::No); },
        Wait::UntilDone));
    EXPECT_TRUE(QTest::qWaitFor([&] { return backOn != nullptr; }, 5000));
    EXPECT_EQ(backOn, main);
}

TEST_F(PerformOnThreadTest, NoTargetOrStoppedTargetFailsInsteadOfHanging)
{
    EXPECT_FALSE(performOnThread(nullptr, [] {}, Wait::UntilDone));
    EXPECT_FALSE(performOnThread(worker, nullptr, Wait::UntilDone));

    QThread neverStarted;
    QObject onIdleThread;
    onIdleThread.moveToThread(&neverStarted);
    bool ran = false;
    EXPECT_FALSE(performOnThread(&onIdleThread, [&] { ran = true; }, Wait::UntilDone));
    EXPECT_FALSE(performOnThread(&onIdleThread, [&] { ran = true; }, Wait::No));

    worker.stop();
    EXPECT_FALSE(performOnThread(worker, [&] { ran = true; }, Wait::UntilDone));
    EXPECT_FALSE(ran);
}

TEST_F(PerformOnThreadTest, ThrowingCallIsReportedAndTheLoopLivesOn)
{
    // False here means the callable threw, not that it never ran; the next call shows the worker
    // still takes work.
    EXPECT_FALSE(performOnThread(worker, [] { throw std::runtime_error("boom"); }, Wait::UntilDone));
    EXPECT_TRUE(performOnThread(worker, [] {}, Wait::UntilDone));
}
