// The real program started over a large home on an X server of the benchmark's own (Xvfb, as
// a desktop runs it through its xcb plugin), as a person starts it again: index store and
// thumbnail cache warm. A first start over a fresh home builds the store and fills the cache
// (until the cache has stopped growing for 5 s), then each timed start goes from the process's
// start to its "first thumbnails shown" line (its window's wheel painted with its first results'
// thumbnails in every slot), with the CPU it used by then; its "images shown" line (the wheel
// holding those results, not yet their thumbnails) is timed beside it. 5 s later its resident
// memory (current and peak, in total and per image) is read, and it is ended with SIGTERM.
// Goal: under 0.6 s to first results painted with thumbnails; the peak memory is reported.
// With --before, the timed starts alternate between that program (an earlier build) and this
// build's, over the same home, so that both see the same load of the machine; each is summed up.
//
//   bench_program_start [--images N (100000)] [--tree DIR (kept tree)] [--runs N (5)] [--before PROGRAM]

#include "ProgramHome.h"

#include "support/BenchOptions.h"
#include "support/BenchSpread.h"
#include "support/BenchUsage.h"

#include <QGuiApplication>

#include <cstdio>

namespace {

constexpr double kSettleSeconds = 5;

// The timed starts of one program.
struct Starts {
    QString name;
    QString program;
    std::vector<double> walls, cpus, shownWalls, paintGaps;
    std::vector<long> peaks;
};

void timeOneStart(Starts& starts, int run, int images, const QStringList& environment)
{
    BenchChild vosk;
    vosk.start(starts.program, {}, environment);
    const double shown = vosk.waitForText("images shown", 120);
    // An earlier build may not say it: its start then counts only beside "images shown".
    const double painted = shown < 0 ? -1 : vosk.waitForText("first thumbnails shown", 10);
    const double cpu = vosk.cpuSeconds();
    vosk.waitFor([] { return false; }, kSettleSeconds);
    const long rss = vosk.statusKb("VmRSS");
    const long peak = vosk.statusKb("VmHWM");
    const int status = vosk.terminate(60);
    std::printf("%s start %d: thumbnails shown %7.3f s  images shown %7.3f s  cpu %6.3f s  after %.0f s: "
                "RSS %ld KB, peak %ld KB (%.2f KB per image)  exit %d  load %.2f\n", qPrintable(starts.name), run, painted,
                shown, cpu, kSettleSeconds, rss, peak, double(peak) / images, status, loadAverage());
    if (shown < 0)
        return;
    starts.shownWalls.push_back(shown);
    starts.peaks.push_back(peak);
    if (painted < 0)
        return;
    starts.walls.push_back(painted);
    starts.cpus.push_back(cpu);
    starts.paintGaps.push_back(painted - shown);
}

void summarise(const Starts& starts, int images)
{
    if (starts.shownWalls.empty()) {
        std::printf("%s: no start showed its images\n", qPrintable(starts.name));
        return;
    }
    const Spread shown = spreadOf(starts.shownWalls);
    std::printf("%s: start to images shown (without thumbnails): median %.3f s (%.3f to %.3f)\n", qPrintable(starts.name),
                shown.median, shown.low, shown.high);
    if (starts.walls.empty()) {
        std::printf("%s: no start said its thumbnails were shown\n", qPrintable(starts.name));
    } else {
        const Spread wall = spreadOf(starts.walls);
        std::printf("%s: start to first results painted with thumbnails: median %.3f s (%.3f to %.3f), cpu median %.3f s; "
                    "goal under 0.6 s: %s\n", qPrintable(starts.name), wall.median, wall.low, wall.high,
                    spreadOf(starts.cpus).median, wall.median < 0.6 ? "met" : "missed");
        // The same start's two lines apart: the wait for the thumbnails alone, less blurred by how
        // long the start took to reach its results.
        const Spread gap = spreadOf(starts.paintGaps);
        std::printf("%s: images shown to thumbnails shown: median %.3f s (%.3f to %.3f)\n", qPrintable(starts.name),
                    gap.median, gap.low, gap.high);
    }
    const long peak = *std::max_element(starts.peaks.begin(), starts.peaks.end());
    std::printf("%s: peak resident memory with one window: %ld KB, %.2f KB per image\n", qPrintable(starts.name), peak,
                double(peak) / images);
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    ProgramHome home(argc, argv);
    const int images = home.images();
    const int runs = benchOption(argc, argv, "--runs", "5").toInt();
    std::printf("bench_program_start: load %.2f at start; %d images, %d timed starts\n", loadAverage(), images, runs);
    if (!home.ready())
        return 1;
    const QStringList environment = home.environment();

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

    std::vector<Starts> programs{{QStringLiteral("this build"), QStringLiteral(VOSK_PROGRAM), {}, {}, {}, {}, {}}};
    const QString before = QString::fromLocal8Bit(benchOption(argc, argv, "--before"));
    if (!before.isEmpty())
        programs.insert(programs.begin(), Starts{QStringLiteral("before"), before, {}, {}, {}, {}, {}});
    for (int run = 0; run < runs; ++run) {
        for (Starts& starts : programs)
            timeOneStart(starts, run, images, environment);
    }
    for (const Starts& starts : programs)
        summarise(starts, images);
    std::printf("load %.2f at end\n", loadAverage());
    return 0;
}
