#include "platform/threads/StoppableWait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace std::chrono_literals;

TEST(StoppableWait, AWholeWaitPassesAndAStopAlreadySetWaitsNotAtAll)
{
    int asked = 0;
    EXPECT_TRUE(waitUnless(30ms, [&] { return ++asked, false; }));
    EXPECT_GE(asked, 2) << "asked before the wait and again once it passed";

    asked = 0;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(waitUnless(1h, [&] { return ++asked, true; }));
    EXPECT_EQ(asked, 1);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
}

// A thread paused for a long while (the background passes wait half a minute after launch) ends
// soon after the stop, rather than when its wait would have passed.
TEST(StoppableWait, AStopDuringALongWaitEndsIt)
{
    std::atomic<bool> stop{false};
    std::atomic<bool> whole{true};
    std::thread waiter([&] { whole = waitUnless(1h, [&] { return stop.load(); }); });
    std::this_thread::sleep_for(50ms);
    const auto stopped = std::chrono::steady_clock::now();
    stop = true;
    waiter.join();
    EXPECT_FALSE(whole.load());
    EXPECT_LT(std::chrono::steady_clock::now() - stopped, 10s);
}
