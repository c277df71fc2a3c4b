// Search-engine benchmark over a generated tree of images (tags, ratings and palettes on every
// tenth) in a warm index: from a new search state to its results and every facet (tags, file
// types, colours, sizes, ratings, counts per folder), beside the index's own query for the same
// query text and scope in the same run; and the memory an engine holds per result.
//
//   bench_engines [--images N] [--tree DIR] [--runs R]
//   --tree DIR keeps the generated tree between runs; it must lie on the temporary folder's file
//   system (it is moved into the benchmark's home for the run and back after it).
// Goals, stated for --images 100000: a tag search under 50 ms and a similar-colour search under
// 100 ms, each at most 2x the index's query; under 64 bytes of engine memory per result (read from a
// second engine of the same state, after a first has filled the documents' facts). Each run
// makes new halves (the previous engine is refreshed), so no run reuses another's query. Palettes
// the tree lacks are computed in the background as in the program; the engine is killed once its
// figures are read, which stops that work.

#include "../mdindex/BenchTree.h"
#include "support/BenchHome.h"
#include "support/BenchUsage.h"

#include "documents/ZBDocCache.h"
#include "documents/ZBMDAttributeCache.h"
#include "documents/palettes/ZBPaletteLayer.h"
#include "engines/ZBBreloSearchEngine.h"
#include "engines/ZBMDSearchEngine.h"
#include "foundation/ClientCodes.h"
#include "locations/ZBSearchFolders.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/mdindex/index/MDIndex.h"
#include "platform/mdindex/queries/MetadataQuery.h"
#include "search/ZBMasterQuery.h"
#include "xelvar/Xelvar.h"

#include <QGuiApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>

#include <cstdio>
#include <cstdlib>

namespace {

class Nobody : public ZBSearchEngineClient {};

// Waits for done; false after two minutes (the case is then reported as not finished).
bool settle(const std::function<bool()>& done)
{
    const double deadline = wallSeconds() + 120.0;
    while (!done()) {
        if (wallSeconds() > deadline)
            return false;
        QThread::usleep(200);
    }
    return true;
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

struct Case {
    const char* name;
    QString url;
    double goalMs;
};

void runCase(const Case& c, int runs, const QStringList& folders)
{
    const ZBSearchStateRef plain = ZBSearchState::searchStateWithURLQuery(c.url);
    QStringList scope;
    ZBMDSearchEngine::queryKey(*plain->searchStateWithAllMetaRemoved(), &scope);
    const QString text = plain->searchStateWithAllMetaRemoved()->mdQueryString();
    qsizetype rawCount = 0;
    const RunFigures raw = measureRuns(runs, [&] {
        auto query = MetadataQuery::create(text);
        query->setSearchScope(scope);
        query->setMaxCount(kMaxSpotlightResults);
        query->execute(MetadataQuery::Mode::Synchronous, MetadataQuery::Updates::Once);
        rawCount = query->resultCount();
    });
    qsizetype results = 0;
    int run = 0;
    std::shared_ptr<ZBBreloSearchEngine> previous;
    const RunFigures engine = measureRuns(runs, [&] {
        if (previous) {
            previous->refreshSearch();   // the next state gets halves of its own
            previous->killQuery();
        }
        const ZBSearchStateRef state = ZBSearchState::searchStateWithURLQuery(c.url + QStringLiteral("m_run=%1&").arg(++run));
        auto made = std::static_pointer_cast<ZBBreloSearchEngine>(
            ZBBreloSearchEngine::doSearch(state, std::make_shared<Nobody>(), kVoskClient));
        if (!settle([&] { return made->halvesReported(); }))
            std::printf("%s: run %d did not finish\n", c.name, run);
        buildFacets(*made, folders);
        results = made->resultCount();
        previous = made;
    });
    if (previous) {
        previous->refreshSearch();
        previous->killQuery();
    }
    std::printf("%-22s raw index query: best %8.2f ms median %8.2f ms cpu %8.2f ms/run (%lld items)\n", c.name,
                raw.bestMs, raw.medianMs, raw.cpuMsPerRun, qlonglong(rawCount));
    std::printf("%-22s engine+facets:   best %8.2f ms median %8.2f ms cpu %8.2f ms/run (%lld results)\n", c.name,
                engine.bestMs, engine.medianMs, engine.cpuMsPerRun, qlonglong(results));
    std::printf("%-22s ratio engine/raw (median): %.2fx (goal at most 2x); goal under %.0f ms\n", c.name,
                engine.medianMs / std::max(1e-6, raw.medianMs), c.goalMs);
}

// The second of two engines for the state: the first fills the documents' own facts (path
// nodes, sizes, palettes from the query), which belong to the documents, not to an engine.
void memoryCase(const QString& url)
{
    {
        auto warm = std::static_pointer_cast<ZBBreloSearchEngine>(ZBBreloSearchEngine::doSearch(
            ZBSearchState::searchStateWithURLQuery(url + "m_warm=1&"), std::make_shared<Nobody>(), kVoskClient));
        settle([&] { return warm->halvesReported(); });
        warm->refreshSearch();
        warm->killQuery();
    }
    const long residentBefore = residentKb();
    const long peakBefore = procStatusKb("VmHWM");
    const ZBSearchStateRef state = ZBSearchState::searchStateWithURLQuery(url);
    auto engine = std::static_pointer_cast<ZBBreloSearchEngine>(
        ZBBreloSearchEngine::doSearch(state, std::make_shared<Nobody>(), kVoskClient));
    if (!settle([&] { return engine->halvesReported(); }))
        std::printf("memory: the search did not finish\n");
    const qsizetype results = engine->resultCount();
    const long residentAfter = residentKb();
    const long peakAfter = procStatusKb("VmHWM");
    std::printf("memory of a second engine: %lld results; resident +%ld KB (%.1f B/result), peak +%ld KB (%.1f B/result); goal under 64 B\n",
                qlonglong(results), residentAfter - residentBefore,
                double(residentAfter - residentBefore) * 1024.0 / double(std::max<qsizetype>(1, results)),
                peakAfter - peakBefore, double(peakAfter - peakBefore) * 1024.0 / double(std::max<qsizetype>(1, results)));
    engine->refreshSearch();
    engine->killQuery();
}

} // namespace

int main(int argc, char** argv)
{
    int images = 10000;
    int runs = 5;
    QString treeDir;
    for (int i = 1; i + 1 < argc; i += 2) {
        const QByteArray option(argv[i]);
        const QByteArray value(argv[i + 1]);
        if (option == "--images")
            images = value.toInt();
        else if (option == "--tree")
            treeDir = QString::fromLocal8Bit(value);
        else if (option == "--runs")
            runs = std::max(1, value.toInt());
    }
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
    if (!treeDir.isEmpty()) {
        if (!QDir(treeDir).exists()) {
            QDir().mkpath(treeDir);
            BenchTree::generate(treeDir, shape);
            writeTagsThroughTheTagStore(treeDir);
        }
        if (!QDir().rename(treeDir, root)) {
            std::fprintf(stderr, "cannot move %s into the benchmark's home (another file system?)\n", qPrintable(treeDir));
            return 1;
        }
    } else {
        QDir().mkpath(root);
        BenchTree::generate(root, shape);
        writeTagsThroughTheTagStore(root);
    }

    ZBPaletteLayer::install(false);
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
    memoryCase(in + "uti=tree_public.image&");
    // "Red" tags about a seventh of the tagged images; the reference palette is one the tree writes.
    runCase({"tag search", in + "wt=red&", 50}, runs, folders);
    runCase({"similar colour", in + "uti=tree_public.image&clr=" + QUrl::toPercentEncoding("xs.5.35.t0b") + "&", 100}, runs,
            folders);
    std::printf("peak RSS %ld KB, cpu %.2f s in all\n", peakRssKb(), cpuSeconds());
    std::fflush(stdout);
    if (!treeDir.isEmpty())
        QDir().rename(root, treeDir);
    std::_Exit(0);   // the index's and caches' threads are left running, as at a program's end
}
