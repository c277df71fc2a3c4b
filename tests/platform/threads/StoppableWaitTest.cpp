#include "platform/threads/StoppableWait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace std::chrono_literals;

namespace {

// A thread in an hour's stoppable wait, which stop ends; whole is its answer. An ask is counted in
// asked once answered, so a stop set as soon as the count moves is not read by the ask that moved
// it, however the threads are scheduled.
std::thread longWaiter(const std::atomic<bool>& stop, std::atomic<int>& asked, std::atomic<bool>& whole)
{
    return std::thread([&] {
        whole = waitUnless(1h, [&] {
            const bool stopNow = stop.load();
            ++asked;
            return stopNow;
        });
    });
}

void waitUntilAsked(const std::atomic<int>& asked, int times)
{
    while (asked.load() < times)
        std::this_thread::yield();
}

} // namespace

TEST(StoppableWait, AWholeWaitPassesAndAStopAlreadySetWaitsNotAtAll)
{
    int asked = 0;
    EXPECT_TRUE(waitUnless(30ms, [&] { return ++asked, false; }));
    EXPECT_EQ(asked, 1) << "asked when the wait began, and not again without a wake";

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
    std::atomic<int> asked{0};
    std::atomic<bool> whole{true};
    std::thread waiter = longWaiter(stop, asked, whole);
    // The stop comes once the wait has begun, however late the thread ran.
    waitUntilAsked(asked, 1);
    const auto stopped = std::chrono::steady_clock::now();
    stop = true;
    wakeStoppableWaits();
    waiter.join();
    EXPECT_FALSE(whole.load());
    EXPECT_LT(std::chrono::steady_clock::now() - stopped, 10s);
}

// A program at rest with a pass waiting must not wake for it: the stop is asked when the wait
// begins and again only when woken (a look every tenth of a second cost ten wake-ups a second).
TEST(StoppableWait, AWaitingThreadAsksItsStopOnlyWhenWoken)
{
    std::atomic<int> asked{0};
    std::atomic<bool> stop{false};
    std::atomic<bool> whole{true};
    std::thread waiter = longWaiter(stop, asked, whole);
    waitUntilAsked(asked, 1);
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(asked.load(), 1);

    wakeStoppableWaits();   // woken with its stop still clear: it asks, and waits on
    waitUntilAsked(asked, 2);
    stop = true;
    wakeStoppableWaits();
    waiter.join();
    EXPECT_FALSE(whole.load());
    EXPECT_EQ(asked.load(), 3);
}
