// Index benchmark: first crawl (on all threads and on one) and restart against find(1) on the same
// tree, both sides as whole processes, wall time beside CPU time (user + sys); memory as the whole
// index process's peak resident size per file (printed too over what the process held before the
// index, the measure used before, for one release); the latency of every query the browser writes
// over a table of images. Prints figures; never fails.
//
//   bench_mdindex [--files N] [--images N] [--query-images N] [--threads N] [--keep 1] [--tree DIR]
//                 [--query-tree DIR] [--runs N] [--queries 0]
// --runs: how many first indexes and restarts, each after a run of find, so both sides see the same
// load and cache; every run is printed with the load it ran under. --queries 0 leaves out the query latencies.
// A restart is timed two ways, each as a process of its own: to its first answer (the store loaded
// and the browser's query of all images answered; what a start waits for) and to readiness (the
// tree checked against the store too).
// --tree and --query-tree reuse the trees in DIR (generating them there when DIR does not exist),
// so repeated runs skip the generation; the stores are always made anew. Each index runs in a process of its own,
// so neither its time nor its memory profits from what another one left behind. Defaults are
// small so `make bench` stays quick; the goals are stated for --files 200000 --query-images 100000.

#include "BenchTree.h"

#include "support/BenchSpread.h"
#include "support/BenchUsage.h"
#include "support/BrowserQueries.h"

#include "platform/mdindex/index/MDIndex.h"
#include "platform/mdindex/query/MDQuery.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>
#include <map>
#include <unistd.h>

namespace {

struct Arguments {
    QString role;     // "first" or "restart" in the child that runs one index
    QString root, store;
    QString tree, queryTree;   // trees to reuse instead of generated ones
    bool keep = false;
    int files = 20000;
    int images = 2000;
    int queryImages = 20000;
    int threads = 0;
    int runs = 3;
    bool queries = true;
    double findWall = 0;   // in the restart child: find's wall time just before, to set the ready time against
};

Arguments parse(const QStringList& args)
{
    Arguments a;
    for (qsizetype i = 1; i + 1 < args.size(); i += 2) {
        const QString& name = args[i];
        const QString& value = args[i + 1];
        if (name == u"--files")
            a.files = value.toInt();
        else if (name == u"--images")
            a.images = value.toInt();
        else if (name == u"--query-images")
            a.queryImages = value.toInt();
        else if (name == u"--threads")
            a.threads = value.toInt();
        else if (name == u"--keep")
            a.keep = value.toInt() != 0;
        else if (name == u"--tree")
            a.tree = value;
        else if (name == u"--query-tree")
            a.queryTree = value;
        else if (name == u"--runs")
            a.runs = std::max(1, value.toInt());
        else if (name == u"--queries")
            a.queries = value.toInt() != 0;
        else if (name == u"--find-wall")
            a.findWall = value.toDouble();
        else if (name == u"--role")
            a.role = value;
        else if (name == u"--root")
            a.root = value;
        else if (name == u"--store")
            a.store = value;
    }
    return a;
}

std::unique_ptr<MDIndex> makeIndex(const QString& root, const QString& store, int threads)
{
    MDIndex::Options options;
    options.roots = {root};
    options.storeFolder = store;
    options.crawlThreads = threads;
    return std::make_unique<MDIndex>(options);
}

// CPU time (user + sys) of the process's live threads, summed by name. Threads that have ended
// (a crawl's walkers once it is over) are counted only in the process's total.
std::map<QString, double> cpuByThreadName()
{
    std::map<QString, double> seconds;
    const double tick = double(sysconf(_SC_CLK_TCK));
    for (const QString& task : QDir(u"/proc/self/task"_qs).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(u"/proc/self/task/%1/stat"_qs.arg(task));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        const qsizetype open = line.indexOf('('), close = line.lastIndexOf(')');
        // After the name: state is the first field, user and system time the 12th and 13th.
        const QList<QByteArray> fields = line.mid(close + 2).split(' ');
        if (open < 0 || close < open || fields.size() < 13)
            continue;
        seconds[QString::fromUtf8(line.mid(open + 1, close - open - 1))] += (fields[11].toDouble() + fields[12].toDouble()) / tick;
    }
    return seconds;
}

// The restart a start waits for: the store loaded and one query answered, then the index stopped
// (its check of the tree cut short) and left standing, as runIndex leaves it.
void answerOnce(MDIndex& index, double wallStart, double cpuStart)
{
    const double wallLoaded = wallSeconds(), cpuLoaded = cpuSeconds();
    const auto query = MDQuery::compile(QString::fromUtf8(kBrowserQueries[0].text));
    const size_t hits = index.evaluate(*query.query, {u"/"_qs}, 0, double(QDateTime::currentSecsSinceEpoch())).items.size();
    const double answered = wallSeconds() - wallStart, cpuAnswered = cpuSeconds() - cpuStart;
    std::printf("  answer   first   %8.3f s wall %8.3f s cpu  (%zu hits of %lld items: %s)\n", answered, cpuAnswered,
                hits, qint64(index.count()), kBrowserQueries[0].label);
    std::printf("  answer   of it   %8.3f s wall %8.3f s cpu loading, %8.3f s wall %8.3f s cpu answering\n",
                wallLoaded - wallStart, cpuLoaded - cpuStart, wallSeconds() - wallLoaded, cpuSeconds() - cpuLoaded);
    index.stop();
}

// The child's side: one index from start to stop, timed and weighed from inside. The figures the
// parent reads of the whole process (wall, CPU, peak) include the start of Qt and are printed too.
void runIndex(const Arguments& a)
{
    const long baselineKb = residentKb();
    const double cpuStart = cpuSeconds(), wallStart = wallSeconds();
    auto index = makeIndex(a.root, a.store, a.threads);
    index->start();
    const double loaded = wallSeconds() - wallStart;
    if (a.role == u"answer") {
        answerOnce(*index, wallStart, cpuStart);
        (void)index.release();
        return;
    }
    index->waitUntilReady(std::chrono::hours(1));
    const double ready = wallSeconds() - wallStart, cpuReady = cpuSeconds() - cpuStart;
    const double cpuAtReady = cpuSeconds();
    const std::map<QString, double> threadsReady = cpuByThreadName();
    const long readyKb = residentKb(), peakKb = procStatusKb("VmHWM");
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const long faultsReady = usage.ru_minflt;
    const double files = double(std::max<qsizetype>(1, index->count()));
    index->stop();
    const double stopped = wallSeconds() - wallStart, cpuStopped = cpuSeconds() - cpuStart;

    std::printf("  %-8s ready   %8.3f s wall %8.3f s cpu", qPrintable(a.role), ready, cpuReady);
    if (a.role == u"restart")
        std::printf("  (load %.3f s + reconcile %.3f s)", loaded, ready - loaded);
    std::printf("   %lld items, %llu read, %ld page faults\n", qint64(index->count()), index->extractionCount(),
                faultsReady);
    if (a.findWall > 0)
        std::printf("  %-8s ready   %8.2f x find wall (goal <= 1.0)\n", qPrintable(a.role), ready / a.findWall);
    std::printf("  %-8s stopped %8.3f s wall %8.3f s cpu  (store written)\n", qPrintable(a.role), stopped, cpuStopped);
    // Where the time went by the time the index was ready: the walkers' threads have ended by then,
    // so theirs is in the rest.
    std::printf("  %-8s cpu by thread when ready:", qPrintable(a.role));
    double named = 0;
    for (const auto& [name, seconds] : threadsReady) {
        if (name.startsWith(u"MDIndex"_qs)) {
            std::printf("  %s %.3f s", qPrintable(name), seconds);
            named += seconds;
        }
    }
    std::printf("  (walkers' ended threads, Qt's start and the rest %.3f s)\n", cpuAtReady - named);
    std::printf("  %-8s memory  %8.0f bytes per file: the whole process's peak (goal < 1024)\n", qPrintable(a.role),
                double(peakKb) * 1024 / files);
    std::printf("  %-8s memory  %8.0f bytes per file at peak, %.0f when ready, over the process's start (the old "
                "measure)  [start %ld kB, peak %ld kB]\n",
                qPrintable(a.role), double(peakKb - baselineKb) * 1024 / files, double(readyKb - baselineKb) * 1024 / files,
                baselineKb, peakKb);    // Left standing, as the browser leaves its shared index at exit: stopped, its store written, and
    // what it holds given back by the kernel with the process rather than freed item by item.
    (void)index.release();
}

ProcessFigures runChild(const QString& role, const QString& root, const QString& store, int threads,
                        double findWall = 0)
{
    return runProcess({QCoreApplication::applicationFilePath().toStdString(), "--role", role.toStdString(), "--root",
                       root.toStdString(), "--store", store.toStdString(), "--threads", std::to_string(threads),
                       "--find-wall", std::to_string(findWall)},
                      false);
}

void printRow(const char* what, const ProcessFigures& f, const ProcessFigures& find)
{
    std::printf("%-30s %8.3f s wall %8.3f s cpu   = %5.2f x find wall, %5.2f x find cpu%s\n", what, f.wall, f.cpu,
                f.wall / find.wall, f.cpu / find.cpu, f.ok ? "" : "  (failed!)");
}

// The tree at the given folder, generated there unless it exists; else a new one in fallback.
QString preparedTree(const QString& given, const QString& fallback, const BenchTree::Shape& shape)
{
    const QString root = given.isEmpty() ? fallback : given;
    if (!given.isEmpty() && QFileInfo::exists(root)) {
        std::printf("tree: reusing %s\n", qPrintable(root));
        return root;
    }
    const double start = wallSeconds();
    QDir().mkpath(root);
    const qint64 made = BenchTree::generate(root, shape);
    std::printf("tree: %lld files and folders (%d images) generated in %.1f s\n", made, shape.images,
                wallSeconds() - start);
    return root;
}

void printSpread(const char* what, const std::vector<double>& values)
{
    const Spread s = spreadOf(values);
    std::printf("%-30s median %.3f s (%.3f - %.3f)\n", what, s.median, s.low, s.high);
}

void crawlFigures(const Arguments& a, const QString& base)
{
    const QString root = preparedTree(a.tree, base + u"/tree"_qs, {a.files, a.images, 10, false});
    const std::vector<std::string> find{"find", root.toStdString(), "-printf", "%s %T@ %p\\n"};
    runProcess(find, true);   // every side then starts from a warm cache

    // find and the first index (on the index's threads, then on one) take turns, each run with a
    // store made anew, so a change of load or cache falls on every side alike.
    const int cores = a.threads > 0 ? a.threads : MDIndex::defaultCrawlThreads();
    const QString allThreads = u"first index (%1 threads)"_qs.arg(cores);
    std::vector<double> crawlFindWalls, crawlFindCpus, firstWalls, firstCpus, singleWalls, singleCpus;
    for (int run = 1; run <= a.runs; ++run) {
        const double load = loadAverage();
        const ProcessFigures f = runProcess(find, true);
        std::printf("\nfirst index run %d of %d (load %.2f)\n", run, a.runs, load);
        printRow("find -printf (one thread)", f, f);
        // Each index process prints its own lines first, then the parent's line for the whole process.
        const QString store = base + u"/store-first"_qs, storeSingle = base + u"/store-single"_qs;
        QDir(store).removeRecursively(), QDir(storeSingle).removeRecursively();
        const ProcessFigures first = runChild(u"first"_qs, root, store, a.threads);
        printRow(qPrintable(allThreads), first, f);
        const ProcessFigures single = runChild(u"first"_qs, root, storeSingle, 1);
        printRow("first index (1 thread)", single, f);
        crawlFindWalls.push_back(f.wall), crawlFindCpus.push_back(f.cpu);
        firstWalls.push_back(first.wall), firstCpus.push_back(first.cpu);
        singleWalls.push_back(single.wall), singleCpus.push_back(single.cpu);
    }
    std::printf("\n");
    printSpread("find wall", crawlFindWalls);
    printSpread("find cpu", crawlFindCpus);
    printSpread(qPrintable(allThreads + u" wall"_qs), firstWalls);
    printSpread(qPrintable(allThreads + u" cpu"_qs), firstCpus);
    printSpread("first index (1 thread) wall", singleWalls);
    printSpread("first index (1 thread) cpu", singleCpus);
    std::printf("%-30s goals: wall <= 1.5 x find, cpu <= 3 x find (median over median); load now %.2f\n", "",
                loadAverage());
    std::printf("(whole processes: Qt's start and the store's flush at stop included)\n");
    // The restarts load the store the last first index wrote.
    QDir(base + u"/store"_qs).removeRecursively();
    QDir().rename(base + u"/store-first"_qs, base + u"/store"_qs);

    // find and the two restarts take turns, so a change of load or cache falls on every side alike.
    std::vector<double> findWalls, findCpus, answerWalls, answerCpus, restartWalls, restartCpus;
    for (int run = 1; run <= a.runs; ++run) {
        const double load = loadAverage();
        const ProcessFigures f = runProcess(find, true);
        std::printf("\nrestart run %d of %d (load %.2f)\n", run, a.runs, load);
        printRow("find -printf (one thread)", f, f);
        const ProcessFigures answer = runChild(u"answer"_qs, root, base + u"/store"_qs, a.threads);
        printRow(qPrintable(u"restart to answer (%1 thr.)"_qs.arg(cores)), answer, f);
        std::printf("%-30s %ld page faults, peak %ld kB\n", "", answer.minorFaults, answer.peakRssKb);
        const ProcessFigures r = runChild(u"restart"_qs, root, base + u"/store"_qs, a.threads, f.wall);
        printRow(qPrintable(u"restart to ready (%1 thr.)"_qs.arg(cores)), r, f);
        std::printf("%-30s %ld page faults, peak %ld kB\n", "", r.minorFaults, r.peakRssKb);
        findWalls.push_back(f.wall), findCpus.push_back(f.cpu);
        answerWalls.push_back(answer.wall), answerCpus.push_back(answer.cpu);
        restartWalls.push_back(r.wall), restartCpus.push_back(r.cpu);
    }
    std::printf("\n");
    printSpread("find wall", findWalls);
    printSpread("find cpu", findCpus);
    printSpread("restart to answer wall", answerWalls);
    printSpread("restart to answer cpu", answerCpus);
    printSpread("restart to ready wall", restartWalls);
    printSpread("restart to ready cpu", restartCpus);
    std::printf("%-30s restart process / find process, wall medians: %.2fx to the first answer (goal <= 1.0), "
                "%.2fx to readiness; the index's own ready time against find is printed per run above; load now %.2f\n",
                "", spreadOf(answerWalls).median / spreadOf(findWalls).median,
                spreadOf(restartWalls).median / spreadOf(findWalls).median, loadAverage());
}

void queryFigures(const Arguments& a, const QString& base)
{
    const QString root = preparedTree(a.queryTree, base + u"/images"_qs, {a.queryImages, a.queryImages, 2, true});
    const QString store = base + u"/images-store"_qs;
    auto index = makeIndex(root, store, a.threads);
    const double start = wallSeconds();
    index->start();
    index->waitUntilReady(std::chrono::hours(1));
    std::printf("\nimage table: %lld items indexed in %.2f s; each query on one thread, median of 15\n",
                qint64(index->count()), wallSeconds() - start);
    const double now = double(QDateTime::currentSecsSinceEpoch());
    for (const BrowserQuery& query : kBrowserQueries) {
        const auto compiled = MDQuery::compile(QString::fromUtf8(query.text));
        if (!compiled.ok()) {
            std::printf("query %-26s does not compile: %s\n", query.label, qPrintable(compiled.error.message));
            continue;
        }
        size_t hits = 0;
        const RunFigures f = measureRuns(15, [&] { hits = index->evaluate(*compiled.query, {}, 0, now).items.size(); });
        std::printf("query %-26s %7.2f ms wall %7.2f ms cpu (goal < 20)  %6zu hits   %s\n", query.label, f.medianMs,
                    f.cpuMsPerRun, hits, query.text);
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const Arguments a = parse(app.arguments());
    if (!a.role.isEmpty()) {
        runIndex(a);
        return 0;
    }
    QTemporaryDir base(QDir::tempPath() + u"/bench_mdindex-XXXXXX"_qs);
    base.setAutoRemove(!a.keep);
    if (a.keep)
        std::printf("trees kept in %s\n", qPrintable(base.path()));
    std::printf("bench_mdindex: %d files, %d images; %d images for queries; %d crawl threads (0: the index's default)\n",
                a.files, a.images, a.queryImages, a.threads);
    crawlFigures(a, base.path());
    if (a.queries)
        queryFigures(a, base.path());
    return 0;
}
