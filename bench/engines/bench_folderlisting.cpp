// Folders of empty ".jpg" files (10,000 each by default) listed in one run by: the directory
// reader alone, an in-process anchor doing the listing's own file-system work and no more
// (getdents64 and one statx per entry, written here against the system calls), the shell tools
// `ls -f | wc -l` and `find -maxdepth 1`, the folder engine (a document per entry, the state's
// tests, the results published) and the per-request engine (the folder half, then its results
// ordered and published: `halvesReported`). Every folder holds the same names, so every side lists
// the same entries.
//
//   bench_folderlisting [--entries N] [--tree DIR] [--runs R] [--helpers H]
//   --tree DIR holds the folders (made when missing, kept between runs) and the benchmark's home.
//   --helpers H: the helper threads a walk spreads its status calls over (0: all on the walk's
//   own thread); by default the program's own choice, printed.
//
// The index (of the benchmark's empty home), the master query and the attribute caches are
// started and ready first, as in the running program, so the tag caches are up to date and the
// per-request engine orders without waiting for them. The folders lie outside the index's roots.
// Each engine is measured twice: listing a folder for the first time in the process (its documents
// are made; documents live as long as the process, so each of these runs lists a folder of its
// own, "folder-<i>" or "request-<i>"), and listing a folder whose documents are known ("folder-0"
// again, for both). Each engine run makes a new engine (the per-request engine's previous one is
// refreshed, so its folder half is made again and lists the folder again) and is timed until its
// results are published, and then its stop is timed on its own. The tools list "folder-0" and are
// timed from their start to their end, process start-up included. The cases take turns, a run of
// each per round: the two engines' first listings, then the anchor, the tools and the two engines'
// listings of known documents.
//
// Figures: median and range of the wall time, and the CPU time (user + sys of the whole process,
// the children's for the tools) per run; peak resident memory. Two ratios per engine, by median:
// the engine without its stop against `ls -f | wc -l` (the comparison this benchmark used to make,
// kept for one release: the tool's time is mostly three process start-ups), and the engine with
// its stop against the in-process anchor listing the same folder in the same round (goals: at most
// 3x for a first listing, 1.5x for a listing of known documents).

#include "support/BenchHome.h"
#include "support/BenchOptions.h"
#include "support/BenchSpread.h"
#include "support/BenchUsage.h"

#include "documents/ZBDocCaches.h"
#include "engines/ZBBreloSearchEngine.h"
#include "engines/ZBDirectoryListing.h"
#include "engines/ZBFileSearchEngine.h"
#include "foundation/ClientCodes.h"
#include "platform/mdindex/index/MDIndex.h"
#include "platform/threads/ParallelFor.h"
#include "search/ZBMasterQuery.h"
#include "support/WiredLibraries.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QThread>
#include <QUrl>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>

namespace {

struct Figures {
    Spread wallMs;
    double cpuMsPerRun = 0;
    Spread withStopMs;   // wall with the engine's stop; the same as wallMs where nothing stops
};

void print(const char* what, const Figures& figures)
{
    std::printf("%-52s median %8.2f ms  (%8.2f - %8.2f)  cpu %8.2f ms/run", what, figures.wallMs.median,
                figures.wallMs.low, figures.wallMs.high, figures.cpuMsPerRun);
    if (figures.withStopMs.median != figures.wallMs.median)
        std::printf("  with its stop %8.2f ms", figures.withStopMs.median);
    std::printf("\n");
    std::fflush(stdout);
}

// One run of a case: its wall and CPU time in milliseconds, and the wall time of what it stops.
struct RunTime {
    double wallMs = 0;
    double cpuMs = 0;
    double stopMs = 0;
};
using Measure = std::function<RunTime(int run)>;

// A tool run to its end; its CPU is the child's own.
Measure toolRun(std::vector<std::string> command)
{
    return [command = std::move(command)](int) {
        const ProcessFigures figures = runProcess(command, true);
        return RunTime{figures.wall * 1000.0, figures.cpu * 1000.0};
    };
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

// Run i of work given i, timed (wall and CPU); then stop, timed on its own, its CPU counted too.
Measure workRun(std::function<void(int)> work, std::function<void()> stop)
{
    return [work = std::move(work), stop = std::move(stop)](int run) {
        const WallCpu figures = measureWallCpu([&] { work(run); });
        const WallCpu stopFigures = measureWallCpu(stop);
        return RunTime{figures.wallS * 1000.0, (figures.cpuS + stopFigures.cpuS) * 1000.0, stopFigures.wallS * 1000.0};
    };
}

// What any listing of a folder must do and no more: read its entries a getdents64 block at a time
// and ask each entry's status once. Written against the system calls, not with the project's
// reader, so it is an anchor and not the thing measured. Answers the entries seen.
int readAndStat(const char* folder)
{
    const int fd = ::open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    alignas(8) char buffer[32768];
    int entries = 0;
    for (;;) {
        const long got = ::syscall(SYS_getdents64, fd, buffer, sizeof buffer);
        if (got <= 0)
            break;
        for (long at = 0; at < got;) {
            struct Entry {
                ino64_t inode;
                off64_t offset;
                unsigned short length;
                unsigned char type;
                char name[];
            };
            const auto* entry = reinterpret_cast<const Entry*>(buffer + at);
            at += entry->length;
            if (entry->name[0] == '.' && (entry->name[1] == 0 || (entry->name[1] == '.' && entry->name[2] == 0)))
                continue;
            struct statx status;
            if (::statx(fd, entry->name, AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME, &status) == 0)
                ++entries;
        }
    }
    ::close(fd);
    return entries;
}

// Every case once a round, `runs` rounds, each round beginning with the next case: load that
// drifts while the benchmark runs weighs on the cases alike, and no case always runs right after
// the same other one.
std::vector<Figures> measureRounds(int runs, const std::vector<Measure>& cases)
{
    std::vector<std::vector<double>> times(cases.size());
    std::vector<std::vector<double>> withStop(cases.size());
    std::vector<double> cpu(cases.size(), 0.0);
    for (int run = 0; run < runs; ++run) {
        for (size_t k = 0; k < cases.size(); ++k) {
            const size_t i = (size_t(run) + k) % cases.size();
            const RunTime time = cases[i](run);
            times[i].push_back(time.wallMs);
            withStop[i].push_back(time.wallMs + time.stopMs);
            cpu[i] += time.cpuMs;
        }
    }
    std::vector<Figures> figures;
    for (size_t i = 0; i < cases.size(); ++i)
        figures.push_back({spreadOf(times[i]), cpu[i] / runs, spreadOf(withStop[i])});
    return figures;
}

// Looks once a millisecond: a finer poll costs the waiting thread more CPU than it saves in
// precision, and that CPU would be counted as the engine's.
void waitUntil(const std::function<bool()>& done)
{
    while (!done())
        QThread::usleep(1000);
}

ZBSearchStateRef listingOf(const QString& folder)
{
    return ZBSearchState::searchStateWithURLQuery("con=" + QString::fromUtf8(QUrl::toPercentEncoding(folder, "/"))
                                                  + "&fi=1&");
}

class Nobody : public ZBSearchEngineClient {};

} // namespace

int main(int argc, char** argv)
{
    const int entries = std::max(1, benchOption(argc, argv, "--entries", "10000").toInt());
    const int runs = std::max(1, benchOption(argc, argv, "--runs", "7").toInt());
    const QString tree = QString::fromLocal8Bit(benchOption(argc, argv, "--tree", "/tmp/folderlist/bench-folderlisting"));
    const QByteArray helpers = benchOption(argc, argv, "--helpers", "");
    if (!helpers.isEmpty())
        ParallelFor::setHelperLimit(helpers.toInt());
    pointHomeAt(tree + QStringLiteral("/home"));
    QDir().mkpath(tree + QStringLiteral("/home"));
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QGuiApplication app(argc, argv);
    WiredLibraries::wireMasterQuery();
    MDIndex::shared().start();
    MDIndex::shared().waitUntilReady(std::chrono::minutes(10));
    ZBMasterQuery::setupMasterQuery(
        uR"((kMDItemContentTypeTree == "public.image") && (kMDItemSupportFileType != MDSystemFile))"_qs);
    ZBMasterQuery::masterQueryWhenReady();
    ZBDocCaches::initializeClass();
    while (!ZBMDAttributeCache::allCachingDone() || !ZBBreloSearchEngine::tagsUpToDate())
        QThread::msleep(5);
    std::vector<ZBSearchStateRef> folderStates;
    std::vector<ZBSearchStateRef> requestStates;
    for (int run = 0; run < runs; ++run) {
        for (auto [name, states] : {std::pair{"/folder-", &folderStates}, std::pair{"/request-", &requestStates}}) {
            const QString path = tree + QString::fromLatin1(name) + QString::number(run);
            if (!makeFolder(path, entries)) {
                std::printf("cannot make %s\n", qPrintable(path));
                return 1;
            }
            states->push_back(listingOf(path));
        }
    }
    const QString folderPath = tree + QStringLiteral("/folder-0");
    const std::string folder = QFile::encodeName(folderPath).toStdString();
    std::printf("folders of %d entries in %s, %d runs each, %d helper threads\n", entries, qPrintable(tree), runs,
                ParallelFor::helperLimit());

    print("directory reader (getdents64)", measureRounds(runs, {workRun([&](int) {
        ZBDirectoryListing::directoryContentsAtPath(folderPath);
    }, [] {})})[0]);

    qsizetype folderFound = 0;
    ZBSearchEngineRef folderEngine;
    const auto folderRun = [&](const ZBSearchStateRef& state) {
        // Made directly, not handed out by the cache: each run lists the folder again.
        folderEngine = ZBFileSearchEngine::make(state);
        waitUntil([&] { return folderEngine->searchFinished(); });
        folderFound = folderEngine->resultCount();
    };
    const auto folderEnd = [&] {
        folderEngine->killQueryWait();
        folderEngine.reset();
    };

    qsizetype requestFound = 0;
    std::shared_ptr<ZBBreloSearchEngine> requestEngine;
    const auto requestRun = [&](const ZBSearchStateRef& state) {
        requestEngine = std::static_pointer_cast<ZBBreloSearchEngine>(
            ZBBreloSearchEngine::doSearch(state, std::make_shared<Nobody>(), kVoskClient));
        waitUntil([&] { return requestEngine->halvesReported(); });
        requestFound = requestEngine->resultCount();
    };
    const auto requestEnd = [&] {
        // The next run's request gets a new engine and a new folder half; killing this one also
        // stops its background caching of facts.
        requestEngine->refreshSearch();
        requestEngine->killQueryWait();
        requestEngine.reset();
        // The engine's reports to its client are queued to this thread, and each holds the engine:
        // delivered here, as the server's own loop delivers them, the engine goes with its run
        // (as the folder engine's does above) instead of every run's engine, its folder half and
        // their results living on, the heap growing under the runs after them.
        QCoreApplication::sendPostedEvents();
    };

    // First listings first, so the known runs find "folder-0" listed; the two engines take turns,
    // each listing folders of its own.
    const std::vector<Figures> first = measureRounds(
        runs, {workRun([&](int run) { folderRun(folderStates[size_t(run)]); }, folderEnd),
               workRun([&](int run) { requestRun(requestStates[size_t(run)]); }, requestEnd)});
    // The tools and the engines listing known documents take turns, so their ratios compare runs
    // made at the same load. Both engines list "folder-0": taking turns over one folder, each run
    // finds its documents as the run before left them, as a run of one engine after another did.
    int anchorFound = 0;
    const std::vector<Figures> known = measureRounds(
        runs, {toolRun({"sh", "-c", "ls -f \"$0\" | wc -l", folder}), toolRun({"find", folder, "-maxdepth", "1"}),
               workRun([&](int) { folderRun(folderStates[0]); }, folderEnd),
               workRun([&](int) { requestRun(folderStates[0]); }, requestEnd),
               workRun([&](int) { anchorFound = readAndStat(folder.c_str()); }, [] {})});
    const Figures& ls = known[0];
    const Figures& anchor = known[4];
    print("in-process anchor (getdents64 + statx per entry)", anchor);
    print("ls -f | wc -l", ls);
    print("find -maxdepth 1", known[1]);
    const Figures& folderFirst = first[0];
    const Figures& folderKnown = known[2];
    const Figures& requestFirst = first[1];
    const Figures& requestKnown = known[3];
    print("folder engine, first listing (documents made)", folderFirst);
    print("folder engine, documents known", folderKnown);
    print("per-request engine, first listing (documents made)", requestFirst);
    print("per-request engine, documents known", requestKnown);

    std::printf("results of the last runs: folder engine %lld, per-request engine %lld, anchor %d\n",
                static_cast<long long>(folderFound), static_cast<long long>(requestFound), anchorFound);
    struct Ratio {
        const char* what;
        const Figures* figures;
        double goal;
    };
    for (const Ratio& ratio : {Ratio{"folder engine, first listing", &folderFirst, 3.0},
                               Ratio{"folder engine, documents known", &folderKnown, 1.5},
                               Ratio{"per-request engine, first listing", &requestFirst, 3.0},
                               Ratio{"per-request engine, documents known", &requestKnown, 1.5}}) {
        std::printf("ratio %-36s without its stop / ls -f (old measure): %5.2f\n", ratio.what,
                    ratio.figures->wallMs.median / ls.wallMs.median);
        std::printf("ratio %-36s with its stop / in-process anchor: %5.2f (goal at most %.1f)\n", ratio.what,
                    ratio.figures->withStopMs.median / anchor.wallMs.median, ratio.goal);
    }
    std::printf("peak RSS %ld KB\n", peakRssKb());
    std::fflush(stdout);
    std::_Exit(0);   // the index's and caches' threads are left running, as at a program's end
}
