#include "platform/threads/StartSteps.h"

#include "platform/threads/ProcessState.h"
#include "platform/threads/StoppableWait.h"
#include "support/SpawnedChild.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

namespace {

// A step that holds the start until the test lets it go.
class HeldStep {
public:
    StartSteps::Step step()
    {
        return [this] {
            std::unique_lock guard(_lock);
            _entered = true;
            _changed.notify_all();
            _changed.wait(guard, [this] { return _released; });
        };
    }
    void waitUntilEntered()
    {
        std::unique_lock guard(_lock);
        _changed.wait(guard, [this] { return _entered; });
    }
    void release()
    {
        const std::lock_guard guard(_lock);
        _released = true;
        _changed.notify_all();
    }

private:
    std::mutex _lock;
    std::condition_variable _changed;
    bool _entered = false;
    bool _released = false;
};

// Whoever needs a step (a request that stands on the loaded index) is held until that step has
// run, not released by an earlier one, and not held by a later one.
TEST(StartSteps, AWaiterIsAnsweredOnceItsStepHasRun)
{
    StartSteps nothingBegun(QStringLiteral("test start"));
    EXPECT_TRUE(nothingBegun.waitForStep(0)) << "what never began holds nobody up";

    HeldStep first, second;
    std::atomic<int> ran{0};
    std::atomic<bool> ownStepDone{true}, stepBeforeDone{false};
    StartSteps steps(QStringLiteral("test start"));
    const auto last = [&] {
        ++ran;
        // A step that asks for itself is answered at once rather than waiting for its own end.
        ownStepDone = steps.waitForStep(3);
        stepBeforeDone = steps.waitForStep(2);
    };
    ASSERT_TRUE(steps.start({first.step(), [&] { ++ran; }, second.step(), last}));
    EXPECT_FALSE(steps.start({[&] { ++ran; }})) << "a start runs once";

    std::atomic<bool> answered{false};
    auto waiter = std::async(std::launch::async, [&] {
        const bool done = steps.waitForStep(1);
        answered = true;
        return done;
    });
    first.waitUntilEntered();
    EXPECT_FALSE(steps.stepDone(0));
    EXPECT_FALSE(answered.load()) << "answered while the step before the one it needs still ran";
    first.release();
    EXPECT_TRUE(waiter.get());
    EXPECT_TRUE(steps.stepDone(1));

    // The step it needs is done while a later one is under way.
    second.waitUntilEntered();
    EXPECT_TRUE(steps.waitForStep(1));
    EXPECT_FALSE(steps.stepDone(2));
    second.release();
    EXPECT_TRUE(steps.waitForStep(3));
    EXPECT_FALSE(steps.waitForStep(4)) << "a step that does not exist is never done";
    steps.finish();
    EXPECT_EQ(ran.load(), 2);
    EXPECT_FALSE(ownStepDone.load());
    EXPECT_TRUE(stepBeforeDone.load());
}

// Run only as the child of the test below: the termination is for good.
TEST(StartStepsChild, DISABLED_ATerminationReleasesWaitersAndSkipsTheStepsNotBegun)
{
    HeldStep loading;
    std::atomic<bool> laterRan{false};
    StartSteps steps(QStringLiteral("test start"));
    ASSERT_TRUE(steps.start({loading.step(), [&] { laterRan = true; }}));
    auto waiter = std::async(std::launch::async, [&] { return steps.waitForStep(0); });
    loading.waitUntilEntered();

    // The window closes while the store loads: a request waiting for it gets no answer, at once,
    // though the load itself runs on.
    setTerminating();
    EXPECT_FALSE(waiter.get());
    EXPECT_FALSE(steps.stepDone(0));

    // The shut-down waits for the step under way, and nothing later begins.
    auto finished = std::async(std::launch::async, [&] { steps.finish(); });
    loading.release();
    finished.get();
    EXPECT_TRUE(steps.stepDone(0));
    EXPECT_FALSE(laterRan.load());
    EXPECT_TRUE(steps.waitForStep(0));
    EXPECT_FALSE(steps.waitForStep(1));
}

TEST(StartSteps, ATerminationReleasesWaitersAndSkipsTheStepsNotBegun)
{
    expectChildTestPasses(
        QStringLiteral("StartStepsChild.DISABLED_ATerminationReleasesWaitersAndSkipsTheStepsNotBegun"));
}

} // namespace
