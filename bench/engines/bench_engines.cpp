// Search-engine benchmark over a generated tree of images (tags, ratings and palettes on every
// tenth) in a warm index: from a new search state to its results and every facet (tags, file
// types, colours, sizes, ratings, counts per folder), beside the index's own query for the very
// text and scope the engine's index half derives (printed, and checked against the half each run),
// run alone and as a subset of the master query as the engine runs it; and the memory an engine
// holds per result, for a first engine of a state and for four more held at once.
//
//   bench_engines [--images N] [--tree DIR] [--runs R] [--only memory|tag|colour|every] [--cull yes|no]
//                 [--heap kept|released]
//   --tree DIR keeps the generated tree between runs; it must lie on the temporary folder's file
//   system (it is moved into the benchmark's home for the run and back after it).
//   --heap: whether the timed cases run with the heap keeping what is freed (kept, the default) or
//   giving it back as glibc does by default (released, which the memory case always uses). Given
//   back, a raw query's 100,000 results take their room afresh each run, some 750 page faults
//   (about half its CPU time), while the engine's index half, on a worker whose heap kept room,
//   takes none: the engine's ratio then looked better than its work. Kept, both sides find their
//   room and the ratio sets equal work side by side.
// The similar-colour search runs twice: over the tree as it is, and again once every image holds
// a palette (given in memory, as the palette passes leave a library), since the tree's palettes
// on every tenth image leave nine in ten results unscored and so hide most of the ordering's work.
// Goals, stated for --images 100000: a tag search under 50 ms and a similar-colour search under
// 100 ms, each at most 2x the index's own query run alone (the ratio to the query run under the
// master, a slower query, is printed beside it); under 128 bytes per result for the first engine
// of a state (which also fills the documents' facts) and under 64 for each engine after it.
//
// The four ways of asking are measured in turn within each round (raw query, raw query under the
// master, engine, raw query on a worker thread of its own), each round starting with the next of
// them, so a change of the machine's load reaches all alike and none is always the one run right
// after another asked for the same items; each prints the median and the range of its wall and CPU
// times and of the process's page faults, and the load average is printed before and after. The
// raw query on this thread runs where the other raw query ran moments before (the index's memory
// in this core's caches, the heap grown already); the engine's index half runs on the engine's
// worker, as the raw query on a worker does: the ratio to that one is printed beside the goal's. The engine's run is also set against each raw query's run of the same
// round, the ratios' median and range printed with how many rounds meet the goal.
// Each engine run makes new halves (the previous engine is refreshed), so no run reuses another's
// query. CPU time is the whole process's, less what this thread spends waiting for an engine's
// state (the raw queries are waited for by no one; the row "waiting alone" shows what the wait
// costs on its own); once an engine's figures are read its background caching
// is let finish outside the timed window and its CPU printed apart, so that it is charged to no
// run of the next round. Each engine run is also split where both halves have reported: before it
// the making, the query, the documents and the ordering; after it the facets read on this thread
// (with whatever the engine's other threads spend meanwhile, as CPU is the process's). Once its
// caching is over, the per-result work is also timed alone on this thread, away from the query and
// the hand-offs between threads: the documents a report orders ordered again as it orders them
// (for a similar-colour search the index half's results, of which only the best are kept), and
// every facet dropped and built again.

#include "../mdindex/BenchTree.h"
#include "support/BenchHome.h"
#include "support/BenchOptions.h"
#include "support/BenchSpread.h"
#include "support/BenchUsage.h"

#include "documents/ZBDocCache.h"
#include "documents/ZBDoc.h"
#include "documents/ZBMDAttributeCache.h"
#include "documents/palettes/ZBPaletteLayer.h"
#include "engines/ZBBreloSearchEngine.h"
#include "engines/ZBMDSearchEngine.h"
#include "engines/ZBSearchEngineCache.h"
#include "foundation/ClientCodes.h"
#include "images/ZBDocPalette.h"
#include "images/ZBPaletteColour.h"
#include "locations/ZBSearchFolders.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/mdindex/index/MDIndex.h"
#include "platform/mdindex/queries/MetadataQuery.h"
#include "platform/threads/ProcessState.h"
#include "platform/threads/StoppableWait.h"
#include "search/ZBMasterQuery.h"
#include "support/WiredLibraries.h"
#include "xelvar/Xelvar.h"
#include "xelvar/XelvarBackup.h"

#include <QGuiApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <malloc.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <numeric>
#include <random>
#include <vector>

namespace {

class Nobody : public ZBSearchEngineClient {};

// CPU seconds this thread has spent in settle so far: a wait the raw queries do not have, kept
// out of the engine's CPU.
double sPollingCpuS = 0;

double threadCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return cpuSecondsOf(usage);
}

// Waits for done; false after two minutes (the case is then reported as not finished). The wait
// sleeps in this thread's event loop, where an engine's reports to its clients arrive (posted to
// the thread each client asked from, this one), and looks at done after each of them, or after a
// millisecond when none came: a half's finish reports as soon as its results are final, so the
// moment is seen as the engine tells it rather than at the next look of a poll every
// millisecond, which put a run's wall time on steps of a millisecond and hid any change smaller
// than a step. A wake-up costs CPU time, and on a loaded machine as much as the engine's own work
// can: what this thread spends here is kept out of the engine's CPU.
bool settle(const std::function<bool()>& done)
{
    const double cpuBefore = threadCpuSeconds();
    const double deadline = wallSeconds() + 120.0;
    QTimer tick;
    tick.start(1);
    bool settled = true;
    while (!done()) {
        if (wallSeconds() > deadline) {
            settled = false;
            break;
        }
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    sPollingCpuS += threadCpuSeconds() - cpuBefore;
    return settled;
}

// The generated tree carries its tags as the index's copy only; the search asks for the tag
// store's own key, so the tags are written again through the tag store.
qsizetype writeTagsThroughTheTagStore(const QString& root)
{
    qsizetype tagged = 0;
    QDirIterator files(root, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        const QStringList tags = Xelvar::getNSArrayMetaData(QStringLiteral("kMDItemXVUserTags"), path).toStringList();
        if (!tags.isEmpty() && !Xelvar::setUserTags(tags, path))
            ++tagged;
    }
    return tagged;
}


// Every facet dropped, as the changes that drop them do.
void dropFacets(ZBBreloSearchEngine& engine)
{
    engine.tagsChanged();
    engine.fileTypesChanged();
    engine.palettesChanged();
    engine.sizesChanged();
    engine.ratingsChanged();
    engine.foldersChanged();
}

// The results ordered again as a report of a half orders them (without publishing them); the
// count of documents ordered. What a report orders is the index half's results, in the half's
// order, not the engine's: a similar-colour search keeps only its best matches (ordering the few
// kept again timed a two-hundredth of the work), and the engine's results of any other search are
// in their order already, which the ordering sees while reading the keys and so never sorts.
qsizetype orderAgain(const ZBBreloSearchEngine& engine)
{
    const ZBSearchEngineRef half = engine.mdQueryEngine();
    const ZBDocList reported = half ? half->currentResults() : engine.currentResults();
    if (engine.sortDependingOnPaletteMatch())
        engine.filterAndSortByPalette(reported);
    else
        ZBBreloSearchEngine::hasTagsSorted(reported, *engine.searchState());
    return reported.size();
}

// Every facet the server's lists read.
void buildFacets(ZBBreloSearchEngine& engine, const QStringList& folders)
{
    engine.zenTagsSorted();
    engine.fileTypeTagsSorted(kWebClient);
    engine.paletteArray();
    engine.sizeFilterResults();
    engine.numberOfDocsRatedOrHigher(0);
    engine.updateStoredFolderResults(folders);
}

// Every document given a palette of its own, as the palette passes leave a library in use: 6 to
// 16 distinct colours, the hue families first, drawn from a seed of the file's path so that every
// run orders the same palettes. The tree itself holds palettes on every tenth image, of two colours.
qsizetype paintEveryDocument()
{
    qsizetype painted = 0;
    for (const ZBDocRef& doc : ZBDocCache::allDocs()) {
        std::mt19937 random(uint32_t(qHash(doc->filePath())));
        std::array<int, kPaletteColourCount> colours;
        std::iota(colours.begin(), colours.end(), 0);
        std::shuffle(colours.begin(), colours.end(), random);
        const int length = std::uniform_int_distribution<int>(6, 16)(random);
        std::stable_partition(colours.begin(), colours.begin() + length, [](int c) { return c < 7; });
        QString text = QStringLiteral("xs.");
        for (int i = 0; i < length; ++i)
            text += QString::number(colours[size_t(i)]) + u'.';
        if (const auto palette = ZBDocPalette::initWithString(text + u"t0b"_qs)) {
            doc->setPalette(std::make_shared<const ZBDocPalette>(*palette));
            ++painted;
        }
    }
    return painted;
}

struct Case {
    const char* name;
    QString url;
    double goalMs;
};

// The index half's query as the engine derives it: the text and reduced scope of the state with
// its client metadata removed.
struct IndexQuery {
    QString text;
    QStringList scope;
};

IndexQuery indexQueryOf(const QString& url)
{
    const ZBBreloSearchEngine unstarted(ZBSearchState::searchStateWithURLQuery(url), kVoskClient);
    IndexQuery query;
    ZBMDSearchEngine::queryKey(*unstarted.searchStateWithNoMeta(), &query.scope);
    query.text = unstarted.searchStateWithNoMeta()->mdQueryString();
    return query;
}

qsizetype runRawQuery(const IndexQuery& q, bool underMaster)
{
    std::unique_ptr<MetadataQuery> query;
    if (underMaster)
        query = MetadataQuery::createSubset(*ZBMasterQuery::masterQueryWhenReady(), q.text);
    else
        query = MetadataQuery::create(q.text);
    query->setSearchScope(q.scope);
    query->setMaxCount(kMaxSpotlightResults);
    query->execute(MetadataQuery::Mode::Synchronous, MetadataQuery::Updates::Once);
    return query->resultCount();
}

// The process's page faults so far: on a virtual machine each costs microseconds, and memory a
// run takes afresh (a heap grown again, a block mapped anew) is paid for in them.
long pageFaults()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt + usage.ru_majflt;
}

// Wall and CPU milliseconds and page faults of each run of one way of asking.
struct Samples {
    std::vector<double> wallMs;
    std::vector<double> cpuMs;
    std::vector<double> faults;

    template <typename Work>
    void measure(Work work)
    {
        const long faultsBefore = pageFaults();
        const WallCpu taken = measureWallCpu(work);
        add(taken.wallS, taken.cpuS, pageFaults() - faultsBefore);
    }
    void add(double wallS, double cpuS, long faulted)
    {
        wallMs.push_back(wallS * 1000.0);
        cpuMs.push_back(cpuS * 1000.0);
        faults.push_back(double(faulted));
    }
};

// Wall and process CPU seconds at one moment (less what this thread has spent waiting so far) and
// the page faults so far, to split a run into its stages.
struct Moment {
    double wallS = wallSeconds();
    double cpuS = cpuSeconds() - sPollingCpuS;
    long faults = pageFaults();
};

// A thread of its own with an event loop, on which the raw query runs as the engine's index half
// runs on its worker: a query asked on this thread finds the index's memory it read moments before
// in this core's caches, and its heap grown already, which the engine's worker, on a core of its
// own, does not.
class QueryThread {
public:
    QueryThread()
    {
        _thread.start();
        _context.moveToThread(&_thread);
    }
    ~QueryThread()
    {
        _thread.quit();
        _thread.wait();
    }
    template <typename Work>
    void run(Work work)
    {
        QMetaObject::invokeMethod(&_context, work, Qt::BlockingQueuedConnection);
    }

private:
    QThread _thread;
    QObject _context;
};

void printSamples(const char* name, const char* what, const Samples& samples, qsizetype count, const char* unit)
{
    const Spread wall = spreadOf(samples.wallMs);
    const Spread cpu = spreadOf(samples.cpuMs);
    const Spread faults = spreadOf(samples.faults);
    std::printf("%-16s %-28s wall median %8.2f ms (%7.2f-%7.2f)  cpu median %8.2f ms (%7.2f-%7.2f)  faults median %5.0f  "
                "(%lld %s)\n",
                name, what, wall.median, wall.low, wall.high, cpu.median, cpu.low, cpu.high, faults.median, qlonglong(count),
                unit);
}

void printLoad(const char* name, const char* when)
{
    double load[3] = {0, 0, 0};
    if (getloadavg(load, 3) == 3)
        std::printf("%-16s load %s: %.2f %.2f %.2f\n", name, when, load[0], load[1], load[2]);
}

double ratio(double a, double b)
{
    return a / std::max(1e-6, b);
}

// What waiting for an engine costs the process by itself: a wait that never succeeds, for as long
// as an engine run takes, so its CPU can be told apart from the engine's.
void printCostOfWaiting(const char* name, double wallMs)
{
    Samples waiting;
    for (int i = 0; i < 5; ++i) {
        const double until = wallSeconds() + wallMs / 1000.0;
        waiting.measure([&] { settle([&] { return wallSeconds() >= until; }); });
    }
    printSamples(name, "waiting alone, as long:", waiting, 5, "waits");
}

// The engine's run against the raw query's run of the same round, round by round: the two ran
// moments apart, so a change of load or of the processor's speed between rounds weighs on both,
// which the ratio of the medians over all rounds does not show.
void printRoundRatios(const char* name, const char* against, const Samples& engine, const Samples& raw, const char* what)
{
    std::vector<double> wall, cpu;
    int withinGoal = 0;
    for (size_t i = 0; i < engine.cpuMs.size() && i < raw.cpuMs.size(); ++i) {
        wall.push_back(ratio(engine.wallMs[i], raw.wallMs[i]));
        cpu.push_back(ratio(engine.cpuMs[i], raw.cpuMs[i]));
        withinGoal += cpu.back() <= 2.0 ? 1 : 0;
    }
    const Spread w = spreadOf(wall);
    const Spread c = spreadOf(cpu);
    std::printf("%-16s engine/%s, round by round: wall median %.2fx (%.2f-%.2f), cpu median %.2fx (%.2f-%.2f); "
                "cpu at most 2x in %d of %zu rounds%s\n",
                name, against, w.median, w.low, w.high, c.median, c.low, c.high, withinGoal, cpu.size(),
                what);
}

// Whether the engines of earlier runs are culled before the next run, as the engine cache's cull
// does within seconds of a search being refreshed. Without it (--cull no, as this benchmark ran
// until now) every run's engine stays cached and held, the heap only grows, and each run takes
// its memory afresh: a page fault per page, which a program that culls does not pay.
bool sCullEarlierEngines = true;

void runCase(const Case& c, int runs, const QStringList& folders)
{
    const IndexQuery q = indexQueryOf(c.url);
    std::printf("%-16s query text: %s\n%-16s scope: %s\n", c.name, qPrintable(q.text), c.name,
                qPrintable(q.scope.join(u", ")));
    printLoad(c.name, "before");
    qsizetype rawCount = 0;
    qsizetype subsetCount = 0;
    qsizetype results = 0;
    int restarts = 0;
    int sameQuery = 0;
    Samples raw, rawOnWorker, subset, engine, halves, facets, caching, ordering, facetsAgain;
    QueryThread queryThread;
    qsizetype ordered = 0;
    std::shared_ptr<ZBBreloSearchEngine> previous;
    for (int run = 1; run <= runs; ++run) {
        const auto askRaw = [&] { raw.measure([&] { rawCount = runRawQuery(q, false); }); };
        const auto askRawOnWorker = [&] {
            rawOnWorker.measure([&] { queryThread.run([&] { rawCount = runRawQuery(q, false); }); });
        };
        const auto askSubset = [&] { subset.measure([&] { subsetCount = runRawQuery(q, true); }); };
        const auto askEngine = [&] {
            if (previous) {
                previous->refreshSearch();   // the next state gets halves of its own
                previous->killQuery();
                if (sCullEarlierEngines) {
                    previous.reset();
                    ZBBreloSearchEngine::currentSearches().cull();
                }
            }
            const Moment start;
            const ZBSearchStateRef state = ZBSearchState::searchStateWithURLQuery(c.url + QStringLiteral("m_run=%1&").arg(run));
            auto made = std::static_pointer_cast<ZBBreloSearchEngine>(
                ZBBreloSearchEngine::doSearch(state, std::make_shared<Nobody>(), kVoskClient));
            if (!settle([&] { return made->halvesReported(); }))
                std::printf("%s: run %d did not finish\n", c.name, run);
            const Moment reported;
            buildFacets(*made, folders);
            const Moment end;
            engine.add(end.wallS - start.wallS, end.cpuS - start.cpuS, end.faults - start.faults);
            halves.add(reported.wallS - start.wallS, reported.cpuS - start.cpuS, reported.faults - start.faults);
            facets.add(end.wallS - reported.wallS, end.cpuS - reported.cpuS, end.faults - reported.faults);
            if (!settle([&] { return made->searchFinished(); }))
                std::printf("%s: run %d did not finish its background caching\n", c.name, run);
            const Moment cached;
            caching.add(cached.wallS - end.wallS, cached.cpuS - end.cpuS, cached.faults - end.faults);
            results = made->resultCount();
            ordering.measure([&] { ordered = orderAgain(*made); });
            dropFacets(*made);
            facetsAgain.measure([&] { buildFacets(*made, folders); });
            if (const auto half = std::dynamic_pointer_cast<ZBMDSearchEngine>(made->mdQueryEngine())) {
                restarts += half->usingPrefetch() ? 1 : 0;
                sameQuery += half->queryString() == q.text && half->searchScope() == q.scope ? 1 : 0;
            }
            previous = std::move(made);
        };
        // Each round starts with another of the four, so none always runs right after another
        // that has just brought the same items into this core's caches.
        const std::array<std::function<void()>, 4> ways{askRaw, askSubset, askEngine, askRawOnWorker};
        for (int way = 0; way < 4; ++way)
            ways[size_t((run + way) % 4)]();
    }
    if (previous) {
        previous->refreshSearch();
        previous->killQuery();
    }
    printLoad(c.name, "after");
    printSamples(c.name, "raw index query:", raw, rawCount, "items");
    printSamples(c.name, "raw query under the master:", subset, subsetCount, "items");
    printSamples(c.name, "raw query on a worker:", rawOnWorker, rawCount, "items");
    printSamples(c.name, "engine+facets:", engine, results, "results");
    printSamples(c.name, "  of which halves reported:", halves, results, "results");
    printSamples(c.name, "  of which facets read:", facets, results, "results");
    printSamples(c.name, "then caching to its end:", caching, results, "results");
    printSamples(c.name, "alone: ordering again:", ordering, ordered, "ordered");
    printSamples(c.name, "alone: facets built again:", facetsAgain, results, "results");
    printCostOfWaiting(c.name, spreadOf(engine.wallMs).median);
    std::printf("%-16s index half ran the same text and scope in %d of %d runs; restarted with prefetch in %d\n",
                c.name, sameQuery, runs, restarts);
    printRoundRatios(c.name, "raw index query", engine, raw, " (the goal)");
    printRoundRatios(c.name, "raw query under the master", engine, subset, " (not the goal's measure)");
    // The index half runs on a worker of its own, as this raw query does; with the heap giving
    // room back (--heap released), both raw queries take their results' room afresh each run.
    printRoundRatios(c.name, "raw query on a worker", engine, rawOnWorker, " (the engine's placement)");
    const double engineWall = spreadOf(engine.wallMs).median;
    const double engineCpu = spreadOf(engine.cpuMs).median;
    std::printf("%-16s engine/raw (medians): wall %.2fx, cpu %.2fx (goal at most 2x); engine/raw under the master: "
                "wall %.2fx, cpu %.2fx; engine/raw on a worker: wall %.2fx, cpu %.2fx; goal under %.0f ms\n",
                c.name, ratio(engineWall, spreadOf(raw.wallMs).median), ratio(engineCpu, spreadOf(raw.cpuMs).median),
                ratio(engineWall, spreadOf(subset.wallMs).median), ratio(engineCpu, spreadOf(subset.cpuMs).median),
                ratio(engineWall, spreadOf(rawOnWorker.wallMs).median),
                ratio(engineCpu, spreadOf(rawOnWorker.cpuMs).median), c.goalMs);
}

// Engines of one state made one after another and all kept (killed once their background caching
// is over, which leaves their results held), measured together from the first's making until the
// last has finished. Resident and peak memory are the kernel's counts for this process.
void memoryOfEngines(const char* which, const QString& url, int count, int goalBytes)
{
    std::vector<std::shared_ptr<ZBBreloSearchEngine>> held;
    const double heapBefore = heapInUse();
    const long residentBefore = residentKb();
    const long peakBefore = procStatusKb("VmHWM");
    qsizetype results = 0;
    for (int i = 0; i < count; ++i) {
        auto engine = std::static_pointer_cast<ZBBreloSearchEngine>(ZBBreloSearchEngine::doSearch(
            ZBSearchState::searchStateWithURLQuery(url + QStringLiteral("m_%1=%2&").arg(QLatin1String(which)).arg(i)),
            std::make_shared<Nobody>(), kVoskClient));
        if (!settle([&] { return engine->searchFinished(); }))
            std::printf("memory: a %s engine did not finish\n", which);
        results += engine->resultCount();
        engine->refreshSearch();   // the next engine gets halves of its own
        engine->killQuery();
        held.push_back(std::move(engine));
    }
    const long resident = residentKb() - residentBefore;
    const long peak = procStatusKb("VmHWM") - peakBefore;
    const double heap = heapInUse() - heapBefore;
    const double perResult = 1024.0 / double(std::max<qsizetype>(1, results));
    std::printf("memory of %d %s engine(s) held at once: %lld results in all; resident +%ld KB (%.1f B/result), "
                "peak +%ld KB (%.1f B/result); goal under %d B; of the resident, in live heap blocks %+.0f KB "
                "(%.1f B/result)\n",
                count, which, qlonglong(results), resident, double(resident) * perResult, peak, double(peak) * perResult,
                goalBytes, heap / 1024.0, heap / 1024.0 * perResult);
}

// A first engine also fills the documents' own facts (path nodes, sizes, palettes), which belong
// to the documents. Engines after it cost what an engine alone holds; several are held at once,
// so memory one of them freed and the next reused is not taken for memory it holds. The heap's
// live blocks are printed beside the resident figure (the goal's measure): the difference is room
// the heap keeps after a run's passes, and memory outside the heap.
void memoryCase(const QString& url)
{
    memoryOfEngines("first", url, 1, 128);
    memoryOfEngines("later", url, 4, 64);
}

// The index's store, the tag backups and the engines' and caches' queries still run at the end:
// each is stopped before the home folder goes, or it would write into it again.
void stopWritersAndRemove(QTemporaryDir& home)
{
    setTerminating();
    ZBMDSearchEngine::stopAllQueries();
    ZBDoc::stopAllQueries();
    ZBMasterQuery::stopAllQueries();
    XelvarBackup::appIsTerminating(std::chrono::seconds(10));
    MDIndex::shared().stop();
    if (!home.remove())
        std::printf("the benchmark's home %s could not be removed\n", qPrintable(home.path()));
}

} // namespace

int main(int argc, char** argv)
{
    const int images = benchOption(argc, argv, "--images", "10000").toInt();
    const int runs = std::max(1, benchOption(argc, argv, "--runs", "5").toInt());
    const QString treeDir = QString::fromLocal8Bit(benchOption(argc, argv, "--tree"));
    const QByteArray only = benchOption(argc, argv, "--only");
    sCullEarlierEngines = benchOption(argc, argv, "--cull", "yes") != "no";
    // The index covers the home folder: point it at a fresh one before anything reads it.
    QTemporaryDir home(QDir::tempPath() + u"/vosk-bench-engines-XXXXXX"_qs);
    pointHomeAt(home.path());
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QGuiApplication app(argc, argv);
    UserDefaults::standardUserDefaults().registerDefaults({{"ZBCloudUserEntered", true},
                                                            {"ZBCloudKeywords", true},
                                                            {"ZBSearchStateAlwaysSearchSystemFiles", false},
                                                            {"ZBHomeFolder", "~"}});

    const QString root = home.path() + u"/Pictures"_qs;
    const BenchTree::Shape shape{images, images, 10, false, 10};
    if (!BenchTree::placeAt(root, treeDir, shape, [](const QString& tree) { writeTagsThroughTheTagStore(tree); }))
        return 1;

    ZBPaletteLayer::install(false);
    WiredLibraries::wireMasterQuery();
    MDIndex::shared().start();
    MDIndex::shared().waitUntilReady(std::chrono::hours(1));
    ZBMasterQuery::setupMasterQuery(
        uR"((kMDItemContentTypeTree == "public.image") && (kMDItemSupportFileType != MDSystemFile))"_qs);
    ZBMasterQuery::masterQueryWhenReady();
    while (!ZBMDAttributeCache::allCachingDone())
        QThread::msleep(5);
    std::printf("engines benchmark: %d images (tags, ratings, palettes on every 10th), %lld indexed, %d cores, %d runs each\n",
                images, qlonglong(MDIndex::shared().count()), QThread::idealThreadCount(), runs);

    const QString in = "con=" + QString::fromUtf8(QUrl::toPercentEncoding(root, "/")) + "&";
    const QStringList folders{root + "/p0", root + "/p1", root + "/p0/f0"};
    if (only.isEmpty() || only == "memory")
        memoryCase(in + "uti=tree_public.image&");
    // After the memory case, whose resident figures count what the heap gives back.
    const bool heapKept = benchOption(argc, argv, "--heap", "kept") != "released";
    if (heapKept) {
        ::mallopt(M_MMAP_THRESHOLD, 32 << 20);
        ::mallopt(M_TRIM_THRESHOLD, 1 << 30);
    }
    std::printf("timed cases with the heap %s\n",
                heapKept ? "keeping what is freed (--heap kept): no side takes its room afresh each run"
                         : "giving freed room back (--heap released): a raw query takes its room afresh each run");
    // "Red" tags about a seventh of the tagged images; the reference palette is one the tree writes.
    if (only.isEmpty() || only == "tag")
        runCase({"tag search", in + "wt=red&", 50}, runs, folders);
    // Every image of the tree, as a window's first search asks: the most results to order and sum
    // up, held to the goal of the similar-colour search over the same results.
    if (only.isEmpty() || only == "every")
        runCase({"every image", in + "uti=tree_public.image&", 100}, runs, folders);
    if (only.isEmpty() || only == "colour") {
        runCase({"similar colour", in + "uti=tree_public.image&clr=" + QUrl::toPercentEncoding("xs.5.35.t0b") + "&", 100},
                runs, folders);
        // The same search where every image holds a palette, as once the palette passes have run:
        // every result is then scored, where the tree's palettes leave nine in ten unscored. A
        // ten-colour palette, as one image's is.
        std::printf("every document given a palette: %lld\n", qlonglong(paintEveryDocument()));
        runCase({"colour, all have", in + "uti=tree_public.image&clr=" + QUrl::toPercentEncoding("xs.5.2.35.60.7.10.12.40.61.80.t0b") + "&", 100},
                runs, folders);
    }
    std::printf("peak RSS %ld KB, cpu %.2f s in all\n", peakRssKb(), cpuSeconds());
    std::fflush(stdout);
    BenchTree::putBack(root, treeDir);
    stopWritersAndRemove(home);
    std::_Exit(0);   // threads that only read are left running, as at a program's end
}
