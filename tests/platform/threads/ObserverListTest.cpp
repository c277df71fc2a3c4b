#include "platform/threads/ObserverList.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {

// Long enough never to be reached on a loaded machine unless the code under test hangs.
constexpr auto kHangGuard = 60s;

TEST(ObserverListTest, AddAndRemoveDuringANotificationTakeEffectAtOnce)
{
    ObserverList<int> list;
    std::vector<std::string> heard;
    ObserverList<int>::Id second = 0;
    const auto first = list.add([&](int n) {
        heard.push_back("first " + std::to_string(n));
        if (n == 1) {
            list.remove(second);
            list.add([&](int m) { heard.push_back("added " + std::to_string(m)); });
        }
    });
    second = list.add([&](int n) { heard.push_back("second " + std::to_string(n)); });
    list.add([&](int n) { heard.push_back("third " + std::to_string(n)); });

    list.notify(1);
    list.notify(2);
    list.remove(first);
    list.notify(3);

    EXPECT_EQ(heard, (std::vector<std::string>{"first 1", "third 1", "first 2", "third 2", "added 2", "third 3",
                                                "added 3"}));
}

TEST(ObserverListTest, AnObserverRemovingItselfFinishesItsCallAndIsNotCalledAgain)
{
    ObserverList<> list;
    int calls = 0;
    bool finished = false;
    ObserverList<>::Id self = 0;
    self = list.add([&] {
        ++calls;
        list.remove(self);
        // Still running after removing itself: what it captured is still there.
        finished = true;
    });
    list.notify();
    list.notify();
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(finished);
    EXPECT_TRUE(list.isEmpty());
    list.remove(self);   // unknown by now: ignored
    list.remove(0);
}

TEST(ObserverListTest, RemovalFromAnotherThreadWaitsForTheRunningCall)
{
    ObserverList<> list;
    std::promise<void> entered;
    std::promise<void> release;
    std::atomic<bool> callEnded{false};
    const auto id = list.add([&] {
        entered.set_value();
        release.get_future().wait();
        callEnded = true;
    });
    std::thread notifier([&] { list.notify(); });
    entered.get_future().wait();

    std::promise<bool> endedBeforeRemoveReturned;
    std::thread remover([&] {
        list.remove(id);
        endedBeforeRemoveReturned.set_value(callEnded.load());
    });
    auto removed = endedBeforeRemoveReturned.get_future();
    release.set_value();
    ASSERT_EQ(removed.wait_for(kHangGuard), std::future_status::ready);
    EXPECT_TRUE(removed.get());
    remover.join();
    notifier.join();
}

// The remover of one observer never waits for another: an observer that waits for the remover's
// thread (here until it has removed a second observer) does not hold that removal up.
TEST(ObserverListTest, ARemoverDoesNotWaitForAnotherObserverThatWaitsForIt)
{
    ObserverList<> list;
    std::promise<void> entered;
    std::promise<void> otherRemoved;
    std::shared_future<void> otherRemovedSeen = otherRemoved.get_future().share();
    std::atomic<bool> sawRemoval{false};
    const auto waiting = list.add([&] {
        entered.set_value();
        sawRemoval = otherRemovedSeen.wait_for(kHangGuard) == std::future_status::ready;
    });
    const auto other = list.add([] {});
    std::thread notifier([&] { list.notify(); });
    entered.get_future().wait();

    std::promise<void> done;
    std::thread remover([&] {
        list.remove(other);
        otherRemoved.set_value();
        list.remove(waiting);   // waits for the waiting observer, which now ends
        done.set_value();
    });
    ASSERT_EQ(done.get_future().wait_for(kHangGuard), std::future_status::ready);
    EXPECT_TRUE(sawRemoval);
    remover.join();
    notifier.join();
}

// Once remove() returns the observer is neither running nor called again, while other threads
// notify all the time.
TEST(ObserverListTest, NothingRunsOnceRemoveReturnsWhileOthersNotify)
{
    struct Record {
        std::atomic<bool> removed{false};
    };
    ObserverList<> list;
    std::atomic<bool> stop{false};
    std::atomic<int> lateCalls{0};
    std::vector<std::thread> notifiers;
    for (int i = 0; i < 3; ++i) {
        notifiers.emplace_back([&] {
            while (!stop.load())
                list.notify();
        });
    }
    std::vector<std::unique_ptr<Record>> records;
    for (int round = 0; round < 2000; ++round) {
        records.push_back(std::make_unique<Record>());
        Record* record = records.back().get();
        const auto id = list.add([record, &lateCalls] {
            if (record->removed.load())
                lateCalls.fetch_add(1);
        });
        list.remove(id);
        record->removed = true;
    }
    stop = true;
    for (std::thread& t : notifiers)
        t.join();
    EXPECT_EQ(lateCalls.load(), 0);
}

} // namespace
