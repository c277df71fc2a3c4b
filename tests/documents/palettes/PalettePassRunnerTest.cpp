#include "documents/palettes/PalettePassRunner.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

TEST(PalettePassRunner, ResumeIndex)
{
    struct Case {
        qsizetype lowWater, start, expected;
    };
    const Case cases[] = {
        {0, 0, 0}, {1, 0, 0}, {1000, 0, 0}, {1001, 0, 1000}, {2345, 0, 2000},
        {2001, 2000, 2000}, {2000, 2000, 2000}, {3001, 2000, 3000}, {500, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(palettePassResumeIndex(c.lowWater, c.start, 1000), c.expected) << c.lowWater << " from " << c.start;
}

// A pass stopped once item 2345 is done has every item before it done, whatever the order the
// workers finished in, and resumes at 2000; the resumed run does the rest, each item once.
TEST(PalettePassRunner, StopAt2345ResumesAt2000OnAnyNumberOfThreads)
{
    for (int threads : {1, 3, 8}) {
        const qsizetype count = 3100;
        std::vector<std::atomic<int>> runs(static_cast<size_t>(count));
        std::atomic<bool> stop{false};
        qsizetype saved = 0;
        std::vector<qsizetype> lowWaters;
        PalettePassRunner runner;
        runner.threads = threads;
        runner.step = [&](qsizetype index) {
            // A worker handed 2345 may be descheduled while the others run to the end: the later
            // items wait for the stop, as a slow item would hold them on a busy machine.
            while (index > 2345 && !stop.load())
                std::this_thread::yield();
            ++runs[size_t(index)];
            if (index == 2345)
                stop = true;
            return index % 2 == 0;
        };
        runner.shouldStop = [&] { return stop.load(); };
        runner.report = [&](const PalettePassProgress& progress) {
            lowWaters.push_back(progress.lowWater);
            saved = palettePassResumeIndex(progress.lowWater, 0, 1000);
        };
        EXPECT_FALSE(runner.run(0, count)) << threads;
        EXPECT_TRUE(std::is_sorted(lowWaters.begin(), lowWaters.end()));
        EXPECT_EQ(saved, 2000) << threads;
        for (qsizetype i = 0; i <= 2345; ++i)
            ASSERT_EQ(runs[size_t(i)].load(), 1) << i << " on " << threads;

        stop = false;
        runner.step = [&](qsizetype index) {
            ++runs[size_t(index)];
            return true;
        };
        PalettePassProgress last;
        runner.report = [&](const PalettePassProgress& progress) { last = progress; };
        EXPECT_TRUE(runner.run(saved, count));
        EXPECT_EQ(last.lowWater, count);
        EXPECT_EQ(last.done, count - 2000);
        EXPECT_EQ(last.worked, count - 2000);
        for (qsizetype i = 2346; i < count; ++i)
            ASSERT_GE(runs[size_t(i)].load(), 1) << i << " on " << threads;
    }
}

TEST(PalettePassRunner, EmptyAndOutOfRangeStarts)
{
    PalettePassRunner runner;
    int steps = 0;
    std::mutex lock;
    runner.step = [&](qsizetype) {
        std::lock_guard guard(lock);
        ++steps;
        return false;
    };
    EXPECT_TRUE(runner.run(0, 0));
    EXPECT_TRUE(runner.run(10, 5)) << "a start beyond the end does nothing";
    EXPECT_EQ(steps, 0);
    EXPECT_TRUE(runner.run(3, 5));
    EXPECT_EQ(steps, 2);
}
