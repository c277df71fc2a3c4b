#pragma once

// What a benchmark reads of the work it times: process CPU time (user + sys), resident memory as
// the kernel counts it (current and peak, never after handing free memory back), repeated runs
// of one piece of work timed by wall clock beside CPU time, and another program run to its end
// with its wall time, CPU time and peak memory; and beside resident memory, what the heap has handed
// out and not taken back.

#include <malloc.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

inline double cpuSecondsOf(const rusage& usage)
{
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
           + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

inline double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return cpuSecondsOf(usage);
}

inline long peakRssKb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// A line of /proc/self/status in kB ("VmRSS", "VmHWM"); 0 when it cannot be read.
inline long procStatusKb(const char* field)
{
    FILE* status = std::fopen("/proc/self/status", "r");
    if (!status)
        return 0;
    char line[256];
    long kb = 0;
    const size_t length = std::strlen(field);
    while (std::fgets(line, sizeof line, status)) {
        if (std::strncmp(line, field, length) == 0 && line[length] == ':') {
            kb = std::atol(line + length + 1);
            break;
        }
    }
    std::fclose(status);
    return kb;
}

inline long residentKb() { return procStatusKb("VmRSS"); }

// Bytes the heap has handed out and not taken back, every arena and mapped block counted: of what
// is resident, what live objects hold (the rest is free room the heap keeps, and what is not the
// heap's).
inline double heapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return double(info.uordblks + info.hblkhd);
}

// The machine's load over the last minute, as uptime(1) prints it first; 0 when unknown.
inline double loadAverage()
{
    double load = 0;
    if (FILE* file = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(file, "%lf", &load) != 1)
            load = 0;
        std::fclose(file);
    }
    return load;
}

inline double wallSeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Wall and CPU seconds of one piece of work.
struct WallCpu {
    double wallS = 0;
    double cpuS = 0;
};

template <typename Work>
WallCpu measureWallCpu(Work work)
{
    const double cpu = cpuSeconds();
    const double start = wallSeconds();
    work();
    return {wallSeconds() - start, cpuSeconds() - cpu};
}

struct RunFigures {
    double bestMs = 0;
    double medianMs = 0;
    double cpuMsPerRun = 0;
};

template <typename Work>
RunFigures measureRuns(int runs, Work work)
{
    std::vector<double> times;
    const double cpuStart = cpuSeconds();
    for (int run = 0; run < runs; ++run) {
        const auto start = std::chrono::steady_clock::now();
        work();
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    RunFigures figures;
    figures.cpuMsPerRun = (cpuSeconds() - cpuStart) * 1000.0 / runs;
    std::sort(times.begin(), times.end());
    figures.bestMs = times.front();
    figures.medianMs = times[times.size() / 2];
    return figures;
}

struct ProcessFigures {
    bool ok = false;       // started and exited with status 0
    double wall = 0;       // seconds
    double cpu = 0;        // user + sys seconds of the process and its threads
    long peakRssKb = 0;
    long minorFaults = 0;  // pages the kernel had to map in for the process
};

// Runs a program to its end, its standard output thrown away when quiet, else shared with ours.
inline ProcessFigures runProcess(const std::vector<std::string>& arguments, bool quiet)
{
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (quiet)
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    std::fflush(stdout);
    ProcessFigures figures;
    const double start = wallSeconds();
    pid_t child = 0;
    const int spawned = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return figures;
    int status = 0;
    rusage usage{};
    if (wait4(child, &status, 0, &usage) != child)
        return figures;
    figures.wall = wallSeconds() - start;
    figures.cpu = cpuSecondsOf(usage);
    figures.peakRssKb = usage.ru_maxrss;
    figures.minorFaults = usage.ru_minflt;
    figures.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return figures;
}
