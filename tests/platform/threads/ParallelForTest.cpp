#include "platform/threads/ParallelFor.h"
#include "support/HelperLimit.h"

#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace {

// How often each item of [0, count) was handed to work, and whether any span left the range.
struct Coverage {
    explicit Coverage(qsizetype count) : calls(size_t(count)) {}
    std::vector<std::atomic<int>> calls;
    std::atomic<bool> outOfRange{false};

    ParallelFor::Work work()
    {
        return [this](qsizetype from, qsizetype to) {
            if (from < 0 || to > qsizetype(calls.size()) || from >= to) {
                outOfRange = true;
                return;
            }
            for (qsizetype i = from; i < to; ++i)
                calls[size_t(i)].fetch_add(1);
        };
    }
    bool eachOnce() const
    {
        for (const std::atomic<int>& n : calls) {
            if (n.load() != 1)
                return false;
        }
        return !outOfRange.load();
    }
};

} // namespace

TEST(ParallelFor, EveryItemIsHandedOutOnceWhateverTheHelpersAndSpans)
{
    const struct {
        int helpers;
        qsizetype count;
        qsizetype span;
    } cases[] = {
        {0, 1000, 64}, {1, 1000, 64}, {3, 1000, 64},
        {3, 0, 64},      // nothing to do
        {3, 1, 64},      // one item
        {3, 64, 64},     // exactly one span
        {3, 65, 64},     // one span and one item
        {3, 1000, 1},    // an item a span
        {3, 1000, 0},    // a span of nothing is taken as one item
        {2, 10007, 37},  // spans that do not divide the range
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.helpers << " helpers, " << c.count << " items, spans of " << c.span);
        const HelperLimit limit(c.helpers);
        Coverage coverage(c.count);
        ParallelFor::run(c.count, c.span, coverage.work());
        EXPECT_TRUE(coverage.eachOnce());
    }
}

TEST(ParallelFor, WithoutHelpersEverythingRunsOnTheCaller)
{
    const HelperLimit limit(0);
    std::atomic<bool> elsewhere{false};
    const QThread* caller = QThread::currentThread();
    ParallelFor::run(5000, 16, [&](qsizetype, qsizetype) {
        if (QThread::currentThread() != caller)
            elsewhere = true;
    });
    EXPECT_FALSE(elsewhere.load());
}

TEST(ParallelFor, SeveralCallersAtOnceEachGetTheirWholeRange)
{
    // The helpers serve the newest run: an older one must still be finished, by its caller, and
    // no helper may carry one caller's work into another's range.
    const HelperLimit limit(3);
    constexpr int kCallers = 4;
    std::vector<std::unique_ptr<Coverage>> coverages;
    for (int i = 0; i < kCallers; ++i)
        coverages.push_back(std::make_unique<Coverage>(3000 + i * 101));
    std::vector<std::thread> callers;
    for (int i = 0; i < kCallers; ++i) {
        callers.emplace_back([&, i] {
            for (int round = 0; round < 20; ++round) {
                Coverage& coverage = *coverages[size_t(i)];
                for (std::atomic<int>& n : coverage.calls)
                    n.store(0);
                ParallelFor::run(qsizetype(coverage.calls.size()), 8, coverage.work());
                if (!coverage.eachOnce())
                    coverage.outOfRange = true;   // remembered past the next round's reset
            }
        });
    }
    for (std::thread& caller : callers)
        caller.join();
    for (int i = 0; i < kCallers; ++i)
        EXPECT_FALSE(coverages[size_t(i)]->outOfRange.load()) << "caller " << i;
}

TEST(ParallelFor, ACancelledRunBeginsNothingMoreAndWaitsForWhatItBegan)
{
    // A walk that stops cancels the block it began ahead, then frees the room that block's calls
    // write: no call may still be running, or begin, once cancel has returned.
    for (const int helpers : {0, 1, 3}) {
        SCOPED_TRACE(testing::Message() << helpers << " helpers");
        const HelperLimit limit(helpers);
        for (int round = 0; round < 50; ++round) {
            auto calls = std::make_unique<Coverage>(4000);
            std::atomic<int> running{0};
            ParallelFor::Run run(4000, 4, [&, work = calls->work()](qsizetype from, qsizetype to) {
                running.fetch_add(1);
                work(from, to);
                running.fetch_sub(1);
            });
            run.cancel();
            EXPECT_EQ(running.load(), 0);
            int called = 0;
            for (const std::atomic<int>& n : calls->calls) {
                EXPECT_LE(n.load(), 1);
                called += n.load();
            }
            // Without helpers nothing runs before the caller finishes, and it never will.
            if (helpers == 0) {
                EXPECT_EQ(called, 0);
            }
            run.finish();   // a cancelled run has nothing left to finish
        }
    }
}
