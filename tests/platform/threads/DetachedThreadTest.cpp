#include "platform/threads/DetachedThread.h"
#include "platform/threads/ProcessState.h"
#include "support/SpawnedChild.h"

#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <stdexcept>
#include <thread>

#include <unistd.h>

namespace {

// Sets gIsTerminating for the scope; the flag is process-wide and other tests need it clear.
class ScopedTerminating {
public:
    ScopedTerminating() { gIsTerminating = true; }
    ~ScopedTerminating() { gIsTerminating = false; }
};

bool countFallsTo(int value)
{
    return QTest::qWaitFor([value] { return gThreadCount.load() == value; }, 10000);
}

// What a thread does after its body returned (its thread-locals' destructors, Qt's record of it),
// made slow, and saying when it is done.
struct SlowThreadEnd {
    ~SlowThreadEnd()
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        const char said[] = "the thread's end ran before the process's\n";
        [[maybe_unused]] const ssize_t written = ::write(STDOUT_FILENO, said, sizeof said - 1);
    }
};

} // namespace

// Run only as the child of the test below: the process ends at once after the body returned.
TEST(DetachedThreadChild, DISABLED_EndsWithAThreadStillEnding)
{
    auto returned = std::make_shared<std::promise<void>>();
    ASSERT_TRUE(startDetachedThread(
        QStringLiteral("slow end"),
        [returned] {
            thread_local SlowThreadEnd slowEnd;
            (void)slowEnd;
            returned->set_value();
        },
        ThreadCounting::Counted));
    returned->get_future().wait();
}

// The process's clean-up (our statics, Qt's) waits until every detached thread has wholly ended.
TEST(DetachedThread, TheProcessEndsAfterItsThreadsHaveWhollyEnded)
{
    SpawnedChild child({QStringLiteral("--gtest_filter=DetachedThreadChild.DISABLED_EndsWithAThreadStillEnding"),
                        QStringLiteral("--gtest_also_run_disabled_tests")},
                       {}, SpawnedChild::Read::OutputAndErrors);
    ASSERT_TRUE(child.started());
    EXPECT_EQ(child.waitForExit(), 0) << child.output().toStdString();
    EXPECT_TRUE(child.output().contains("[  PASSED  ] 1 test.")) << child.output().toStdString();
    EXPECT_TRUE(child.output().contains("the thread's end ran before the process's")) << child.output().toStdString();
}

TEST(DetachedThread, CountedThreadsAreCountedUntilTheirBodiesEnd)
{
    const int before = gThreadCount.load();
    std::promise<void> gate;
    std::shared_future<void> opened = gate.get_future().share();
    std::atomic<int> finished{0};
    for (int i = 0; i < 8; ++i) {
        ASSERT_TRUE(startDetachedThread(
            QStringLiteral("counted %1").arg(i),
            [opened, &finished, i] {
                opened.wait();
                ++finished;
                if (i == 3)
                    throw std::runtime_error("a worker that throws still gives its count back");
            },
            ThreadCounting::Counted));
    }
    EXPECT_EQ(gThreadCount.load(), before + 8) << "counted from the start, before any body ran";
    gate.set_value();
    EXPECT_TRUE(countFallsTo(before));
    EXPECT_EQ(finished.load(), 8);
}

TEST(DetachedThread, UncountedThreadLeavesTheCountAlone)
{
    const int before = gThreadCount.load();
    std::promise<void> gate;
    auto done = std::make_shared<std::promise<void>>();   // shared: the thread may still hold it after the wait
    std::shared_future<void> opened = gate.get_future().share();
    ASSERT_TRUE(startDetachedThread(QStringLiteral("uncounted"), [opened, done] { opened.wait(); done->set_value(); },
                                    ThreadCounting::NotCounted));
    EXPECT_EQ(gThreadCount.load(), before);
    gate.set_value();
    done->get_future().wait();
}

TEST(DetachedThread, NoCountedThreadStartsOnceTerminating)
{
    const int before = gThreadCount.load();
    std::atomic<bool> ran{false};
    {
        ScopedTerminating terminating;
        EXPECT_FALSE(startDetachedThread(QStringLiteral("late"), [&] { ran = true; }, ThreadCounting::Counted));
        EXPECT_EQ(gThreadCount.load(), before);

        auto done = std::make_shared<std::promise<void>>();
        EXPECT_TRUE(startDetachedThread(QStringLiteral("uncounted late"), [done] { done->set_value(); },
                                        ThreadCounting::NotCounted));
        done->get_future().wait();
    }
    EXPECT_FALSE(ran.load());
    EXPECT_FALSE(startDetachedThread(QStringLiteral("no body"), nullptr, ThreadCounting::Counted));
    EXPECT_EQ(gThreadCount.load(), before);
}
