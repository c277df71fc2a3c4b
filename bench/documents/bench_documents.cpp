// Documents benchmark: the documents of every indexed image (the master query's first pass, the
// registry, and the keyword, user-tag and rating caches filled) against the index's own first
// pass over the same tree, with CPU time beside wall time, and the memory the documents add.
// Prints figures; never fails.
//
//   bench_documents [--images N] [--tree DIR] [--runs R]
//   --tree DIR keeps the generated tree between runs; it must lie on the temporary folder's file system.
//   --runs R   how many processes build the documents (each is printed).
// The goal is stated for --images 100000: under 1.5x the index's pass, and under 300 bytes per
// document on top of the index's item. The default is small so `make bench` stays quick.
//
// Each side runs in a process of its own. The first crawls the tree into an empty store and
// stops, which writes the store. Each later one loads that store, waits until the index is ready,
// then resets its peak resident memory to what it holds at that moment and builds the documents:
// its peak then counts what the documents add on top of the loaded index, and not the index's
// own passing peak a second time. The heap in use before and after is printed beside it, since
// the documents first fill holes the index left, which no resident figure sees.

#include "../mdindex/BenchTree.h"
#include "support/BenchHome.h"
#include "support/BenchOptions.h"
#include "support/BenchUsage.h"

#include "documents/ZBDoc.h"
#include "documents/ZBDocCache.h"
#include "documents/ZBMDAttributeCache.h"
#include "platform/mdindex/index/MDIndex.h"
#include "search/ZBMasterQuery.h"
#include "support/WiredLibraries.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <malloc.h>

#include <cstdio>
#include <cstdlib>

namespace {

// From here on the kernel's peak resident figure starts again from what the process holds now.
bool resetPeakResident()
{
    QFile clear(u"/proc/self/clear_refs"_qs);
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

void writeResult(const QByteArray& file, double wall, double cpu)
{
    if (FILE* out = std::fopen(file.constData(), "w")) {
        std::fprintf(out, "%.6f %.6f\n", wall, cpu);
        std::fclose(out);
    }
}

bool readResult(const QString& file, double* wall, double* cpu)
{
    FILE* in = std::fopen(QFile::encodeName(file).constData(), "r");
    if (!in)
        return false;
    const bool ok = std::fscanf(in, "%lf %lf", wall, cpu) == 2;
    std::fclose(in);
    return ok;
}

// The index's first pass over the tree into an empty store.
int runIndexPass(const QByteArray& resultFile)
{
    const long baselineKb = residentKb();
    const WallCpu pass = measureWallCpu([] {
        MDIndex::shared().start();
        MDIndex::shared().waitUntilReady(std::chrono::hours(1));
    });
    const double items = double(std::max<qsizetype>(1, MDIndex::shared().count()));
    std::printf("%-34s %9.3f %9.3f   %lld items, %.0f bytes peak RSS per item\n", "index first pass", pass.wallS,
                pass.cpuS, qlonglong(MDIndex::shared().count()),
                double(procStatusKb("VmHWM") - baselineKb) * 1024 / items);
    writeResult(resultFile, pass.wallS, pass.cpuS);
    MDIndex::shared().stop();   // writes the store the document runs load
    return 0;
}

// The documents of every image over the index loaded from the store.
int runDocuments(const QByteArray& resultFile, int run)
{
    WiredLibraries::wireMasterQuery();
    const WallCpu load = measureWallCpu([] {
        MDIndex::shared().start();
        MDIndex::shared().waitUntilReady(std::chrono::hours(1));
    });
    const bool peakReset = resetPeakResident();
    const long residentBeforeKb = residentKb();
    const double heapBefore = heapInUse();
    const WallCpu documents = measureWallCpu([] {
        ZBMasterQuery::setupMasterQuery(
            uR"((kMDItemContentTypeTree == "public.image") && (kMDItemSupportFileType != MDSystemFile))"_qs);
        ZBMasterQuery::masterQueryWhenReady();
        while (!ZBMDAttributeCache::allCachingDone())
            QThread::msleep(5);
    });
    const double heapAfter = heapInUse();
    const long peakKb = procStatusKb("VmHWM"), residentAfterKb = residentKb();
    const double docs = double(std::max<qsizetype>(1, ZBDocCache::count()));
    const QByteArray label = "documents, run " + QByteArray::number(run);
    const QList<ZBDocRef> made = ZBDocCache::allDocs();
    // A document is the start of its own heap block (ZBDocCache makes it with new).
    const size_t docBlock = made.isEmpty() ? 0 : malloc_usable_size(made.first().get());
    std::printf("%-34s %9.3f %9.3f   %lld documents of one %zu-byte block each (index loaded in %.3f s wall)\n",
                label.constData(), documents.wallS, documents.cpuS, qlonglong(ZBDocCache::count()), docBlock,
                load.wallS);
    if (peakReset)
        std::printf("%-34s peak RSS %.0f B, resident %.0f B, heap in use %.0f B per document\n", "",
                    double(peakKb - residentBeforeKb) * 1024 / docs,
                    double(residentAfterKb - residentBeforeKb) * 1024 / docs, (heapAfter - heapBefore) / docs);
    else
        std::printf("%-34s peak RSS cannot be reset here; heap in use %.0f B per document\n", "",
                    (heapAfter - heapBefore) / docs);
    writeResult(resultFile, documents.wallS, documents.cpuS);
    std::fflush(stdout);
    std::_Exit(0);   // the index's and caches' threads are left running, as at a program's end
}

} // namespace

int main(int argc, char** argv)
{
    const QByteArray role = benchOption(argc, argv, "--role");
    if (!role.isEmpty()) {
        // A side of the benchmark, in the home its parent made (the environment says where).
        QCoreApplication app(argc, argv);
        const QByteArray resultFile = benchOption(argc, argv, "--result");
        if (role == "index")
            return runIndexPass(resultFile);
        return runDocuments(resultFile, benchOption(argc, argv, "--run", "1").toInt());
    }

    const int images = benchOption(argc, argv, "--images", "10000").toInt();
    const int runs = std::max(1, benchOption(argc, argv, "--runs", "2").toInt());
    const QString treeDir = QString::fromLocal8Bit(benchOption(argc, argv, "--tree"));
    // The index covers the home folder: point it at a fresh one before anything reads it.
    QTemporaryDir home(QDir::tempPath() + u"/vosk-bench-documents-XXXXXX"_qs);
    pointHomeAt(home.path());
    QCoreApplication app(argc, argv);

    const QString root = home.path() + u"/Pictures"_qs;
    if (!BenchTree::placeAt(root, treeDir, {images, images, 10}))
        return 1;
    std::printf("documents benchmark: %d images (every 10th tagged), %d cores; a process per line\n", images,
                QThread::idealThreadCount());
    std::printf("sizes: document %zu B, path-tree node %zu B (one heap block with its shared count)\n",
                sizeof(ZBDoc), sizeof(ZBPathCache));
    std::printf("%-34s %9s %9s\n", "case", "wall s", "cpu s");

    const std::string self = QCoreApplication::applicationFilePath().toStdString();
    const QString resultFile = home.path() + u"/result"_qs;
    const auto runRole = [&](const char* role, int run) {
        return runProcess({self, "--role", role, "--run", std::to_string(run), "--result", resultFile.toStdString()},
                          false);
    };
    double indexWall = 0, indexCpu = 0;
    if (!runRole("index", 0).ok || !readResult(resultFile, &indexWall, &indexCpu)) {
        std::printf("the index pass failed\n");
        BenchTree::putBack(root, treeDir);
        return 1;
    }
    for (int run = 1; run <= runs; ++run) {
        double wall = 0, cpu = 0;
        if (!runRole("documents", run).ok || !readResult(resultFile, &wall, &cpu)) {
            std::printf("documents, run %d failed\n", run);
            continue;
        }
        std::printf("%-34s wall %.2fx, cpu %.2fx the index's first pass (wall includes the master's 0.2 s settle)\n",
                    "", wall / indexWall, cpu / std::max(1e-9, indexCpu));
    }
    BenchTree::putBack(root, treeDir);
    return 0;
}
