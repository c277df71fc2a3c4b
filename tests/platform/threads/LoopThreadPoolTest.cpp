#include "platform/threads/LoopThreadPool.h"
#include "platform/threads/ProcessState.h"
#include "platform/threads/StoppableWait.h"

#include "support/SpawnedChild.h"

#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>
#include <vector>

namespace {

// Pools are never destroyed: each test makes its own and keeps it here.
LoopThreadPool& newPool(int maxIdle, ThreadCounting counting = ThreadCounting::NotCounted)
{
    static auto* pools = new std::vector<LoopThreadPool*>;
    pools->push_back(new LoopThreadPool(QStringLiteral("test pool"), counting, maxIdle));
    return *pools->back();
}

// The thread a lease's posted calls run on.
QThread* threadOf(LoopThreadPool::Lease& lease)
{
    std::promise<QThread*> thread;
    if (!lease.post([&] { thread.set_value(QThread::currentThread()); }))
        return nullptr;
    return thread.get_future().get();
}

class PoolTerminating {
public:
    PoolTerminating() { gIsTerminating = true; }
    ~PoolTerminating() { gIsTerminating = false; }
};

} // namespace

TEST(LoopThreadPool, CallsPostedBeforeANewThreadRunsKeepTheirOrder)
{
    LoopThreadPool& pool = newPool(1);
    const LoopThreadPool::LeaseRef lease = pool.lend();
    ASSERT_NE(lease, nullptr);
    std::mutex lock;
    std::vector<int> order;
    std::atomic<bool> allOnOneThread{true};
    std::atomic<QThread*> first{nullptr};
    // Posted from two threads at once while the new thread may still be starting.
    const auto postRange = [&](int from, int to) {
        for (int i = from; i < to; ++i) {
            ASSERT_TRUE(lease->post([&, i] {
                QThread* expected = nullptr;
                if (!first.compare_exchange_strong(expected, QThread::currentThread()) && expected != QThread::currentThread())
                    allOnOneThread = false;
                const std::lock_guard guard(lock);
                order.push_back(i);
            }));
        }
    };
    std::thread other([&] { postRange(1000, 1200); });
    postRange(0, 200);
    other.join();
    ASSERT_TRUE(QTest::qWaitFor([&] { const std::lock_guard guard(lock); return order.size() == 400; }, 10000));
    EXPECT_TRUE(allOnOneThread.load());
    EXPECT_NE(first.load(), QThread::currentThread());
    // Each poster's calls in the order it posted them.
    int lastOwn = -1, lastOther = 999;
    for (int i : order) {
        int& last = i < 1000 ? lastOwn : lastOther;
        EXPECT_EQ(i, last + 1);
        last = i;
    }
}

TEST(LoopThreadPool, AHeldThreadIsItsHoldersAloneAndTheLastGivenBackIsLentFirst)
{
    LoopThreadPool& pool = newPool(2);
    LoopThreadPool::LeaseRef a = pool.lend();
    LoopThreadPool::LeaseRef b = pool.lend();
    ASSERT_TRUE(a && b);
    QThread* const threadA = threadOf(*a);
    QThread* const threadB = threadOf(*b);
    ASSERT_TRUE(threadA && threadB);
    EXPECT_NE(threadA, threadB);
    EXPECT_EQ(pool.leaseOfCurrentThread(), nullptr) << "the test's thread is none of the pool's";

    // A share taken on a lease's own thread keeps the thread after the lender lets go.
    std::promise<LoopThreadPool::LeaseRef> shared;
    ASSERT_TRUE(a->post([&] { shared.set_value(pool.leaseOfCurrentThread()); }));
    LoopThreadPool::LeaseRef share = shared.get_future().get();
    EXPECT_EQ(share, a);
    a.reset();
    EXPECT_EQ(pool.idleCount(), 0);
    LoopThreadPool::LeaseRef c = pool.lend();
    ASSERT_NE(c, nullptr);
    EXPECT_NE(threadOf(*c), threadA) << "a thread someone holds is never lent";
    EXPECT_EQ(pool.threadCount(), 3);

    share.reset();
    b.reset();
    EXPECT_EQ(pool.idleCount(), 2);
    LoopThreadPool::LeaseRef again = pool.lend();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(threadOf(*again), threadB) << "the thread given back last is lent first";
    EXPECT_EQ(pool.threadCount(), 3) << "no thread started while one was idle";
}

TEST(LoopThreadPool, IdleThreadsBeyondTheLimitEndAndTheRestEndWhenTerminating)
{
    const int before = gThreadCount.load();
    LoopThreadPool& pool = newPool(1, ThreadCounting::Counted);
    std::vector<LoopThreadPool::LeaseRef> leases;
    std::vector<QThread*> threads;
    for (int i = 0; i < 3; ++i) {
        leases.push_back(pool.lend());
        ASSERT_NE(leases.back(), nullptr);
        threads.push_back(threadOf(*leases.back()));
    }
    EXPECT_EQ(gThreadCount.load(), before + 3);
    leases.clear();   // given back in order: the first waits longest
    EXPECT_TRUE(QTest::qWaitFor([&] { return pool.threadCount() == 1; }, 10000));
    EXPECT_EQ(pool.idleCount(), 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return gThreadCount.load() == before + 1; }, 10000));
    LoopThreadPool::LeaseRef kept = pool.lend();
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(threadOf(*kept), threads.back()) << "the warmest thread is the one kept";

    PoolTerminating terminating;
    EXPECT_EQ(pool.lend(), nullptr);
    EXPECT_EQ(threadOf(*kept), threads.back()) << "a held thread serves its holder until given back";
    kept.reset();
    EXPECT_TRUE(QTest::qWaitFor([&] { return pool.threadCount() == 0; }, 10000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return gThreadCount.load() == before; }, 10000));
}

// A holder on the thread posts its last call and gives the lease back while the process is
// ending: the thread ends, but only after that call.
TEST(LoopThreadPool, ACallPostedAsTheLastLeaseGoesRunsBeforeTheThreadEnds)
{
    LoopThreadPool& pool = newPool(1, ThreadCounting::Counted);
    LoopThreadPool::LeaseRef lease = pool.lend();
    ASSERT_NE(lease, nullptr);
    const LoopThreadPool::ThreadRef thread = lease->thread();
    ASSERT_NE(threadOf(*lease), nullptr);
    PoolTerminating terminating;
    std::atomic<bool> ran{false};
    ASSERT_TRUE(thread->post([&] {
        ASSERT_TRUE(thread->post([&] { ran = true; }));
        lease.reset();
    }));
    EXPECT_TRUE(QTest::qWaitFor([&] { return pool.threadCount() == 0; }, 10000));
    EXPECT_TRUE(ran.load());
    EXPECT_FALSE(thread->post([] {})) << "an ended thread takes no call";
}

// Idle threads wait for what is posted to them and nothing else: the shut-down wakes them, and they
// end, whatever the pool's limit. A thread lent meanwhile serves its holder until given back. Run in
// a process of its own (below): the shut-down is for good.
TEST(LoopThreadPoolChild, DISABLED_TheShutDownEndsIdleThreadsAtOnce)
{
    const int before = gThreadCount.load();
    LoopThreadPool& pool = newPool(3, ThreadCounting::Counted);
    std::vector<LoopThreadPool::LeaseRef> leases;
    for (int i = 0; i < 3; ++i) {
        leases.push_back(pool.lend());
        ASSERT_NE(leases.back(), nullptr);
        ASSERT_NE(threadOf(*leases.back()), nullptr);
    }
    LoopThreadPool::LeaseRef kept = std::move(leases.back());
    leases.clear();
    ASSERT_TRUE(QTest::qWaitFor([&] { return pool.idleCount() == 2; }, 10000));

    setTerminating();
    EXPECT_TRUE(QTest::qWaitFor([&] { return pool.threadCount() == 1; }, 10000))
        << "idle threads went on waiting after the shut-down";
    EXPECT_NE(threadOf(*kept), nullptr) << "a held thread serves its holder until given back";
    kept.reset();
    EXPECT_TRUE(QTest::qWaitFor([&] { return pool.threadCount() == 0; }, 10000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return gThreadCount.load() == before; }, 10000));
}

TEST(LoopThreadPool, TheShutDownEndsIdleThreadsAtOnce)
{
    expectChildTestPasses(u"LoopThreadPoolChild.DISABLED_TheShutDownEndsIdleThreadsAtOnce"_qs);
}
