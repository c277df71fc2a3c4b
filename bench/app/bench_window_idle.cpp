// An open browser window at rest. The program's start-up runs in this process (offscreen) over a
// home of generated images; once the index's first pass is done and the server has settled, the
// process is left idle for three equal spans: without a window, with the first window open (its
// results, clouds and thumbnails shown, then left alone), and without a window again after it
// closed. Each span prints its wall time beside CPU time (user + sys), the share of a core, the
// main thread's timer events and all its events per second, and the voluntary context switches
// per second of the main thread and of the whole process (threads that ended within the span take
// their switches with them, so that figure can come out low, even negative). The window's own cost is its span less
// the mean of the other two (goal: under 0.5% of a core). Memory as resident set (current, peak).
//
//   bench_window_idle [--seconds N (each span, 60)] [--images N (2000)] [--tree DIR (kept tree)]
//                     [--settle N (seconds before the first span, 30)]

#include "BenchWindow.h"
#include "WakeUps.h"

#include "support/BenchApplication.h"
#include "support/BenchOptions.h"
#include "support/BenchUsage.h"

#include "app/VKAppDelegate.h"
#include "app/VKBrowserWindowController.h"
#include "results/VKResultsSectionViewController.h"

#include <QApplication>

#include <cmath>
#include <cstdio>

namespace {

struct Span {
    double wall = 0;
    double cpu = 0;
    WakeCounts wakes;

    double coreShare() const { return cpu / wall; }
};

Span idleSpan(const WakeUps& wakeUps, double seconds)
{
    const WakeCounts start = wakeUps.read();
    Span span;
    const WallCpu figures = measureWallCpu([&] { BenchWindow::runEventLoopFor(seconds); });
    span.wall = figures.wallS;
    span.cpu = figures.cpuS;
    span.wakes = wakeUps.read() - start;
    return span;
}

void print(const char* name, const Span& span)
{
    std::printf("%-22s wall %6.1f s  cpu %6.3f s  %6.3f%% of a core  timers %6.1f/s  events %6.1f/s  "
                "switches main %6.1f/s all %7.1f/s\n",
                name, span.wall, span.cpu, 100.0 * span.coreShare(), span.wakes.timerEvents / span.wall,
                span.wakes.events / span.wall, span.wakes.mainThreadSwitches / span.wall,
                span.wakes.processSwitches / span.wall);
}

} // namespace

int main(int argc, char** argv)
{
    const BenchApplication application(argc, argv);
    const double seconds = benchOption(argc, argv, "--seconds", "60").toDouble();
    const int images = benchOption(argc, argv, "--images", "2000").toInt();
    const QString keptTree = QString::fromLocal8Bit(benchOption(argc, argv, "--tree"));
    const double settle = benchOption(argc, argv, "--settle", "30").toDouble();
    std::printf("bench_window_idle: load %.2f at start; %d images, spans of %.0f s\n", loadAverage(), images, seconds);
    const BenchWindow::PlacedTree tree(application.homePath(), keptTree, images);
    if (!tree.placed())
        return 1;

    int status = 0;
    {
        VKAppDelegate delegate;
        const double started = BenchWindow::startProgramServices(delegate, 600);
        if (started < 0)
            return 1;
        std::printf("index's first pass done in %.1f s; settling %.0f s\n", started, settle);
        BenchWindow::runEventLoopFor(settle);
        WakeUps wakeUps;

        const Span before = idleSpan(wakeUps, seconds);
        print("no window", before);

        VKBrowserWindowController* window = BenchWindow::openFirstWindow(delegate);
        BenchWindow::SectionReplies replies(*window);
        if (!window || !replies.waitAllTook(BenchWindow::SectionReplies::Reply::Complete, 120)) {
            std::printf("the window did not show its first results\n");
            status = 1;
        } else {
            std::printf("window open: %d results; settling 10 s\n", window->resultsSectionViewController()->numberOfResults());
            BenchWindow::runEventLoopFor(10);
            const Span open = idleSpan(wakeUps, seconds);
            print("one window at rest", open);
            window->close();
            BenchWindow::runEventLoopFor(5);
            const Span after = idleSpan(wakeUps, seconds);
            print("no window again", after);

            const double alone = (before.cpu + after.cpu) / (before.wall + after.wall);
            const double windowShare = open.coreShare() - alone;
            // Background work (palette passes, a fresh index's follow-ups) that has not settled shows
            // as spans without a window that disagree: their difference is then not the window's.
            const bool settled = std::abs(before.coreShare() - after.coreShare()) < 0.005;
            std::printf("the window's own cost: %.3f%% of a core, %.3f s of CPU per minute (goal under 0.5%%: %s)\n",
                        100.0 * windowShare, windowShare * 60.0,
                        !settled ? "not judged, the spans without a window differ by more than 0.5% of a core"
                                 : windowShare < 0.005 ? "met" : "missed");
            std::printf("the window's own wake-ups: timers %+.1f/s, main thread switches %+.1f/s, all threads %+.1f/s\n",
                        open.wakes.timerEvents / open.wall - (before.wakes.timerEvents + after.wakes.timerEvents) / (before.wall + after.wall),
                        open.wakes.mainThreadSwitches / open.wall - (before.wakes.mainThreadSwitches + after.wakes.mainThreadSwitches) / (before.wall + after.wall),
                        open.wakes.processSwitches / open.wall - (before.wakes.processSwitches + after.wakes.processSwitches) / (before.wall + after.wall));
        }
        std::printf("RSS %ld KB, peak %ld KB\n", procStatusKb("VmRSS"), procStatusKb("VmHWM"));
        delegate.applicationWillTerminate();
    }
    std::printf("load %.2f at end\n", loadAverage());
    return status;
}
