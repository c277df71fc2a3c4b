// Index benchmark: first crawl and restart reconcile against find(1) on the same tree, query
// latency over a table of images, and resident memory per indexed file. Prints figures; never
// fails.
//
//   bench_mdindex [--files N] [--images N] [--query-images N] [--threads N] [--keep 1] [--tree DIR]
// --tree reuses the tree in DIR (generating it there when DIR does not exist), so repeated runs
// skip the generation; the stores are always made anew.
// Defaults are small so `make bench` stays quick; the goals are stated for --files 200000
// --query-images 100000.

#include "BenchTree.h"

#include "platform/mdindex/index/MDIndex.h"
#include "platform/mdindex/query/MDQuery.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <malloc.h>
#include <unistd.h>

namespace {

struct Arguments {
    QString restartRoot, restartStore;   // set in the child that measures a restart
    QString tree;                        // a tree to reuse instead of a generated one
    bool keep = false;                   // leave the generated trees behind, for measuring by hand
    int files = 20000;
    int images = 2000;
    int queryImages = 20000;
    int threads = 0;
    double findSeconds = 1;
};

Arguments parse(const QStringList& args)
{
    Arguments a;
    for (qsizetype i = 1; i + 1 < args.size(); i += 2) {
        const int value = args[i + 1].toInt();
        if (args[i] == u"--files")
            a.files = value;
        else if (args[i] == u"--images")
            a.images = value;
        else if (args[i] == u"--query-images")
            a.queryImages = value;
        else if (args[i] == u"--threads")
            a.threads = value;
        else if (args[i] == u"--restart-root")
            a.restartRoot = args[i + 1];
        else if (args[i] == u"--keep")
            a.keep = value != 0;
        else if (args[i] == u"--find-seconds")
            a.findSeconds = args[i + 1].toDouble();
        else if (args[i] == u"--restart-store")
            a.restartStore = args[i + 1];
        else if (args[i] == u"--tree")
            a.tree = args[i + 1];
    }
    return a;
}

// Resident memory once what the allocator holds free has been given back, so the figure is
// what the live objects take.
qint64 residentBytes()
{
    malloc_trim(0);
    QFile statm(u"/proc/self/statm"_qs);
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLongLong() * sysconf(_SC_PAGESIZE) : 0;
}

double findSeconds(const QString& root)
{
    QProcess find;
    find.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer timer;
    timer.start();
    find.start(u"find"_qs, {root, u"-printf"_qs, u"%s %T@ %p\\n"_qs});
    find.waitForFinished(-1);
    return timer.nsecsElapsed() / 1e9;
}

std::unique_ptr<MDIndex> makeIndex(const QString& root, const QString& store, int threads)
{
    MDIndex::Options options;
    options.roots = {root};
    options.storeFolder = store;
    options.crawlThreads = threads;
    return std::make_unique<MDIndex>(options);
}

double secondsUntilReady(MDIndex& index, double* loadSeconds = nullptr)
{
    QElapsedTimer timer;
    timer.start();
    index.start();
    if (loadSeconds)
        *loadSeconds = timer.nsecsElapsed() / 1e9;
    index.waitUntilReady(std::chrono::hours(1));
    return timer.nsecsElapsed() / 1e9;
}

void crawlFigures(const Arguments& a, const QString& base)
{
    const QString root = a.tree.isEmpty() ? base + u"/tree"_qs : a.tree, store = base + u"/store"_qs;
    QElapsedTimer timer;
    timer.start();
    if (a.tree.isEmpty() || !QFileInfo::exists(root)) {
        QDir().mkpath(root);
        const qint64 made = BenchTree::generate(root, {a.files, a.images, 10});
        std::printf("tree: %lld files and folders (%d images) generated in %.1f s\n", made, a.images,
                    timer.nsecsElapsed() / 1e9);
    } else {
        std::printf("tree: reusing %s\n", qPrintable(root));
    }

    findSeconds(root);   // both sides then start from a warm cache
    const double find = findSeconds(root);
    std::printf("find -printf:            %8.3f s\n", find);

    const qint64 before = residentBytes();
    auto first = makeIndex(root, store, a.threads);
    const double crawl = secondsUntilReady(*first);
    const qint64 after = residentBytes();
    std::printf("first index:             %8.3f s  = %.2f x find (goal <= 1.5)   %lld items, %llu read\n", crawl,
                crawl / find, qint64(first->count()), first->extractionCount());
    std::fflush(stdout);
    std::printf("memory after first index:%8.0f resident bytes per indexed file (goal < 1024)\n",
                double(after - before) / std::max<qint64>(1, first->count()));
    timer.restart();
    first->stop();
    std::printf("store flush at stop:     %8.3f s\n", timer.nsecsElapsed() / 1e9);
    std::fflush(stdout);
    first.reset();

    // The restart runs in a fresh process, so neither its time nor its memory profits from what
    // the first index left behind.
    QProcess restart;
    restart.setProcessChannelMode(QProcess::ForwardedChannels);
    restart.start(QCoreApplication::applicationFilePath(),
                  {u"--restart-root"_qs, root, u"--restart-store"_qs, store, u"--threads"_qs, QString::number(a.threads),
                   u"--find-seconds"_qs, QString::number(find)});
    restart.waitForFinished(-1);
}

void restartFigures(const Arguments& a, double find)
{
    const qint64 before = residentBytes();
    auto again = makeIndex(a.restartRoot, a.restartStore, a.threads);
    double load = 0;
    const double restart = secondsUntilReady(*again, &load);
    std::printf("restart: load %.3f s + reconcile %.3f s = %.3f s  = %.2f x find (goal <= 1.0)   %llu read\n", load,
                restart - load, restart, restart / find, again->extractionCount());
    std::printf("reconcile alone:         %8.3f s  = %.2f x find\n", restart - load, (restart - load) / find);
    std::printf("memory after restart:    %8.0f resident bytes per indexed file (goal < 1024)\n",
                double(residentBytes() - before) / std::max<qint64>(1, again->count()));
    std::fflush(stdout);
}

double medianMilliseconds(MDIndex& index, const MDQuery& query, size_t* hits)
{
    std::vector<double> times;
    for (int i = 0; i < 15; ++i) {
        QElapsedTimer timer;
        timer.start();
        *hits = index.evaluate(query, {}, 0, 1e9).items.size();
        times.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

void queryFigures(const Arguments& a, const QString& base)
{
    const QString root = base + u"/images"_qs, store = base + u"/images-store"_qs;
    QDir().mkpath(root);
    BenchTree::generate(root, {a.queryImages, a.queryImages, 10});
    auto index = makeIndex(root, store, a.threads);
    const double crawl = secondsUntilReady(*index);
    std::printf("image table: %lld items indexed in %.2f s\n", qint64(index->count()), crawl);
    const char* queries[][2] = {
        {"tag", "kMDItemXVUserTags == \"red\"cd"},
        {"name substring", "kMDItemFSName == \"*12*\"cd"},
        {"type tree", "kMDItemContentTypeTree == \"public.image\""},
        {"any attribute", "* == \"*trip*\"cd"},
    };
    for (const auto& [label, text] : queries) {
        const auto compiled = MDQuery::compile(QString::fromUtf8(text));
        if (!compiled.ok()) {
            std::printf("query %s does not compile: %s\n", text, qPrintable(compiled.error.message));
            continue;
        }
        size_t hits = 0;
        const double ms = medianMilliseconds(*index, *compiled.query, &hits);
        std::printf("query %-15s %8.2f ms (goal < 20)  %zu hits   %s\n", label, ms, hits, text);
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const Arguments a = parse(app.arguments());
    if (!a.restartRoot.isEmpty()) {
        restartFigures(a, a.findSeconds);
        return 0;
    }
    QTemporaryDir base(QDir::tempPath() + u"/bench_mdindex-XXXXXX"_qs);
    base.setAutoRemove(!a.keep);
    if (a.keep)
        std::printf("trees kept in %s\n", qPrintable(base.path()));
    std::printf("bench_mdindex: %d files, %d images; %d images for queries; %d crawl threads\n", a.files, a.images,
                a.queryImages, a.threads);
    crawlFigures(a, base.path());
    queryFigures(a, base.path());
    return 0;
}
