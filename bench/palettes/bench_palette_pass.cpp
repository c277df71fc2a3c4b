// Palette pass benchmark: the full palette pass over generated JPEGs (the index's query, the
// documents, the stored-palette check, the 128-pixel thumbnail, the analysis and the attribute
// writes) against, in the same run and on the same files, the thumbnailer alone at 128 plus the
// palette analysis alone, both on all cores. CPU time (user + sys) beside wall time; prints every
// case, never fails. The goal: the pass costs at most 1.15x the sum and uses all cores.
//
//   bench_palette_pass [--images N] [--size WxH] [--jpegs DIR]
// The JPEGs are made once into DIR (default: a folder under the temporary folder) and kept.
// The index runs without its live updater, so the attribute writes are not read back meanwhile.

#include "support/BenchUsage.h"
#include "../thumbnails/BenchJpegs.h"

#include "documents/palettes/ZBPaletteAnalyser.h"
#include "documents/palettes/ZBPaletteLayer.h"
#include "images/ZBPaletteAccumulator.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/mdindex/index/MDIndex.h"
#include "platform/thumbnails/Thumbnailer.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

using Figures = WallCpu;

// fn(i) for every i below count, on every core.
template <typename Fn>
void onAllCores(int count, Fn fn)
{
    std::atomic<int> next{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < QThread::idealThreadCount(); ++t) {
        threads.emplace_back([&] {
            for (int i = next++; i < count; i = next++)
                fn(i);
        });
    }
    for (std::thread& thread : threads)
        thread.join();
}

void print(const char* name, const Figures& f, int images)
{
    std::printf("%-36s wall %8.3f s  cpu %8.3f s  per image: wall %7.3f ms  cpu %7.3f ms  cores busy %4.1f\n", name,
                f.wallS, f.cpuS, f.wallS * 1000.0 / images, f.cpuS * 1000.0 / images, f.cpuS / std::max(1e-9, f.wallS));
}

} // namespace

int main(int argc, char** argv)
{
    int images = 2000;
    QSize size(1600, 1200);
    QString jpegs = QDir::tempPath() + u"/vosk-bench-palette-jpegs"_qs;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (qstrcmp(argv[i], "--images") == 0)
            images = std::atoi(argv[i + 1]);
        else if (qstrcmp(argv[i], "--jpegs") == 0)
            jpegs = QString::fromLocal8Bit(argv[i + 1]);
        else if (qstrcmp(argv[i], "--size") == 0) {
            const QList<QByteArray> sides = QByteArray(argv[i + 1]).split('x');
            if (sides.size() == 2)
                size = QSize(sides[0].toInt(), sides[1].toInt());
        }
    }
    // The index covers the home folder: point it at a fresh one before anything reads it.
    QTemporaryDir home(QDir::tempPath() + u"/vosk-bench-palettes-XXXXXX"_qs);
    ::setenv("HOME", QFile::encodeName(home.path()).constData(), 1);
    ::setenv("XDG_CACHE_HOME", QFile::encodeName(home.path() + u"/.cache"_qs).constData(), 1);
    ::setenv("XDG_CONFIG_HOME", QFile::encodeName(home.path() + u"/.config"_qs).constData(), 1);
    ::setenv("XDG_DATA_HOME", QFile::encodeName(home.path() + u"/.local/share"_qs).constData(), 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QGuiApplication app(argc, argv);

    // The files are copied into the home (the pass writes attributes onto them).
    const QString folder = jpegs + QStringLiteral("/%1x%2").arg(size.width()).arg(size.height());
    const QStringList made = benchJpegs(folder, images, size);
    const QString pictures = home.path() + u"/Pictures"_qs;
    QDir().mkpath(pictures);
    QStringList files;
    for (const QString& file : made) {
        files.append(pictures + u'/' + QFileInfo(file).fileName());
        QFile::copy(file, files.last());
    }
    std::printf("palette pass benchmark: %d JPEGs of %dx%d, %d cores\n", images, size.width(), size.height(),
                QThread::idealThreadCount());

    // Every file read once, so every case finds them in the page cache.
    onAllCores(images, [&](int i) {
        QFile file(files[i]);
        if (file.open(QIODevice::ReadOnly))
            file.readAll();
    });
    MDIndex::shared().start();
    MDIndex::shared().waitUntilReady(std::chrono::hours(1));

    const Thumbnailer::Options options = Thumbnailer::NoIconFallback | Thumbnailer::NoSharedCacheWrite;
    std::vector<QImage> thumbs(static_cast<size_t>(images));
    const Figures thumbnails = measureWallCpu([&] {
        onAllCores(images, [&](int i) { thumbs[size_t(i)] = Thumbnailer::thumbnail(files[i], QSize(128, 128), options).image; });
    });
    std::vector<QString> palettes(static_cast<size_t>(images));
    const Figures analysis = measureWallCpu([&] {
        onAllCores(images, [&](int i) {
            palettes[size_t(i)] = ZBPaletteAccumulator::figureOutPalette(thumbs[size_t(i)], u"t1b"_qs);
        });
    });

    ZBPaletteLayer::install(false);
    ZBPaletteAnalyser::setPassDelays(std::chrono::milliseconds(0), std::chrono::milliseconds(0));
    const Figures pass = measureWallCpu([] {
        ZBPaletteAnalyser::startNewThreadAnalysingPalettes(false);
        while (ZBPaletteAnalyser::passRunning())
            QThread::msleep(2);
    });
    int stored = 0;
    for (const QString& file : files)
        stored += ZBPaletteAnalyser::getXelvarPalleteInformationForPath(file).isEmpty() ? 0 : 1;

    print("thumbnailer alone at 128", thumbnails, images);
    print("palette analysis alone", analysis, images);
    const Figures sum{thumbnails.wallS + analysis.wallS, thumbnails.cpuS + analysis.cpuS};
    print("sum of the two", sum, images);
    print("palette pass", pass, images);
    std::printf("palettes stored by the pass: %d of %d\n", stored, images);
    std::printf("ratio pass/sum: wall %.2fx, cpu %.2fx (goal <= 1.15x)\n", pass.wallS / sum.wallS,
                pass.cpuS / std::max(1e-9, sum.cpuS));
    std::printf("peak RSS %.1f MB\n", double(peakRssKb()) / 1024.0);
    std::fflush(stdout);
    std::_Exit(0);   // the index's threads are left running, as at a program's end
}
