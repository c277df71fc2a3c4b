// The real program started over a large home on an X server of the benchmark's own (Xvfb, as
// a desktop runs it through its xcb plugin), as a person starts it again: index store and
// thumbnail cache warm. A first start over a fresh home builds the store and fills the cache
// (until the cache has stopped growing for 5 s), then each timed start goes from the process's
// start to its "images shown" line (its window's wheel holding its first results) with the CPU it
// used by then; 5 s later its resident memory (current and peak, in total and per image) is read,
// and it is ended with SIGTERM. Goal: under 0.6 s to first results; the peak memory is reported.
// The moment the thumbnails are painted cannot be seen from outside and is not measured.
//
//   bench_program_start [--images N (100000)] [--tree DIR (kept tree)] [--runs N (5)]

#include "BenchWindow.h"
#include "ProgramRun.h"

#include "support/BenchOptions.h"
#include "support/BenchSpread.h"
#include "support/BenchUsage.h"
#include "support/BenchXvfb.h"

#include <QGuiApplication>
#include <QTemporaryDir>

#include <cstdio>

namespace {

constexpr double kSettleSeconds = 5;

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const int images = benchOption(argc, argv, "--images", "100000").toInt();
    const QString keptTree = QString::fromLocal8Bit(benchOption(argc, argv, "--tree"));
    const int runs = benchOption(argc, argv, "--runs", "5").toInt();
    std::printf("bench_program_start: load %.2f at start; %d images, %d timed starts\n", loadAverage(), images, runs);
    BenchXvfb xvfb;
    QTemporaryDir home;
    const BenchWindow::PlacedTree tree(home.path(), keptTree, images);
    if (!xvfb.start() || !tree.placed())
        return 1;
    const QStringList environment = environmentForHome(home.path(), xvfb.display());

    {
        BenchChild first;
        first.start(QStringLiteral(VOSK_PROGRAM), {}, environment);
        const double shown = first.waitForText("images shown", 600);
        int thumbnails = -1;
        double grewAt = first.elapsed();
        first.waitFor([&] {
            const int now = cachedThumbnails(home.path());
            if (now != thumbnails) {
                thumbnails = now;
                grewAt = first.elapsed();
            }
            return first.elapsed() - grewAt > 5;
        }, 300, 200);
        const double cpu = first.cpuSeconds();
        const int status = first.terminate(60);
        std::printf("first start (store and cache cold): images shown at %.2f s, %d thumbnails cached, "
                    "cpu %.1f s, ended with %d\n", shown, thumbnails, cpu, status);
    }

    std::vector<double> walls, cpus;
    std::vector<long> peaks;
    for (int run = 0; run < runs; ++run) {
        BenchChild vosk;
        vosk.start(QStringLiteral(VOSK_PROGRAM), {}, environment);
        const double shown = vosk.waitForText("images shown", 120);
        const double cpu = vosk.cpuSeconds();
        vosk.waitFor([] { return false; }, kSettleSeconds);
        const long rss = vosk.statusKb("VmRSS");
        const long peak = vosk.statusKb("VmHWM");
        const int status = vosk.terminate(60);
        std::printf("start %d: images shown %7.3f s  cpu %6.3f s  after %.0f s: RSS %ld KB, peak %ld KB "
                    "(%.2f KB per image)  exit %d\n", run, shown, cpu, kSettleSeconds, rss, peak,
                    double(peak) / images, status);
        if (shown < 0)
            continue;
        walls.push_back(shown);
        cpus.push_back(cpu);
        peaks.push_back(peak);
    }
    if (!walls.empty()) {
        const Spread wall = spreadOf(walls);
        std::printf("start to first results: median %.3f s (%.3f to %.3f), cpu median %.3f s; goal under 0.6 s: %s\n",
                    wall.median, wall.low, wall.high, spreadOf(cpus).median, wall.median < 0.6 ? "met" : "missed");
        const long peak = *std::max_element(peaks.begin(), peaks.end());
        std::printf("peak resident memory with one window: %ld KB, %.2f KB per image\n", peak, double(peak) / images);
    }
    std::printf("load %.2f at end\n", loadAverage());
    return 0;
}
