// A folder of camera photographs opened for the first time, by the real program and by gThumb on
// the same X server (Xvfb, 1440 x 900) in the same run, each in a fresh home of its own (cold
// thumbnail cache, and for Vosk a cold index). The folder, moved into the home as ~/Pictures/camera,
// is given on the command line. Measured from outside, the same way for both: the window mapped
// (xwininfo), the first 20 thumbnails in the home's shared thumbnail cache (the visible wheel or
// grid filled, as far as it can be seen from outside), and all of them; CPU time of the program
// at that moment beside wall time, its peak resident memory; then the ratio Vosk / gThumb. Done
// for photographs with and without the small preview cameras embed. Goals: the visible wheel
// under 1.0 s; all thumbnails under 1.5 s with previews, under 3 s without (and at most half
// gThumb's time).
//
//   bench_first_folder [--count N (500)] [--runs N (2)] [--limit S (90, per run)]

#include "CameraFolders.h"
#include "ProgramRun.h"

#include "support/BenchOptions.h"
#include "support/BenchSpread.h"
#include "support/BenchUsage.h"
#include "support/BenchXvfb.h"

#include <QDir>
#include <QGuiApplication>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>

namespace {

constexpr int kVisibleThumbnails = 20;

struct FolderRun {
    bool ok = false;
    double mapped = -1;
    double shown = -1;     // Vosk's "images shown"
    double visible = -1;
    double all = -1;
    double cpu = 0;        // at all, else at the limit
    int thumbnails = 0;
    long peakKb = 0;
};

FolderRun openFolder(const BenchXvfb& xvfb, const QString& program, const QString& folder, int count, double limit)
{
    FolderRun run;
    QTemporaryDir home;
    QDir().mkpath(home.path() + "/Pictures");
    const QString placed = home.path() + "/Pictures/camera";
    if (!QDir().rename(folder, placed)) {
        std::printf("cannot move %s into the home\n", qPrintable(folder));
        return run;
    }
    BenchChild child;
    if (child.start(program, {placed}, environmentForHome(home.path(), xvfb.display()))) {
        double nextMapCheck = 0;
        child.waitFor([&] {
            const double now = child.elapsed();
            if (run.mapped < 0 && now >= nextMapCheck) {
                nextMapCheck = now + 0.05;
                if (xvfb.windowMapped(QStringLiteral("camera")) || xvfb.windowMapped(QStringLiteral("vosk")))
                    run.mapped = now;
            }
            if (run.shown < 0 && child.output().contains("images shown"))
                run.shown = now;
            run.thumbnails = cachedThumbnails(home.path());
            if (run.visible < 0 && run.thumbnails >= kVisibleThumbnails)
                run.visible = now;
            if (run.all < 0 && run.thumbnails >= count) {
                run.all = now;
                return true;
            }
            return false;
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

void print(const char* name, int runIndex, const FolderRun& run, int count)
{
    std::printf("%-7s run %d  mapped %s s  shown %s s  %d thumbnails %s s  all %d %s s  (%d made)  cpu %6.2f s  peak RSS %ld KB%s\n",
                name, runIndex, qPrintable(seconds(run.mapped)), qPrintable(seconds(run.shown)), kVisibleThumbnails,
                qPrintable(seconds(run.visible)), count, qPrintable(seconds(run.all)), run.thumbnails, run.cpu, run.peakKb,
                run.ok ? "" : "  (did not end cleanly)");
}

double medianOf(const std::vector<FolderRun>& runs, double FolderRun::*field)
{
    std::vector<double> values;
    for (const FolderRun& run : runs) {
        if (run.*field >= 0)
            values.push_back(run.*field);
    }
    return values.size() == runs.size() ? spreadOf(values).median : -1;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const int count = benchOption(argc, argv, "--count", "500").toInt();
    const int runs = benchOption(argc, argv, "--runs", "2").toInt();
    const double limit = benchOption(argc, argv, "--limit", "90").toDouble();
    std::printf("bench_first_folder: load %.2f at start; %d photographs of 12 MP, %d runs each\n", loadAverage(), count, runs);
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
            vosk.push_back(openFolder(xvfb, QStringLiteral(VOSK_PROGRAM), folder, count, limit));
            print("Vosk", i, vosk.back(), count);
            if (gthumb.isEmpty())
                continue;
            anchor.push_back(openFolder(xvfb, gthumb, folder, count, limit));
            print("gThumb", i, anchor.back(), count);
        }
        const double visible = medianOf(vosk, &FolderRun::visible);
        const double all = medianOf(vosk, &FolderRun::all);
        const double allGoal = previews ? 1.5 : 3.0;
        std::printf("Vosk medians: %d thumbnails %s s (goal under 1.0: %s), all %s s (goal under %.1f: %s)\n",
                    kVisibleThumbnails, qPrintable(seconds(visible)), visible >= 0 && visible < 1.0 ? "met" : "missed",
                    qPrintable(seconds(all)), allGoal, all >= 0 && all < allGoal ? "met" : "missed");
        if (anchor.empty())
            continue;
        const double anchorVisible = medianOf(anchor, &FolderRun::visible);
        const double anchorAll = medianOf(anchor, &FolderRun::all);
        const auto ratio = [](double ours, double theirs) {
            return ours < 0 || theirs <= 0 ? QStringLiteral("-") : QString::asprintf("%.2f", ours / theirs);
        };
        std::printf("gThumb medians: mapped %s s, %d thumbnails %s s, all %s s\n",
                    qPrintable(seconds(medianOf(anchor, &FolderRun::mapped))), kVisibleThumbnails,
                    qPrintable(seconds(anchorVisible)), qPrintable(seconds(anchorAll)));
        std::printf("ratio Vosk / gThumb: mapped %s, %d thumbnails %s, all %s (goal for all: at most 0.5)\n",
                    qPrintable(ratio(medianOf(vosk, &FolderRun::mapped), medianOf(anchor, &FolderRun::mapped))),
                    kVisibleThumbnails, qPrintable(ratio(visible, anchorVisible)), qPrintable(ratio(all, anchorAll)));
    }
    std::printf("load %.2f at end\n", loadAverage());
    return 0;
}
