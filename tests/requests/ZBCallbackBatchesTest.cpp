// Calls queued to a client's thread in batches: order, the thread they run on, event loops run
// from inside a call, and threads that have ended.

#include "platform/threads/PerformOnThread.h"
#include "platform/threads/ThreadContext.h"
#include "platform/threads/WorkerThread.h"
#include "requests/ZBCallbackBatches.h"

#include <gtest/gtest.h>

#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <QtTest/QTest>

#include <future>
#include <mutex>

namespace {

// What ran, in order, each with the thread it ran on.
class RunLog {
public:
    void add(const QString& entry)
    {
        const std::lock_guard<std::mutex> guard(_lock);
        _entries << entry;
        _threads << QThread::currentThread();
    }
    QStringList entries() const
    {
        const std::lock_guard<std::mutex> guard(_lock);
        return _entries;
    }
    QList<QThread*> threads() const
    {
        const std::lock_guard<std::mutex> guard(_lock);
        return _threads;
    }
    bool waitFor(qsizetype n) const
    {
        return QTest::qWaitFor([&] { return entries().size() >= n; }, 20000);
    }

private:
    mutable std::mutex _lock;
    QStringList _entries;
    QList<QThread*> _threads;
};

TEST(CallbackBatchesTest, CallsFromOtherThreadsRunOnTheirThreadInTheOrderTheyCame)
{
    ZBCallbackBatches batches;
    RunLog log;
    const std::shared_ptr<ThreadContext> here = ThreadContext::current();
    QStringList expected;
    for (int i = 0; i < 300; ++i)
        expected << QString::number(i);
    // Posted while this thread runs its loop and while it does not, so some calls find a run
    // queued and some a run under way.
    auto poster = std::async(std::launch::async, [&] {
        for (int i = 0; i < 300; ++i)
            batches.post(here, [&log, i] { log.add(QString::number(i)); });
    });
    ASSERT_TRUE(log.waitFor(300));
    poster.wait();
    EXPECT_EQ(log.entries(), expected);
    for (QThread* thread : log.threads())
        ASSERT_EQ(thread, QThread::currentThread());
}

// A client may wait in an event loop of its own, inside its callback, for a later reply: a batch
// that waited for the call under way to return would never deliver it.
TEST(CallbackBatchesTest, ACallRunningAnEventLoopStillGetsTheCallsAfterItInOrder)
{
    ZBCallbackBatches batches;
    RunLog log;
    const std::shared_ptr<ThreadContext> here = ThreadContext::current();
    bool sawLater = false;
    batches.post(here, [&] {
        log.add("first begins");
        auto later = std::async(std::launch::async, [&] { batches.post(here, [&] { log.add("later"); }); });
        later.wait();
        sawLater = QTest::qWaitFor([&] { return log.entries().contains("later"); }, 20000);
        log.add("first ends");
    });
    batches.post(here, [&] { log.add("second"); });
    ASSERT_TRUE(log.waitFor(4));
    EXPECT_TRUE(sawLater);
    EXPECT_EQ(log.entries(), (QStringList{"first begins", "second", "later", "first ends"}));
}

// The same for a client that waits in an event loop that blocks until the later call ends it: the
// call comes either before the loop's first wait or while the loop already waits.
TEST(CallbackBatchesTest, ACallWaitingInABlockingEventLoopGetsTheCallThatEndsIt)
{
    enum class Comes { BeforeTheLoopWaits, WhileTheLoopWaits };
    for (const Comes comes : {Comes::BeforeTheLoopWaits, Comes::WhileTheLoopWaits}) {
        SCOPED_TRACE(comes == Comes::BeforeTheLoopWaits ? "before the loop waits" : "while the loop waits");
        ZBCallbackBatches batches;
        RunLog log;
        const std::shared_ptr<ThreadContext> here = ThreadContext::current();
        QEventLoop* waiting = nullptr;
        const auto postLaterFromAnotherThread = [&] {
            std::async(std::launch::async, [&] {
                batches.post(here, [&] {
                    log.add("later");
                    waiting->quit();
                });
            }).wait();
        };
        batches.post(here, [&] {
            log.add("first begins");
            QEventLoop loop;
            waiting = &loop;
            if (comes == Comes::BeforeTheLoopWaits)
                postLaterFromAnotherThread();
            else
                QTimer::singleShot(0, &loop, postLaterFromAnotherThread);
            // Ends only when "later" runs: a batch that counted on this call's return would hang.
            QTimer::singleShot(20000, &loop, [&] { log.add("gave up"); loop.quit(); });
            loop.exec();
            log.add("first ends");
        });
        ASSERT_TRUE(log.waitFor(3));
        EXPECT_EQ(log.entries(), (QStringList{"first begins", "later", "first ends"}));
    }
}

TEST(CallbackBatchesTest, CallsForAThreadThatHasEndedAreDroppedWithWhatTheyHold)
{
    ZBCallbackBatches batches;
    WorkerThread worker(QStringLiteral("Ended client"));
    worker.start();
    std::shared_ptr<ThreadContext> there;
    ASSERT_TRUE(performOnThread(worker, [&] { there = ThreadContext::current(); }, Wait::UntilDone));
    RunLog log;
    batches.post(there, [&] { log.add("while running"); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return log.entries().size() == 1; }, 20000));
    worker.stop();

    auto held = std::make_shared<int>(1);
    const std::weak_ptr<int> watch = held;
    batches.post(there, [&log, held] { log.add("after the end"); });
    held.reset();
    // The thread's last moments may still take a run queued; it is dropped unrun with the thread.
    EXPECT_TRUE(QTest::qWaitFor([&] { return watch.expired(); }, 20000));
    EXPECT_EQ(log.entries(), QStringList{"while running"});
}

} // namespace
