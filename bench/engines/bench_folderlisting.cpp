// A folder of empty ".jpg" files (10,000 by default) listed in one run by: the directory reader
// alone, the shell tools `ls -f | wc -l` and `find -maxdepth 1`, the folder engine (a document per
// entry, the state's tests, the results published) and the per-request engine (the folder half,
// then its results ordered and published: `halvesReported`). Every side lists the same folder.
//
//   bench_folderlisting [--entries N] [--tree DIR] [--runs R]
//   --tree DIR holds the folder (made when missing, kept between runs) and the benchmark's home.
//
// The index (of the benchmark's empty home), the master query and the attribute caches are
// started and ready first, as in the running program, so the tag caches are up to date and the
// per-request engine orders without waiting for them. The folder lies outside the index's roots.
// The first engine run makes the documents and is reported alone; the later runs find them made.
// Each engine run makes a new engine (the per-request engine's previous one is refreshed, so its
// folder half is made again and lists the folder again) and is timed until its results are
// published; stopping the engine afterwards is not timed. The tools are timed from their start to
// their end, process start-up included. Figures: best and median wall time and CPU time (user +
// sys of the whole process, the children's for the tools) per run, the engines' ratios to
// `ls -f` by median, peak resident memory. Goal: the engines at most 1.5x `ls -f | wc -l`.

#include "support/BenchHome.h"
#include "support/BenchOptions.h"
#include "support/BenchUsage.h"

#include "documents/ZBDocCaches.h"
#include "engines/ZBBreloSearchEngine.h"
#include "engines/ZBDirectoryListing.h"
#include "engines/ZBFileSearchEngine.h"
#include "foundation/ClientCodes.h"
#include "platform/mdindex/index/MDIndex.h"
#include "search/ZBMasterQuery.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QThread>
#include <QUrl>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>

namespace {

void print(const char* what, const RunFigures& figures)
{
    std::printf("%-48s best %8.2f ms  median %8.2f ms  cpu %8.2f ms/run\n", what, figures.bestMs, figures.medianMs,
                figures.cpuMsPerRun);
}

// A tool run to its end `runs` times; its CPU is the child's own.
RunFigures measureTool(int runs, const std::vector<std::string>& command)
{
    std::vector<double> times;
    double cpu = 0;
    for (int run = 0; run < runs; ++run) {
        const ProcessFigures figures = runProcess(command, true);
        times.push_back(figures.wall * 1000.0);
        cpu += figures.cpu * 1000.0;
    }
    std::sort(times.begin(), times.end());
    return {times.front(), times[times.size() / 2], cpu / runs};
}

// The folder with `entries` empty files, made when it holds fewer entries.
bool makeFolder(const QString& path, int entries)
{
    if (!QDir().mkpath(path))
        return false;
    if (QDir(path).entryList(QDir::Files | QDir::NoDotAndDotDot).size() == entries)
        return true;
    const QByteArray folder = QFile::encodeName(path);
    for (int i = 0; i < entries; ++i) {
        const int fd = ::open((folder + "/image" + QByteArray::number(i) + ".jpg").constData(),
                              O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        if (fd < 0)
            return false;
        ::close(fd);
    }
    return true;
}

// Like measureRuns, but only work is timed (wall and CPU); cleanUp runs after each, untimed.
RunFigures measureWork(int runs, const std::function<void()>& work, const std::function<void()>& cleanUp)
{
    std::vector<double> times;
    double cpu = 0;
    for (int run = 0; run < runs; ++run) {
        const WallCpu figures = measureWallCpu(work);
        times.push_back(figures.wallS * 1000.0);
        cpu += figures.cpuS * 1000.0;
        cleanUp();
    }
    std::sort(times.begin(), times.end());
    return {times.front(), times[times.size() / 2], cpu / runs};
}

// Looks once a millisecond: a finer poll costs the waiting thread more CPU than it saves in
// precision, and that CPU would be counted as the engine's.
void waitUntil(const std::function<bool()>& done)
{
    while (!done())
        QThread::usleep(1000);
}

class Nobody : public ZBSearchEngineClient {};

} // namespace

int main(int argc, char** argv)
{
    const int entries = std::max(1, benchOption(argc, argv, "--entries", "10000").toInt());
    const int runs = std::max(1, benchOption(argc, argv, "--runs", "7").toInt());
    const QString tree = QString::fromLocal8Bit(benchOption(argc, argv, "--tree", "/tmp/folderlist/bench-folderlisting"));
    pointHomeAt(tree + QStringLiteral("/home"));
    QDir().mkpath(tree + QStringLiteral("/home"));
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QGuiApplication app(argc, argv);
    MDIndex::shared().start();
    MDIndex::shared().waitUntilReady(std::chrono::minutes(10));
    ZBMasterQuery::setupMasterQuery(
        uR"((kMDItemContentTypeTree == "public.image") && (kMDItemSupportFileType != MDSystemFile))"_qs);
    ZBMasterQuery::masterQueryWhenReady();
    ZBDocCaches::initializeClass();
    while (!ZBMDAttributeCache::allCachingDone() || !ZBBreloSearchEngine::tagsUpToDate())
        QThread::msleep(5);
    const QString folderPath = tree + QStringLiteral("/listing");
    if (!makeFolder(folderPath, entries)) {
        std::printf("cannot make %s\n", qPrintable(folderPath));
        return 1;
    }
    const std::string folder = QFile::encodeName(folderPath).toStdString();
    std::printf("folder %s of %d entries, %d runs each\n", folder.c_str(), entries, runs);

    print("directory reader (getdents64)",
          measureRuns(runs, [&] { ZBDirectoryListing::directoryContentsAtPath(folderPath); }));
    const RunFigures ls = measureTool(runs, {"sh", "-c", "ls -f \"$0\" | wc -l", folder});
    print("ls -f | wc -l", ls);
    print("find -maxdepth 1", measureTool(runs, {"find", folder, "-maxdepth", "1"}));

    const QString url = "con=" + QString::fromUtf8(QUrl::toPercentEncoding(folderPath, "/")) + "&fi=1&";
    const ZBSearchStateRef state = ZBSearchState::searchStateWithURLQuery(url);
    qsizetype folderFound = 0;
    ZBSearchEngineRef folderEngine;
    auto folderRun = [&] {
        // Made directly, not handed out by the cache: each run lists the folder again.
        folderEngine = ZBFileSearchEngine::make(state);
        waitUntil([&] { return folderEngine->searchFinished(); });
        folderFound = folderEngine->resultCount();
    };
    auto folderEnd = [&] {
        folderEngine->killQueryWait();
        folderEngine.reset();
    };
    print("folder engine, first run (documents made)", measureWork(1, folderRun, folderEnd));
    const RunFigures folderFigures = measureWork(runs, folderRun, folderEnd);
    print("folder engine, documents known", folderFigures);

    qsizetype requestFound = 0;
    std::shared_ptr<ZBBreloSearchEngine> requestEngine;
    auto requestRun = [&] {
        requestEngine = std::static_pointer_cast<ZBBreloSearchEngine>(
            ZBBreloSearchEngine::doSearch(state, std::make_shared<Nobody>(), kVoskClient));
        waitUntil([&] { return requestEngine->halvesReported(); });
        requestFound = requestEngine->resultCount();
    };
    auto requestEnd = [&] {
        // The next run's request gets a new engine and a new folder half; killing this one also
        // stops its background caching of facts.
        requestEngine->refreshSearch();
        requestEngine->killQueryWait();
        requestEngine.reset();
    };
    const RunFigures requestFigures = measureWork(runs, requestRun, requestEnd);
    print("per-request engine, documents known", requestFigures);

    std::printf("results: folder engine %lld, per-request engine %lld\n", static_cast<long long>(folderFound),
                static_cast<long long>(requestFound));
    std::printf("ratio folder engine / ls -f (median): %.2f (goal at most 1.5)\n", folderFigures.medianMs / ls.medianMs);
    std::printf("ratio per-request engine / ls -f (median): %.2f (goal at most 1.5)\n",
                requestFigures.medianMs / ls.medianMs);
    std::printf("peak RSS %ld KB\n", peakRssKb());
    std::fflush(stdout);
    std::_Exit(0);   // the index's and caches' threads are left running, as at a program's end
}
