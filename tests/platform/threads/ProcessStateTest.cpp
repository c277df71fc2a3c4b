/*
 * Leaves a ThreadCountGuard's scope 10000 times on each of eight threads, normally for even k and
 * by exception for odd k, and expects gThreadCount back where it started.
 */
#include "platform/threads/ProcessState.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

TEST(ThreadCountGuard, GivesBackItsCountOnEveryWayOut)
{
    const int before = gThreadCount.load();
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([] {
            for (int k = 0; k < 10000; ++k) {
                try {
                    ThreadCountGuard guard;
                    if (k % 2)
                        throw 1;
                } catch (int) {
                }
            }
        });
    }
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(gThreadCount.load(), before);
}
