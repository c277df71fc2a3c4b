// The real program ended by SIGTERM (as a desktop session's end or `kill` ends it) over a large
// home on an X server of the benchmark's own, and the time its end takes: from the signal to the
// process's exit, with the CPU it spent meanwhile (its whole CPU at exit, less what it had used
// when the signal came). Cases: a first start over a fresh home, ended 5 s in (the index's crawl
// under way); then starts with the store warm, ended 5 s in (searches and thumbnails under way)
// and 60 s in (at rest). Every run is printed with its exit status and the load it ran under.
// With --before, the runs alternate between that program (an earlier build) and this build's,
// over the same home, so that both see the same load; each is summed up per case.
//
//   bench_program_exit [--images N (100000)] [--tree DIR (kept tree)] [--runs N (3)] [--before PROGRAM]

#include "ProgramHome.h"

#include "support/BenchOptions.h"
#include "support/BenchSpread.h"
#include "support/BenchUsage.h"

#include <QGuiApplication>

#include <cstdio>

namespace {

struct Exits {
    QString name;
    QString program;
    std::vector<double> walls, cpus;   // per run: the end's wall and CPU seconds
    int failed = 0;                    // runs that hung or exited with another status than 0
};

// CPU seconds of every child this process has waited for.
double childrenCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return cpuSecondsOf(usage);
}

void timeOneExit(Exits& exits, const QString& caseName, double afterSeconds, const QStringList& environment)
{
    BenchChild vosk;
    vosk.start(exits.program, {}, environment);
    vosk.waitFor([] { return false; }, afterSeconds);
    const double cpuBefore = vosk.cpuSeconds();
    const double childrenBefore = childrenCpuSeconds();
    const double signalled = wallSeconds();
    const int status = vosk.terminate(60);
    const double wall = wallSeconds() - signalled;
    // The child's whole CPU comes in with its reaping; a hung one was killed and counts too.
    const double cpu = childrenCpuSeconds() - childrenBefore - cpuBefore;
    std::printf("%-10s %-22s exit %6.3f s  cpu %6.3f s  (cpu before the signal %6.2f s)  status %d  load %.2f\n",
                qPrintable(exits.name), qPrintable(caseName), wall, cpu, cpuBefore, status, loadAverage());
    if (status != 0) {
        ++exits.failed;
        return;
    }
    exits.walls.push_back(wall);
    exits.cpus.push_back(cpu);
}

void summarise(const Exits& exits, const QString& caseName)
{
    const Spread wall = spreadOf(exits.walls);
    const Spread cpu = spreadOf(exits.cpus);
    std::printf("%s, %s: exit median %.3f s (%.3f to %.3f), cpu median %.3f s (%.3f to %.3f); %d runs failed\n",
                qPrintable(exits.name), qPrintable(caseName), wall.median, wall.low, wall.high, cpu.median, cpu.low,
                cpu.high, exits.failed);
}

// Runs the case on each program in turn, runs times, then sums each up.
void runCase(const std::vector<Exits>& programs, const QString& caseName, double afterSeconds, int runs,
             const QStringList& environment)
{
    std::vector<Exits> results = programs;
    for (int run = 0; run < runs; ++run) {
        for (Exits& exits : results)
            timeOneExit(exits, caseName, afterSeconds, environment);
    }
    for (const Exits& exits : results)
        summarise(exits, caseName);
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    ProgramHome home(argc, argv);
    const int images = home.images();
    const int runs = benchOption(argc, argv, "--runs", "3").toInt();
    std::printf("bench_program_exit: load %.2f at start; %d images, %d runs a case\n", loadAverage(), images, runs);
    if (!home.ready())
        return 1;
    const QStringList environment = home.environment();

    std::vector<Exits> programs{{QStringLiteral("this build"), QStringLiteral(VOSK_PROGRAM), {}, {}, 0}};
    const QString before = QString::fromLocal8Bit(benchOption(argc, argv, "--before"));
    if (!before.isEmpty())
        programs.insert(programs.begin(), Exits{QStringLiteral("before"), before, {}, {}, 0});

    // Each program's first start over a home of its own would need a tree each; the first start is
    // this build's alone, and its store is then finished by a start left to run until its images show.
    runCase({programs.back()}, QStringLiteral("first start, 5 s in"), 5, 1, environment);
    {
        BenchChild finishing;
        finishing.start(QStringLiteral(VOSK_PROGRAM), {}, environment);
        const double shown = finishing.waitForText("images shown", 600);
        finishing.waitFor([] { return false; }, 10);
        std::printf("store finished: images shown at %.2f s, ended with %d\n", shown, finishing.terminate(60));
    }
    runCase(programs, QStringLiteral("warm start, 5 s in"), 5, runs, environment);
    runCase(programs, QStringLiteral("warm start, 60 s in"), 60, runs, environment);
    std::printf("load %.2f at end\n", loadAverage());
    return 0;
}
