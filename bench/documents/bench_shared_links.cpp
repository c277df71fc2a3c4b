// Shared-link benchmark: reading a shared pointer that another thread may replace, held three
// ways: std::atomic<std::shared_ptr> (the standard library's own lock bit), a plain shared pointer
// beside a one-byte spin lock of the object's own (an index item's values), and one guarded by a
// set of spin locks shared by address, each on its own cache line.
// Every case does the same work: T reader threads each copy every object's pointer and read
// through it, P passes over N objects, while an optional writer replaces N pointers in turn.
// Each case runs in a process of its own and prints wall and CPU time (user + sys, all threads)
// and its peak resident memory. Prints figures; never fails.
//
//   bench_shared_links [--objects N] [--passes P]

#include "support/BenchOptions.h"
#include "support/BenchThreads.h"
#include "support/BenchUsage.h"

#include "documents/StripedLocks.h"
#include "platform/threads/SpinLock.h"

#include <atomic>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

using Value = std::shared_ptr<const long>;

// Each holder is about the size of an index item and allocated on its own, as items are.
struct AtomicHolder {
    char name[48] = {};
    std::atomic<Value> value;
    Value load() const { return value.load(std::memory_order_acquire); }
    void store(Value fresh) { value.store(std::move(fresh), std::memory_order_release); }
};

struct OwnLockHolder {
    char name[48] = {};
    Value value;
    mutable SpinLock lock;
    Value load() const
    {
        const std::lock_guard guard(lock);
        return value;
    }
    void store(Value fresh)
    {
        {
            const std::lock_guard guard(lock);
            value.swap(fresh);
        }
    }
};

struct alignas(64) LineSpinLock : SpinLock {};

struct StripedHolder {
    char name[48] = {};
    Value value;
    Value load() const
    {
        const std::lock_guard guard(stripedLockFor<LineSpinLock, 256>(this));
        return value;
    }
    void store(Value fresh)
    {
        {
            const std::lock_guard guard(stripedLockFor<LineSpinLock, 256>(this));
            value.swap(fresh);
        }
    }
};

template <typename Holder>
void runCase(int objects, int passes, int readers, bool writer)
{
    std::vector<std::unique_ptr<Holder>> holders;
    holders.reserve(size_t(objects));
    for (int i = 0; i < objects; ++i) {
        holders.push_back(std::make_unique<Holder>());
        holders.back()->store(std::make_shared<const long>(i));
    }
    std::atomic<long> total{0};
    const WallCpu figures = measureWallCpu([&] {
        runOnThreads(
            readers,
            [&] {
                long sum = 0;
                for (int pass = 0; pass < passes; ++pass) {
                    for (const auto& holder : holders)
                        sum += *holder->load();
                }
                total += sum;
            },
            writer ? std::function<void()>([&] {
                for (int i = 0; i < objects; ++i)
                    holders[size_t(i)]->store(std::make_shared<const long>(i));
            })
                   : nullptr);
    });
    const double loads = double(objects) * passes * readers;
    std::printf("  %5.0f ms wall  %6.0f ms cpu  %5.1f ns cpu/load  peak %6ld kB  (sum %ld)\n",
                figures.wallS * 1000, figures.cpuS * 1000, figures.cpuS * 1e9 / loads, peakRssKb(), total.load());
}

} // namespace

int main(int argc, char** argv)
{
    const int objects = benchOption(argc, argv, "--objects", "200000").toInt();
    const int passes = benchOption(argc, argv, "--passes", "20").toInt();
    const QByteArray form = benchOption(argc, argv, "--case");
    if (!form.isEmpty()) {
        const int readers = benchOption(argc, argv, "--readers", "1").toInt();
        const bool writer = benchOption(argc, argv, "--writer", "0") == "1";
        if (form == "atomic")
            runCase<AtomicHolder>(objects, passes, readers, writer);
        else if (form == "own")
            runCase<OwnLockHolder>(objects, passes, readers, writer);
        else
            runCase<StripedHolder>(objects, passes, readers, writer);
        return 0;
    }
    std::printf("shared links: %d objects, %d passes per reader\n", objects, passes);
    for (const char* writer : {"0", "1"}) {
        for (const char* readers : {"1", "4"}) {
            for (const char* name : {"atomic", "own", "striped"}) {
                std::printf("%-8s readers %s, writer %s\n", name, readers, writer);
                runProcess({argv[0], "--objects", std::to_string(objects), "--passes", std::to_string(passes),
                            "--case", name, "--readers", readers, "--writer", writer},
                           false);
            }
        }
    }
    return 0;
}
