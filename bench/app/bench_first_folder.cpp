// A folder of camera photographs opened for the first time, by the real program and by gThumb on
// the same X server (Xvfb, 1440 x 900) in the same run, each in a fresh home of its own (cold
// thumbnail cache, and for Vosk a cold index). The folder, moved into the home as ~/Pictures/camera,
// is given on the command line. The runs alternate between the programs, and so does which of
// them goes first. Measured from outside, the same way for both: the window mapped (xwininfo), the
// first 20 thumbnails in the home's shared thumbnail cache and all of them. The visible wheel
// filled is Vosk's own word for it, its "first thumbnails shown" line (a paint with every wheel
// slot's thumbnail); gThumb says nothing, so its grid filled is its 20 thumbnails in the cache,
// which is printed for Vosk too, and compared like with like. CPU time of the program at each
// of those moments beside wall time, its peak resident memory; then the ratios Vosk / gThumb.
// Done for photographs with and without the small preview cameras embed. Before every run the
// photographs are read into the page cache, as a folder just copied from a camera is, so that
// neither program finds them there only because the other has just read them; with --cold 1 they
// are dropped from it instead (only this folder's pages), as after a restart. Goals: the visible
// wheel under 1.0 s; all thumbnails under 1.5 s with previews, under 3 s without (and at most half
// gThumb's time).
//
//   bench_first_folder [--count N (500)] [--runs N (2)] [--limit S (90, per run)] [--cold 0|1 (0)]

#include "CameraFolders.h"
#include "ProgramRun.h"

#include "support/BenchOptions.h"
#include "support/BenchSpread.h"
#include "support/BenchUsage.h"
#include "support/BenchXvfb.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>
#include <cstring>
#include <fcntl.h>

namespace {

constexpr int kVisibleThumbnails = 20;

// A moment of a run: wall seconds from the start, and the program's CPU seconds by then.
struct Moment {
    double wall = -1;
    double cpu = 0;

    bool seen() const { return wall >= 0; }
};

struct FolderRun {
    bool ok = false;
    Moment mapped;
    Moment results;     // Vosk's "images shown": the wheel holds its first results
    Moment painted;     // Vosk's "first thumbnails shown": the wheel painted with their thumbnails
    Moment visible;     // kVisibleThumbnails thumbnails in the shared cache
    Moment all;         // every photograph's thumbnail in the shared cache
    double cpu = 0;     // at all, else at the limit
    int thumbnails = 0;
    long peakKb = 0;
};

// Vosk says when its wheel is filled; for gThumb the cache is all there is to go by.
const Moment& wheelFilled(const FolderRun& run, bool isVosk)
{
    return isVosk ? run.painted : run.visible;
}

// Every photograph of folder read into the page cache, or with cold dropped from it.
void settlePhotographs(const QString& folder, bool cold)
{
    for (const QFileInfo& file : QDir(folder).entryInfoList(QDir::Files)) {
        QFile photo(file.filePath());
        if (!photo.open(QIODevice::ReadOnly))
            continue;
        if (cold) {
            ::posix_fadvise(photo.handle(), 0, 0, POSIX_FADV_DONTNEED);
            continue;
        }
        while (!photo.read(1 << 20).isEmpty()) {
        }
    }
}

FolderRun openFolder(const BenchXvfb& xvfb, const QString& program, const QString& folder, int count, double limit,
                     bool cold)
{
    FolderRun run;
    settlePhotographs(folder, cold);
    QTemporaryDir home;
    QDir().mkpath(home.path() + "/Pictures");
    const QString placed = home.path() + "/Pictures/camera";
    if (!QDir().rename(folder, placed)) {
        std::printf("cannot move %s into the home\n", qPrintable(folder));
        return run;
    }
    BenchChild child;
    if (child.start(program, {placed}, environmentForHome(home.path(), xvfb.display()))) {
        const auto mark = [&](Moment& moment, bool reached) {
            if (!moment.seen() && reached)
                moment = {child.elapsed(), child.cpuSeconds()};
        };
        double nextMapCheck = 0;
        child.waitFor([&] {
            const double now = child.elapsed();
            if (!run.mapped.seen() && now >= nextMapCheck) {
                nextMapCheck = now + 0.05;
                mark(run.mapped, xvfb.windowMapped(QStringLiteral("camera")) || xvfb.windowMapped(QStringLiteral("vosk")));
            }
            mark(run.results, child.output().contains("images shown"));
            mark(run.painted, child.output().contains("first thumbnails shown"));
            run.thumbnails = cachedThumbnails(home.path());
            mark(run.visible, run.thumbnails >= kVisibleThumbnails);
            mark(run.all, run.thumbnails >= count);
            return run.all.seen();
        }, limit, 10);
        run.cpu = child.cpuSeconds();
        run.peakKb = child.statusKb("VmHWM");
        run.ok = child.terminate() == 0 || program.contains(QLatin1String("gthumb"));
    }
    QDir().rename(placed, folder);
    return run;
}

QString seconds(double value)
{
    return value < 0 ? QStringLiteral("   -  ") : QString::asprintf("%6.2f", value);
}

QString moment(const Moment& at)
{
    return at.seen() ? QString::asprintf("%6.2f s (cpu %5.2f)", at.wall, at.cpu) : QStringLiteral("   -            ");
}

void print(const char* name, int runIndex, const FolderRun& run, int count)
{
    const bool isVosk = std::strcmp(name, "Vosk") == 0;
    std::printf("%-6s run %d  mapped %s  %s  %d in cache %s  all %d %s  (%d made)  cpu %6.2f s  peak RSS %ld KB%s\n",
                name, runIndex, qPrintable(seconds(run.mapped.wall)),
                isVosk ? qPrintable(QStringLiteral("results shown %1  thumbnails shown %2")
                                        .arg(seconds(run.results.wall), moment(run.painted)))
                       : "",
                kVisibleThumbnails, qPrintable(moment(run.visible)), count, qPrintable(moment(run.all)), run.thumbnails,
                run.cpu, run.peakKb, run.ok ? "" : "  (did not end cleanly)");
}

// The median of a figure over runs; -1 unless every run reached it.
template <typename Field>
double medianOf(const std::vector<FolderRun>& runs, Field field)
{
    std::vector<double> values;
    for (const FolderRun& run : runs) {
        const double value = field(run);
        if (value >= 0)
            values.push_back(value);
    }
    return !runs.empty() && values.size() == runs.size() ? spreadOf(values).median : -1;
}

struct Medians {
    double wheel, wheelCpu, visible, all, allCpu, peakKb;
};

Medians mediansOf(const std::vector<FolderRun>& runs, bool isVosk)
{
    return {medianOf(runs, [&](const FolderRun& run) { return wheelFilled(run, isVosk).wall; }),
            medianOf(runs, [&](const FolderRun& run) { return wheelFilled(run, isVosk).seen() ? wheelFilled(run, isVosk).cpu : -1; }),
            medianOf(runs, [](const FolderRun& run) { return run.visible.wall; }),
            medianOf(runs, [](const FolderRun& run) { return run.all.wall; }),
            medianOf(runs, [](const FolderRun& run) { return run.all.seen() ? run.all.cpu : -1; }),
            medianOf(runs, [](const FolderRun& run) { return double(run.peakKb); })};
}

void printMedians(const char* name, const char* wheelMeasure, const Medians& medians)
{
    std::printf("%s medians: wheel filled (%s) %s s cpu %s s, %d in cache %s s, all %s s cpu %s s, peak RSS %.0f KB\n",
                name, wheelMeasure, qPrintable(seconds(medians.wheel)), qPrintable(seconds(medians.wheelCpu)),
                kVisibleThumbnails, qPrintable(seconds(medians.visible)), qPrintable(seconds(medians.all)),
                qPrintable(seconds(medians.allCpu)), medians.peakKb);
}

QString ratio(double ours, double theirs)
{
    return ours < 0 || theirs <= 0 ? QStringLiteral("-") : QString::asprintf("%.2f", ours / theirs);
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const int count = benchOption(argc, argv, "--count", "500").toInt();
    const int runs = benchOption(argc, argv, "--runs", "2").toInt();
    const double limit = benchOption(argc, argv, "--limit", "90").toDouble();
    const bool cold = benchOption(argc, argv, "--cold", "0").toInt() != 0;
    std::printf("bench_first_folder: load %.2f at start; %d photographs of 12 MP, %d runs each, photographs %s the page "
                "cache before each run\n", loadAverage(), count, runs, cold ? "dropped from" : "read into");
    const QString gthumb = QStandardPaths::findExecutable(QStringLiteral("gthumb"));
    if (gthumb.isEmpty())
        std::printf("gThumb is not installed (make bench installs it): Vosk alone\n");
    BenchXvfb xvfb;
    if (!xvfb.start())
        return 1;

    for (const bool previews : {true, false}) {
        const QString folder = cameraFolder(count, previews);
        if (folder.isEmpty())
            return 1;
        std::printf("--- %s embedded previews (load %.2f)\n", previews ? "with" : "without", loadAverage());
        std::vector<FolderRun> vosk, anchor;
        for (int i = 0; i < runs; ++i) {
            // Whichever goes second finds the photographs in the page cache: each goes first in turn.
            const bool voskFirst = i % 2 == 0 || gthumb.isEmpty();
            for (int turn = 0; turn < 2; ++turn) {
                if ((turn == 0) == voskFirst) {
                    vosk.push_back(openFolder(xvfb, QStringLiteral(VOSK_PROGRAM), folder, count, limit, cold));
                    print("Vosk", i, vosk.back(), count);
                } else if (!gthumb.isEmpty()) {
                    anchor.push_back(openFolder(xvfb, gthumb, folder, count, limit, cold));
                    print("gThumb", i, anchor.back(), count);
                }
            }
        }
        const Medians ours = mediansOf(vosk, true);
        const double allGoal = previews ? 1.5 : 3.0;
        printMedians("Vosk", "thumbnails shown", ours);
        std::printf("Vosk goals: wheel filled %s s (under 1.0: %s), all %s s (under %.1f: %s)\n",
                    qPrintable(seconds(ours.wheel)), ours.wheel >= 0 && ours.wheel < 1.0 ? "met" : "missed",
                    qPrintable(seconds(ours.all)), allGoal, ours.all >= 0 && ours.all < allGoal ? "met" : "missed");
        if (anchor.empty())
            continue;
        const Medians theirs = mediansOf(anchor, false);
        printMedians("gThumb", "20 in cache", theirs);
        std::printf("ratio Vosk / gThumb: mapped %s, %d in cache %s, wheel filled (each by its own measure) %s, "
                    "all %s (goal for all: at most 0.5), cpu at all %s\n",
                    qPrintable(ratio(medianOf(vosk, [](const FolderRun& run) { return run.mapped.wall; }),
                                     medianOf(anchor, [](const FolderRun& run) { return run.mapped.wall; }))),
                    kVisibleThumbnails, qPrintable(ratio(ours.visible, theirs.visible)),
                    qPrintable(ratio(ours.wheel, theirs.wheel)), qPrintable(ratio(ours.all, theirs.all)),
                    qPrintable(ratio(ours.allCpu, theirs.allCpu)));
    }
    std::printf("load %.2f at end\n", loadAverage());
    return 0;
}
