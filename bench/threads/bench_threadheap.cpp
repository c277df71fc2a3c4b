// What making a thread's heap room ahead (ThreadHeap::reserve) costs the thread that asks, and what
// it saves it: a new thread in a process of its own (so its heap is a new one, as a crawl walker's
// or a listing helper's is) makes room for 8 MB in each way the heap offers, then allocates and
// fills 8 MB in blocks of 16 to 4,000 bytes. Printed per run: the reserve's wall and CPU time (a
// stall shows as wall far beyond CPU), the fill's wall and CPU time, the thread's page faults in
// both, and the two together; with "no reserve" as the reference. Every run is printed with the
// load it ran under, then each way's medians. --busy N keeps N threads spinning meanwhile, as a
// machine whose every core is busy (where the kernel's waits for other cores show).
//
//   bench_threadheap [--runs N (9)] [--megabytes M (8)] [--busy N (0)]

#include "support/BenchOptions.h"
#include "support/BenchSpread.h"
#include "support/BenchUsage.h"

#include "platform/threads/ThreadHeap.h"

#include <QByteArray>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <thread>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct Run {
    double reserveWall = 0, reserveCpu = 0;
    double fillWall = 0, fillCpu = 0;
    long faults = 0;
};

double threadCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

long threadFaults()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt + usage.ru_majflt;
}

// On a new thread: the reserve (none when firstPages is empty), then the fill.
Run measure(std::optional<ThreadHeap::FirstPages> firstPages, std::size_t bytes)
{
    Run run;
    std::thread([&] {
        const long faultsBefore = threadFaults();
        double wall = wallSeconds(), cpu = threadCpuSeconds();
        if (firstPages)
            ThreadHeap::reserve(bytes, *firstPages);
        run.reserveWall = wallSeconds() - wall;
        run.reserveCpu = threadCpuSeconds() - cpu;
        wall = wallSeconds();
        cpu = threadCpuSeconds();
        std::vector<void*> blocks;
        std::size_t made = 0;
        for (std::size_t i = 0; made < bytes; ++i) {
            const std::size_t size = 16 + (i * 97) % 4000;
            void* block = std::malloc(size);
            std::memset(block, int(i), size);
            blocks.push_back(block);
            made += size;
        }
        run.fillWall = wallSeconds() - wall;
        run.fillCpu = threadCpuSeconds() - cpu;
        run.faults = threadFaults() - faultsBefore;
        for (void* block : blocks)
            std::free(block);
    }).join();
    return run;
}

// The run in a child process, so the thread's heap is a new one and no earlier run's is reused.
bool measureInChild(std::optional<ThreadHeap::FirstPages> firstPages, std::size_t bytes, Run& run)
{
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0)
        return false;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeEnds[0]);
        const Run measured = measure(firstPages, bytes);
        const bool written = ::write(pipeEnds[1], &measured, sizeof measured) == ssize_t(sizeof measured);
        ::_exit(written ? 0 : 1);
    }
    ::close(pipeEnds[1]);
    const bool read = child > 0 && ::read(pipeEnds[0], &run, sizeof run) == ssize_t(sizeof run);
    ::close(pipeEnds[0]);
    int status = 0;
    if (child > 0)
        ::waitpid(child, &status, 0);
    return read && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

struct Way {
    const char* name;
    std::optional<ThreadHeap::FirstPages> firstPages;
    std::vector<double> reserveWalls, reserveCpus, fillWalls, fillCpus, totalWalls, faults;
};

} // namespace

int main(int argc, char** argv)
{
    const int runs = benchOption(argc, argv, "--runs", "9").toInt();
    const std::size_t bytes = std::size_t(benchOption(argc, argv, "--megabytes", "8").toInt()) << 20;
    const int busy = benchOption(argc, argv, "--busy", "0").toInt();
    std::printf("bench_threadheap: load %.2f at start; %d runs, %zu MB a thread, %d threads kept busy\n", loadAverage(),
                runs, bytes >> 20, busy);
    std::atomic<bool> spin{true};
    std::vector<std::thread> spinners;
    for (int i = 0; i < busy; ++i) {
        spinners.emplace_back([&spin] {
            while (spin.load(std::memory_order_relaxed)) {
            }
        });
    }
    std::vector<Way> ways{{"no reserve", std::nullopt, {}, {}, {}, {}, {}, {}},
                          {"first pages left small", ThreadHeap::FirstPages::LeftSmall, {}, {}, {}, {}, {}, {}},
                          {"first pages paged in", ThreadHeap::FirstPages::PagedIn, {}, {}, {}, {}, {}, {}}};
    // The ways take turns, so each sees the same load.
    for (int i = 0; i < runs; ++i) {
        for (Way& way : ways) {
            Run run;
            if (!measureInChild(way.firstPages, bytes, run)) {
                std::printf("%-24s run %d failed\n", way.name, i);
                continue;
            }
            std::printf("%-24s run %d: reserve %8.3f ms wall %8.3f ms cpu; fill %7.3f ms wall %7.3f ms cpu, "
                        "%5ld faults; together %8.3f ms wall  load %.2f\n",
                        way.name, i, run.reserveWall * 1e3, run.reserveCpu * 1e3, run.fillWall * 1e3, run.fillCpu * 1e3,
                        run.faults, (run.reserveWall + run.fillWall) * 1e3, loadAverage());
            way.reserveWalls.push_back(run.reserveWall * 1e3);
            way.reserveCpus.push_back(run.reserveCpu * 1e3);
            way.fillWalls.push_back(run.fillWall * 1e3);
            way.fillCpus.push_back(run.fillCpu * 1e3);
            way.totalWalls.push_back((run.reserveWall + run.fillWall) * 1e3);
            way.faults.push_back(double(run.faults));
        }
    }
    spin = false;
    for (std::thread& spinner : spinners)
        spinner.join();
    for (const Way& way : ways) {
        const Spread reserve = spreadOf(way.reserveWalls);
        const Spread total = spreadOf(way.totalWalls);
        std::printf("%-24s medians: reserve %.3f ms wall (worst %.3f) %.3f ms cpu; fill %.3f ms wall %.3f ms cpu, "
                    "%.0f faults; together %.3f ms wall (worst %.3f)\n",
                    way.name, reserve.median, reserve.high, spreadOf(way.reserveCpus).median, spreadOf(way.fillWalls).median,
                    spreadOf(way.fillCpus).median, spreadOf(way.faults).median, total.median, total.high);
    }
    std::printf("load %.2f at end\n", loadAverage());
    return 0;
}
