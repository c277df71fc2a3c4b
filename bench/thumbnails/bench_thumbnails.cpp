// 200-pixel thumbnails of generated 12-megapixel JPEGs, side by side in one run: our thumbnailer,
// vipsthumbnail given its share of the files in one call per core, and libjpeg-turbo's bare
// 1/8-scale decode (the floor); on one thread, then on all cores. Every figure is the median of the
// repeats (wall time; the CPU time of that same repeat). Prints thumbnails per second, CPU time
// (user + sys, the vips processes' included) beside wall time, and the ratios. The headline
// compares equal work: both sides decode, scale, encode and write a file; against the floor, our
// side writes its cache entry too. Then first-time 128-pixel thumbnails of camera-like copies of
// the photos that carry an EXIF thumbnail, and of the plain photos, on one thread: ours writing
// shared cache entries, vipsthumbnail PNG files; with the machine's load.
// Goals: with previews at most 0.2x vipsthumbnail; without, at most 0.7x vipsthumbnail and 1.05x
// the floor, both with the write included.
//
//   bench_thumbnails [count=200] [repeats=5]

#include "JpegFloor.h"
#include "BenchJpegs.h"

#include "support/BenchUsage.h"

#include "platform/thumbnails/Thumbnailer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {

constexpr QSize kBox(200, 200);

using PerFile = std::function<bool(const QString&)>;

// CPU seconds of this process and of the children it has waited for.
double processAndChildrenCpu()
{
    rusage children{};
    getrusage(RUSAGE_CHILDREN, &children);
    return cpuSeconds() + cpuSecondsOf(children);
}

struct Timing {
    double wall = 1e30;   // the median of the repeats
    double cpu = 0;       // of that same repeat
};

Timing medianOf(std::vector<Timing> runs)
{
    std::sort(runs.begin(), runs.end(), [](const Timing& a, const Timing& b) { return a.wall < b.wall; });
    return runs[runs.size() / 2];
}

// Seconds for all files, one after the other or spread over a pool; the median of the repeats.
Timing timed(const QStringList& files, int threads, int repeats, const PerFile& work, int* failures)
{
    std::vector<Timing> runs;
    for (int r = 0; r < repeats; ++r) {
        std::atomic<int> failed{0};
        QElapsedTimer timer;
        timer.start();
        const double cpuStart = processAndChildrenCpu();
        if (threads <= 1) {
            for (const QString& file : files)
                failed += work(file) ? 0 : 1;
        } else {
            QThreadPool pool;
            pool.setMaxThreadCount(threads);
            for (const QString& file : files)
                pool.start([&, file] { failed += work(file) ? 0 : 1; });
            pool.waitForDone();
        }
        const double wall = timer.nsecsElapsed() / 1e9;
        runs.push_back({wall, processAndChildrenCpu() - cpuStart});
        *failures = failed.load();
    }
    return medianOf(runs);
}

// vipsthumbnail's output: the box side and the file type of the thumbnails it writes.
struct VipsOutput {
    int side = kBox.width();
    const char* extension = "jpg";
};

bool runVips(const QString& vips, const QStringList& files, const QString& outFolder, int concurrency,
             VipsOutput output = {})
{
    QStringList arguments{QStringLiteral("-s"), QString::number(output.side),
                          QStringLiteral("--vips-concurrency=%1").arg(concurrency),
                          QStringLiteral("-o"), outFolder + QStringLiteral("/%s.") + QLatin1String(output.extension)};
    arguments += files;
    QProcess process;
    process.start(vips, arguments);
    return process.waitForFinished(-1) && process.exitStatus() == QProcess::NormalExit
        && process.exitCode() == 0;
}

// vipsthumbnail works through its files one by one: on all cores, one process per core, each
// with its share of the files.
Timing timedVips(const QString& vips, const QStringList& files, int processes, int repeats, bool* ok)
{
    QTemporaryDir out;
    QStringList shares;   // each share's files, joined by newlines, so the timing loop hands out shares
    QList<QStringList> lists(processes);
    for (int i = 0; i < files.size(); ++i)
        lists[i % processes] << files[i];
    for (const QStringList& list : lists)
        shares << list.join(u'\n');
    std::atomic<bool> allOk{true};
    int failures = 0;
    const Timing timing = timed(shares, processes, repeats, [&](const QString& share) {
        allOk = runVips(vips, share.split(u'\n'), out.path(), 1) && allOk;
        return true;
    }, &failures);
    *ok = allOk;
    return timing;
}

void printRow(const char* name, const Timing& t, int count, int failures)
{
    std::printf("  %-40s %8.3f s wall %8.3f s cpu  %8.1f thumbs/s  %7.2f ms/thumb%s\n", name, t.wall, t.cpu,
                count / t.wall, 1000.0 * t.wall / count, failures ? "  (failures!)" : "");
}

void printRatio(const char* name, const Timing& ours, const Timing& other, double goal)
{
    std::printf("  %-40s %8.2f wall %8.2f cpu", name, ours.wall / other.wall, ours.cpu / other.cpu);
    if (goal > 0)
        std::printf("   (goal <= %.2f: %s)", goal, ours.wall / other.wall <= goal ? "met" : "missed");
    std::printf("\n");
}

struct Figures {
    Timing floor, ours, oursToJpeg, oursStoring, oursFromCache, vips;
};

Figures measure(const QStringList& files, int threads, int repeats, const QString& vips)
{
    Figures f;
    int failures = 0;
    const int count = int(files.size());
    f.floor = timed(files, threads, repeats, [](const QString& file) {
        return decodeEighthScale(file).isValid();
    }, &failures);
    printRow("libjpeg-turbo 1/8 decode (floor)", f.floor, count, failures);

    f.ours = timed(files, threads, repeats, [](const QString& file) {
        return Thumbnailer::thumbnail(file, kBox, Thumbnailer::NoSharedCache).image.width() == 200;
    }, &failures);
    printRow("Thumbnailer (in memory)", f.ours, count, failures);

    // The same work as vipsthumbnail's: the thumbnail encoded as a JPEG and written to a file.
    QTemporaryDir jpegs;
    f.oursToJpeg = timed(files, threads, repeats, [&](const QString& file) {
        const QImage image = Thumbnailer::thumbnail(file, kBox, Thumbnailer::NoSharedCache).image;
        return !image.isNull() && image.save(jpegs.filePath(QFileInfo(file).completeBaseName() + u".jpg"_qs), "JPEG");
    }, &failures);
    printRow("Thumbnailer + JPEG file", f.oursToJpeg, count, failures);

    // Each repeat a fresh shared cache, so every file is rendered and its PNG entry written; then
    // the last cache read back.
    const QByteArray oldCache = qgetenv("XDG_CACHE_HOME");
    std::vector<std::unique_ptr<QTemporaryDir>> caches;
    const PerFile shared = [](const QString& file) {
        return !Thumbnailer::thumbnail(file, kBox).isNull();
    };
    std::vector<Timing> storing;
    for (int r = 0; r < repeats; ++r) {
        caches.push_back(std::make_unique<QTemporaryDir>());
        qputenv("XDG_CACHE_HOME", QFile::encodeName(caches.back()->path()));
        storing.push_back(timed(files, threads, 1, shared, &failures));
    }
    f.oursStoring = medianOf(storing);
    printRow("Thumbnailer + writing the cache", f.oursStoring, count, failures);
    f.oursFromCache = timed(files, threads, repeats, shared, &failures);
    printRow("Thumbnailer from the cache", f.oursFromCache, count, failures);
    qputenv("XDG_CACHE_HOME", oldCache);

    if (!vips.isEmpty()) {
        bool ok = false;
        f.vips = timedVips(vips, files, threads, repeats, &ok);
        printRow("vipsthumbnail (JPEG files)", f.vips, count, ok ? 0 : 1);
    }
    std::printf("\n");
    if (f.vips.wall < 1e30) {
        // The headline: equal work on both sides.
        printRatio("Thumbnailer + JPEG file / vipsthumbnail", f.oursToJpeg, f.vips, 0.7);
        printRatio("Thumbnailer + cache / vipsthumbnail", f.oursStoring, f.vips, 0.7);
        printRatio("Thumbnailer in memory / vipsthumbnail", f.ours, f.vips, 0);
        // No decoder-bound thumbnailer can beat this line by much: it bounds the vips goal.
        printRatio("floor / vipsthumbnail", f.floor, f.vips, 0);
    }
    // The floor writes nothing; our side writes its cache entry, as a thumbnail for the browser must.
    printRatio("Thumbnailer + cache / floor", f.oursStoring, f.floor, 1.05);
    printRatio("Thumbnailer in memory / floor", f.ours, f.floor, 0);
    return f;
}

constexpr QSize kFirstTimeBox(128, 128);

int filesIn(const QString& folder)
{
    return int(QDir(folder).entryList(QDir::Files | QDir::NoDotAndDotDot).size());
}

// First-time thumbnails on one thread: each repeat starts from an empty shared cache, so every
// file is rendered and its entry encoded and written. A file whose entry is missing afterwards
// counts as failed.
Timing firstTimeThumbnails(const QStringList& files, int repeats, int* failures)
{
    const QByteArray oldCache = qgetenv("XDG_CACHE_HOME");
    std::vector<Timing> runs;
    *failures = 0;
    for (int r = 0; r < repeats; ++r) {
        QTemporaryDir cache;
        qputenv("XDG_CACHE_HOME", QFile::encodeName(cache.path()));
        int failed = 0;
        runs.push_back(timed(files, 1, 1, [](const QString& file) {
            return Thumbnailer::thumbnail(file, kFirstTimeBox).source == ThumbnailSource::Image;
        }, &failed));
        *failures += failed + int(files.size()) - filesIn(cache.filePath(QStringLiteral("thumbnails/normal")));
    }
    qputenv("XDG_CACHE_HOME", oldCache);
    return medianOf(runs);
}

Timing firstTimeVips(const QString& vips, const QStringList& files, int repeats, int* failures)
{
    std::vector<Timing> runs;
    *failures = 0;
    for (int r = 0; r < repeats; ++r) {
        QTemporaryDir out;
        int failedRuns = 0;
        runs.push_back(timed({QString()}, 1, 1, [&](const QString&) {
            return runVips(vips, files, out.path(), 1, {kFirstTimeBox.width(), "png"});
        }, &failedRuns));
        *failures += failedRuns > 0 ? int(files.size()) : int(files.size()) - filesIn(out.path());
    }
    return medianOf(runs);
}

void measureCameraPreviews(const QStringList& plain, const QStringList& camera, int repeats, const QString& vips)
{
    const int count = int(camera.size());
    std::printf("\nCamera-like JPEGs that carry previews (the same photos with a 160x120 EXIF thumbnail),\n"
                "first-time %d px thumbnails, one thread, equal work written to files (PNG on both sides),\n"
                "median of %d; load %.2f\n",
                kFirstTimeBox.width(), repeats, loadAverage());
    int failures = 0;
    const Timing ours = firstTimeThumbnails(camera, repeats, &failures);
    printRow("Thumbnailer + cache entry, with previews", ours, count, failures);
    const Timing oursPlain = firstTimeThumbnails(plain, repeats, &failures);
    printRow("Thumbnailer + cache entry, no previews", oursPlain, count, failures);
    if (vips.isEmpty())
        return;
    const Timing vipsCamera = firstTimeVips(vips, camera, repeats, &failures);
    printRow("vipsthumbnail (PNG files), with previews", vipsCamera, count, failures);
    std::printf("\n");
    printRatio("with previews / vipsthumbnail", ours, vipsCamera, 0.2);
    printRatio("no previews / vipsthumbnail", oursPlain, vipsCamera, 0.7);
    printRatio("with previews / no previews", ours, oursPlain, 0);
    rusage children{};
    getrusage(RUSAGE_CHILDREN, &children);
    std::printf("  peak RSS: this process %ld kB (every case so far), largest vipsthumbnail %ld kB\n",
                procStatusKb("VmHWM"), children.ru_maxrss);
    std::printf("  load after: %.2f\n", loadAverage());
}

void warmPageCache(const QStringList& files)
{
    for (const QString& file : files) {
        QFile in(file);
        if (in.open(QIODevice::ReadOnly))
            in.readAll();
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const int count = argc > 1 ? std::max(1, atoi(argv[1])) : 200;
    const int repeats = argc > 2 ? std::max(1, atoi(argv[2])) : 5;
    const int cores = QThread::idealThreadCount();

    const QString folder = QDir::temp().filePath(QStringLiteral("vosk-bench-thumbnails"));
    std::printf("Making %d JPEGs of 4000x3000 in %s (kept for later runs)...\n", count, qPrintable(folder));
    const QStringList files = benchJpegs(folder, count);
    std::printf("and camera-like copies that carry a preview in %s-previews...\n", qPrintable(folder));
    const QStringList cameraFiles = benchCameraJpegs(folder + QStringLiteral("-previews"), files);
    warmPageCache(files);
    warmPageCache(cameraFiles);
    const QString vips = QStandardPaths::findExecutable(QStringLiteral("vipsthumbnail"));
    if (vips.isEmpty())
        std::printf("vipsthumbnail not found (Debian package libvips-tools): not compared\n");

    std::printf("\n%d thumbnails of %dx%d, median of %d, one thread\n", count, kBox.width(), kBox.height(), repeats);
    std::printf("load %.2f\n", loadAverage());
    measure(files, 1, repeats, vips);
    measureCameraPreviews(files, cameraFiles, std::max(3, repeats), vips);
    std::printf("\nthe same on all %d cores; load %.2f\n", cores, loadAverage());
    measure(files, cores, repeats, vips);
    return 0;
}
