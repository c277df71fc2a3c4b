// Throughput of "resultsList" pages of 200 items, the requests a results wheel makes while the user
// scrolls, over a search that finds every image of a generated tree. The server is started as the
// program starts it. The same pages are asked four ways, each timed by wall clock beside CPU time:
//   command          the command table's work alone on the server thread (the engine, the documents'
//                    facts, the reply dictionary), nothing serialised; CPU of the server thread;
//   command+bytes    the same through the server's URI entry, as the transport calls it (grammar,
//                    checks, the binary property list); CPU of the server thread;
//   queue, one at a time  through the in-process request queue and transport from the main thread,
//                    each reply heard on the main thread as a window hears it; CPU of the process;
//   queue, all at once  every page submitted together, the queue launching one at a time.
// Beside them, each page's reply encoded as a binary property list alone, and then freed (server
// thread), to tell the encoding from the rest of what lies outside the command; and at the end one
// page's reply encoded over and over, the encoder's own figure with little of the load's noise.
// The first three take turns page by page, so the machine's load weighs on them alike. The share
// outside the engine is what a case's time adds to the command's. Every reply of the queue cases
// is read back afterwards and checked to hold its page of items. Background work of the start-up
// (the palette pass over new images) is waited out first.
//
//   bench_results_pages [--images N] [--tree DIR] [--rounds R]
//   --tree DIR keeps the generated tree between runs; it must lie on the temporary folder's file
//   system (it is moved into the benchmark's home for the run and back after it).
// Goals, stated for --images 100000: at least 200 pages/s through the queue, under 30% of the time
// outside the engine. The default is small so `make bench` stays quick.

#include "../mdindex/BenchTree.h"
#include "support/BenchHome.h"
#include "support/BenchOptions.h"
#include "support/BenchUsage.h"

#include "foundation/ClientCodes.h"
#include "platform/plist/PropertyList.h"
#include "platform/threads/PerformOnThread.h"
#include "requests/ZBThreadQueue.h"
#include "search/ZBMasterQuery.h"
#include "server/ZBServer.h"

#include <QDir>
#include <QEventLoop>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>

#include <atomic>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr int kPageSize = 200;

// Hears each reply on the thread that submitted, as a window does, and ends the waiting loop once
// every page it waits for has come.
class PageReader : public ZBRequestQueueClient {
public:
    explicit PageReader(std::vector<QByteArray>& replies)
        : _replies(replies)
    {
    }
    void expect(int count, QEventLoop* loop)
    {
        _waiting = count;
        _loop = loop;
    }
    void requestSucceeded(const ZBQueueRequestRef& request) override { heard(pageOf(request), request->data()); }
    void requestFailed(const ZBQueueRequestRef& request) override
    {
        std::printf("page %d failed: %s\n", pageOf(request), qPrintable(request->error()));
        heard(pageOf(request), QByteArray());
    }

private:
    int pageOf(const ZBQueueRequestRef& request) const { return request->objectForClient(this).toInt(); }
    void heard(int page, const QByteArray& data)
    {
        _replies[size_t(page)] = data;
        if (--_waiting == 0)
            _loop->quit();
    }

    std::vector<QByteArray>& _replies;
    int _waiting = 0;
    QEventLoop* _loop = nullptr;
};

// Wall time and this thread's own CPU time of work run on the calling thread.
template <typename Work>
WallCpu measureOnThisThread(Work work)
{
    timespec cpuStart{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpuStart);
    const double wallStart = wallSeconds();
    work();
    timespec cpuEnd{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpuEnd);
    return {wallSeconds() - wallStart,
            double(cpuEnd.tv_sec - cpuStart.tv_sec) + double(cpuEnd.tv_nsec - cpuStart.tv_nsec) * 1e-9};
}

// The arguments the command table gets for a page's "q?..." request.
QVariantMap commandArgs(const QString& query)
{
    return {{QStringLiteral("query"), query.mid(2)}, {QStringLiteral("clientType"), qint64(kVoskClient)}};
}

QVariantMap decoded(const QByteArray& bytes)
{
    return PropertyList::decode(bytes).value.toMap();
}

qsizetype itemCount(const QVariantMap& reply)
{
    for (const QVariant& category : reply.value(QStringLiteral("categoriesList")).toList()) {
        const QVariantMap map = category.toMap();
        if (map.value(QStringLiteral("ID")) == QStringLiteral("zbdoc"))
            return map.value(QStringLiteral("items")).toList().size();
    }
    return 0;
}

QVariantMap askOnServer(const QString& query)
{
    QByteArray bytes;
    performOnThread(ZBServer::getServer(), [&] { bytes = ZBServer::dataForURI("/vq/q?" + query); }, Wait::UntilDone);
    return decoded(bytes);
}

// Pages of the queue cases that did not come back whole.
int badPages(const std::vector<QByteArray>& replies, qsizetype results)
{
    int bad = 0;
    for (size_t page = 0; page < replies.size(); ++page) {
        const qsizetype expected = std::min<qsizetype>(kPageSize, results - qsizetype(page) * kPageSize);
        const QVariantMap reply = decoded(replies[page]);
        if (itemCount(reply) != expected || reply.value(QStringLiteral("firstDoc")).toLongLong() != qint64(page) * kPageSize)
            ++bad;
    }
    return bad;
}

void print(const char* name, const WallCpu& figures, int pages, const WallCpu& engine)
{
    std::printf("%-22s %6d pages  wall %8.3f s  cpu %8.3f s  %8.1f pages/s  %6.2f ms/page", name, pages, figures.wallS,
                figures.cpuS, pages / std::max(1e-9, figures.wallS), figures.wallS * 1000.0 / pages);
    if (engine.wallS > 0 && &figures != &engine)
        std::printf("  outside the command: %4.1f%% of wall, %4.1f%% of cpu",
                    100.0 * (1.0 - engine.wallS / figures.wallS), 100.0 * (1.0 - engine.cpuS / std::max(1e-9, figures.cpuS)));
    std::printf("\n");
}

} // namespace

int main(int argc, char** argv)
{
    const int images = benchOption(argc, argv, "--images", "10000").toInt();
    const int rounds = std::max(1, benchOption(argc, argv, "--rounds", "3").toInt());
    const QString treeDir = QString::fromLocal8Bit(benchOption(argc, argv, "--tree"));
    QTemporaryDir home(QDir::tempPath() + u"/vosk-bench-pages-XXXXXX"_qs);
    pointHomeAt(home.path());
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QGuiApplication app(argc, argv);

    const QString root = home.path() + u"/Pictures"_qs;
    // Every image carries its palette, so no palette pass runs in the background of the figures.
    const BenchTree::Shape shape{images, images, 10, true, 0};
    if (!BenchTree::placeAt(root, treeDir, shape))
        return 1;

    ZBServer::initialzeServerState();
    while (!(ZBMasterQuery::instance() && ZBMasterQuery::instance()->ready()))
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ZBServer::runServerOnThread();

    const QString state = "con=" + QString::fromUtf8(QUrl::toPercentEncoding(root, "/")) + "&uti=tree_public.image&";
    const QString first = "cmd=resultsList&" + state;
    QVariantMap reply = askOnServer(first);
    while (!reply.value(QStringLiteral("searchdone")).toBool()) {
        QThread::msleep(20);
        reply = askOnServer(first);
    }
    // The start-up's background work (the palette layer's pass over the new images, what the
    // index hears of it) is let finish first: the figures are of the requests alone.
    const double settleStart = wallSeconds();
    int quietSeconds = 0;
    for (double cpu = cpuSeconds(); quietSeconds < 3 && wallSeconds() - settleStart < 300;) {
        QThread::sleep(1);
        const double used = cpuSeconds() - cpu;
        cpu += used;
        quietSeconds = used < 0.15 ? quietSeconds + 1 : 0;
    }
    std::printf("background work settled after %.1f s\n", wallSeconds() - settleStart);
    const qsizetype results = reply.value(QStringLiteral("numberOfResults")).toLongLong();
    const int pages = int((results + kPageSize - 1) / kPageSize);
    QStringList queries;
    for (int page = 0; page < pages; ++page)
        queries.append(QStringLiteral("q?cmd=resultsList&%1NumD=%2&Start=%3&").arg(state).arg(kPageSize).arg(page * kPageSize));
    std::printf("results pages benchmark: %d images, %lld results, %d pages of %d, %d rounds, %d cores\n", images,
                qlonglong(results), pages, kPageSize, rounds, QThread::idealThreadCount());

    const auto queue = ZBThreadQueue::inProcessQueue();
    std::vector<QByteArray> replies(static_cast<size_t>(pages));
    const auto reader = std::make_shared<PageReader>(replies);
    for (int round = 0; round < rounds; ++round) {
        // Page by page, the three ways in turn, so a change in the machine's load falls on all of
        // them alike. The server's own work is timed on its thread, CPU by that thread's clock.
        WallCpu command;
        WallCpu encoding;
        WallCpu freeing;
        WallCpu bytes;
        WallCpu oneByOne;
        std::fill(replies.begin(), replies.end(), QByteArray());
        for (int page = 0; page < pages; ++page) {
            const QString& query = queries[page];
            performOnThread(ZBServer::getServer(), [&] {
                QVariantMap args = commandArgs(query);
                const WallCpu one = measureOnThisThread([&] { ZBServer::doServerRequest(args); });
                const WallCpu alone = measureOnThisThread([&] { PropertyList::encode(args, PropertyList::Format::Binary); });
                const WallCpu freed = measureOnThisThread([&] { args = QVariantMap(); });
                const WallCpu two = measureOnThisThread([&] { ZBServer::dataForURI("/vq/" + query); });
                freeing.wallS += freed.wallS;
                freeing.cpuS += freed.cpuS;
                command.wallS += one.wallS;
                command.cpuS += one.cpuS;
                encoding.wallS += alone.wallS;
                encoding.cpuS += alone.cpuS;
                bytes.wallS += two.wallS;
                bytes.cpuS += two.cpuS;
            }, Wait::UntilDone);
            const WallCpu three = measureWallCpu([&] {
                QEventLoop loop;
                reader->expect(1, &loop);
                queue->submitRequest(query, reader, 20, true, page, false);
                loop.exec();
            });
            oneByOne.wallS += three.wallS;
            oneByOne.cpuS += three.cpuS;
        }
        const int badOneByOne = badPages(replies, results);
        std::fill(replies.begin(), replies.end(), QByteArray());
        const WallCpu together = measureWallCpu([&] {
            QEventLoop loop;
            reader->expect(pages, &loop);
            for (int page = 0; page < pages; ++page)
                queue->submitRequest(queries[page], reader, 20, true, page, false);
            loop.exec();
        });
        const int badTogether = badPages(replies, results);

        std::printf("round %d\n", round + 1);
        print("command", command, pages, command);
        print("its reply encoded", encoding, pages, WallCpu{});
        print("its reply freed", freeing, pages, WallCpu{});
        print("command+bytes", bytes, pages, command);
        print("queue, one at a time", oneByOne, pages, command);
        print("queue, all at once", together, pages, command);
        if (badOneByOne || badTogether)
            std::printf("pages not whole: %d one at a time, %d all at once\n", badOneByOne, badTogether);
    }
    // The encoder alone, without the load's noise: one page's reply written many times over.
    QVariantMap pageReply = commandArgs(queries[0]);
    performOnThread(ZBServer::getServer(), [&] { ZBServer::doServerRequest(pageReply); }, Wait::UntilDone);
    qsizetype encodedBytes = 0;
    const RunFigures encoder = measureRuns(300, [&] {
        encodedBytes = PropertyList::encode(pageReply, PropertyList::Format::Binary).size();
    });
    std::printf("one page's reply encoded (%lld bytes), 300 times: best %.3f ms, median %.3f ms, cpu %.3f ms "
                "each\n",
                qlonglong(encodedBytes), encoder.bestMs, encoder.medianMs, encoder.cpuMsPerRun);
    std::printf("goal: at least 200 pages/s through the queue, under 30%% outside the command (stated for 100000 images)\n");
    std::printf("peak RSS %ld KB\n", peakRssKb());
    std::fflush(stdout);
    BenchTree::putBack(root, treeDir);
    std::_Exit(0);   // the index's, engines' and caches' threads are left running, as at a program's end
}
