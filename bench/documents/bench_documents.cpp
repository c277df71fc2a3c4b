// Documents benchmark: the documents of every indexed image (the master query's first pass, the
// registry, and the keyword, user-tag and rating caches filled) against the index's own first
// pass over the same tree, with CPU time beside wall time and the peak resident memory each adds.
// Prints figures; never fails.
//
//   bench_documents [--images N] [--tree DIR]
//   --tree DIR keeps the generated tree between runs; it must lie on the temporary folder's file system.
// The goal is stated for --images 100000: under 1.5x the index's pass, and under 300 bytes per
// document on top of the index's item. The default is small so `make bench` stays quick.

#include "../mdindex/BenchTree.h"
#include "support/BenchHome.h"
#include "support/BenchOptions.h"
#include "support/BenchUsage.h"

#include "documents/ZBDocCache.h"
#include "documents/ZBMDAttributeCache.h"
#include "platform/mdindex/index/MDIndex.h"
#include "search/ZBMasterQuery.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <cstdlib>

namespace {

struct Phase {
    double wall = 0;
    double cpu = 0;
    qint64 peakAfter = 0;      // VmHWM
    qint64 residentAfter = 0;  // VmRSS
};

template <typename Work>
Phase measure(Work work)
{
    QElapsedTimer timer;
    const double cpu = cpuSeconds();
    timer.start();
    work();
    return {double(timer.nsecsElapsed()) * 1e-9, cpuSeconds() - cpu, procStatusKb("VmHWM") * 1024, residentKb() * 1024};
}

} // namespace

int main(int argc, char** argv)
{
    const int images = benchOption(argc, argv, "--images", "10000").toInt();
    const QString treeDir = QString::fromLocal8Bit(benchOption(argc, argv, "--tree"));
    // The index covers the home folder: point it at a fresh one before anything reads it.
    QTemporaryDir home(QDir::tempPath() + u"/vosk-bench-documents-XXXXXX"_qs);
    pointHomeAt(home.path());
    QCoreApplication app(argc, argv);

    const QString root = home.path() + u"/Pictures"_qs;
    if (!BenchTree::placeAt(root, treeDir, {images, images, 10}))
        return 1;
    std::printf("documents benchmark: %d images (every 10th tagged), %d cores\n", images, QThread::idealThreadCount());

    const qint64 peakBefore = procStatusKb("VmHWM") * 1024;
    const Phase index = measure([] {
        MDIndex::shared().start();
        MDIndex::shared().waitUntilReady(std::chrono::hours(1));
    });
    const qsizetype items = MDIndex::shared().count();

    const Phase documents = measure([] {
        ZBMasterQuery::setupMasterQuery(
            uR"((kMDItemContentTypeTree == "public.image") && (kMDItemSupportFileType != MDSystemFile))"_qs);
        ZBMasterQuery::masterQueryWhenReady();
        while (!ZBMDAttributeCache::allCachingDone())
            QThread::msleep(5);
    });
    const qsizetype docs = ZBDocCache::count();

    std::printf("%-34s %10s %10s %14s\n", "case", "wall s", "cpu s", "peak RSS MB");
    std::printf("%-34s %10.3f %10.3f %14.1f\n", "index first pass", index.wall, index.cpu,
                double(index.peakAfter) / 1048576.0);
    std::printf("%-34s %10.3f %10.3f %14.1f\n", "documents (master+registry+caches)", documents.wall,
                documents.cpu, double(documents.peakAfter) / 1048576.0);
    std::printf("items indexed %lld, documents %lld\n", qlonglong(items), qlonglong(docs));
    std::printf("ratio documents/index: wall %.2fx, cpu %.2fx (wall includes the master's fixed 0.2 s settle)\n",
                documents.wall / index.wall, documents.cpu / std::max(1e-9, index.cpu));
    std::printf("index item: %.0f bytes peak RSS per item; document: %.0f bytes peak RSS per document on top\n",
                double(index.peakAfter - peakBefore) / double(std::max<qsizetype>(1, items)),
                double(documents.peakAfter - index.peakAfter) / double(std::max<qsizetype>(1, docs)));
    // The index's own passing peak lies under the documents' figure by peak: what its crawl freed is
    // taken again first. Resident memory before and after the documents shows that part too.
    std::printf("document: %.0f bytes resident per document on top (resident after the index %.1f MB, after the documents %.1f MB)\n",
                double(documents.residentAfter - index.residentAfter) / double(std::max<qsizetype>(1, docs)),
                double(index.residentAfter) / 1048576.0, double(documents.residentAfter) / 1048576.0);
    std::fflush(stdout);
    BenchTree::putBack(root, treeDir);
    std::_Exit(0);   // the index's and caches' threads are left running, as at a program's end
}
