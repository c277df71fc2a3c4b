// Throughput of "resultsList" pages of 200 items, the requests a results wheel makes while the user
// scrolls, over a search that finds every image of a generated tree. The server is started as the
// program starts it. Each round asks every page these ways, each timed by wall clock beside CPU time
// and minor page faults:
//   command            the command as the server runs it for a reply it sends: the engine, the
//                      reply's header and the documents' facts of the page, nothing serialised;
//                      server thread;
//   its reply encoded  that reply as a binary property list, its items written straight from the
//                      facts, then the same once more at once, so a cost of the first writing alone
//                      (memory the command left cold, allocation) shows; then the reply freed;
//   with item maps     the same page made into reply item maps, as the command makes it for a
//                      reader of the reply (the web pages), then encoded and freed the same way:
//                      the same bytes by the general writer; the two ways take turns at going
//                      first, page by page; server thread;
//   command+bytes      the command through the server's URI entry, as the transport calls it
//                      (grammar, checks, the binary property list); server thread;
//   command+bytes, every page in a row  the same on the server thread for every page once, in
//                      the order the queue answers them, the replies kept until all are written:
//                      the queue's all-at-once work without the queue, each page meeting its
//                      documents as cold as there (the rows above run each page three times over);
//                      the all-at-once figure's share outside it is the queue's and transport's own;
//   queue, one at a time  through the in-process request queue and transport from the main thread,
//                      each reply heard on the main thread as a window hears it; process CPU;
//   all at once, no probes  the same through the server's own queue, answered by the server with
//                      no timing probes (each answer's probes read the thread's clocks and usage,
//                      some microseconds a page); the two take turns at going first;
//   queue, all at once one client on the main thread submits every page together: all pages wait
//                      in the queue, and the in-process transport keeps one in flight; process CPU
//                      (the server thread's own between its answers shown apart: the hand-over's
//                      work, where the rest of that gap's wall time is the thread waiting or
//                      preempted).
// The first four take turns page by page, so the machine's load weighs on them alike. The queue's
// requests are answered by the server's own URI entry through a handler that notes when each answer
// starts and ends, which splits the queue cases into stages: the way to the server, the answer, and
// the way back to the client (one at a time); the answers, the server waiting between them, and the
// last reply's way to the client (all at once). The client's decoding of each reply follows (each
// page read, checked and let go), and the same through libplist's node tree, the way binary lists
// were read before the property-list layer had its own reader. The share outside the engine is what a case's time adds to the
// command's. Every reply of the queue cases is checked to hold its page of items. Background work
// of the start-up (the palette pass over new images) is waited out first.
//
//   bench_results_pages [--images N] [--tree DIR] [--rounds R]
//   --tree DIR keeps the generated tree between runs; it must lie on the temporary folder's file
//   system (it is moved into the benchmark's home for the run and back after it).
// Goals, stated for --images 100000: at least 200 pages/s through the queue, under 30% of the time
// outside the engine. The default is small so `make bench` stays quick.

#include "../mdindex/BenchTree.h"
#include "PageFigures.h"
#include "support/BenchHome.h"
#include "support/BenchOptions.h"

#include "foundation/ClientCodes.h"
#include "platform/plist/BinaryPlistCheck.h"
#include "platform/plist/PlistNodes.h"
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

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace {

constexpr int kPageSize = 200;

// The calling thread's context switches so far: given up (waiting) and taken from it (preempted).
struct Switches {
    long waited = 0;
    long preempted = 0;
};
Switches switchesOfThisThread()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return {usage.ru_nvcsw, usage.ru_nivcsw};
}

// When each page was asked, answered and heard, and the server thread's switches as its answer
// began and ended.
struct PageTimes {
    double submitted = 0;
    double started = 0;
    double answered = 0;
    StageTime answer;
    double heard = 0;
    // The server thread's CPU time as the answer began and ended.
    double cpuAtStart = 0;
    double cpuAtAnswer = 0;
    Switches atStart;
    Switches atAnswer;
};

// Answers the queue's requests with the server's URI entry on the server thread, noting the times.
class TimedServer : public ZBRequestHandler {
public:
    TimedServer(std::vector<PageTimes>& times, const QStringList& queries)
        : _times(times)
    {
        for (int page = 0; page < queries.size(); ++page)
            _pages.insert(queries[page], page);
    }
    void handleRequest(const ZBQueueRequestRef& request) override
    {
        QByteArray data;
        const Switches atStart = switchesOfThisThread();
        const double cpuAtStart = threadCpuSeconds();
        const double started = wallSeconds();
        const StageTime answer = timeOnThisThread([&] { data = ZBServer::dataForURI(request->fullURL()); });
        const Switches answered = switchesOfThisThread();
        {
            const std::lock_guard<std::mutex> guard(_lock);
            PageTimes& times = _times[size_t(_pages.value(request->url()))];
            times.started = started;
            times.answered = started + answer.wallS;
            times.answer = answer;
            times.atStart = atStart;
            times.atAnswer = answered;
            times.cpuAtStart = cpuAtStart;
            times.cpuAtAnswer = cpuAtStart + answer.cpuS;
        }
        request->setData(std::move(data));
        request->performRequestCompleted();
    }
    std::mutex& lock() { return _lock; }

private:
    std::vector<PageTimes>& _times;
    QHash<QString, int> _pages;
    std::mutex _lock;
};

// Hears each reply on the thread that submitted, as a window does, and ends the waiting loop once
// every page it waits for has come.
class PageReader : public ZBRequestQueueClient {
public:
    PageReader(std::vector<QByteArray>& replies, std::vector<PageTimes>& times, std::mutex& timesLock)
        : _replies(replies)
        , _times(times)
        , _timesLock(timesLock)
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
        {
            const std::lock_guard<std::mutex> guard(_timesLock);
            _times[size_t(page)].heard = wallSeconds();
        }
        _replies[size_t(page)] = data;
        if (--_waiting == 0)
            _loop->quit();
    }

    std::vector<QByteArray>& _replies;
    std::vector<PageTimes>& _times;
    std::mutex& _timesLock;
    int _waiting = 0;
    QEventLoop* _loop = nullptr;
};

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

// The command as the server runs it for a reply it serialises.
void resultsCommand(QVariantMap& args)
{
    ZBServer::commandNamed(QStringLiteral("resultsList"), ZBServer::ReplyUse::Serialised)(args);
}

QVariantMap askOnServer(const QString& query)
{
    QByteArray bytes;
    performOnThread(ZBServer::getServer(), [&] { bytes = ZBServer::dataForURI("/vq/q?" + query); }, Wait::UntilDone);
    return decoded(bytes);
}

// The client's decoding of every reply, timed: each page read, checked and let go, as a window
// reads a page, takes what it shows and drops the reply (kept all at once, 500 decoded pages
// timed fresh memory being faulted in rather than the decoding). Counts the pages that did not
// come back whole.
template <typename Decode>
StageTime decodeAll(const std::vector<QByteArray>& replies, qsizetype results, int* bad, Decode decode)
{
    *bad = 0;
    return timeOnThisThread([&] {
        for (size_t page = 0; page < replies.size(); ++page) {
            const QVariantMap read = decode(replies[page]);
            const qsizetype expected = std::min<qsizetype>(kPageSize, results - qsizetype(page) * kPageSize);
            if (itemCount(read) != expected || read.value(QStringLiteral("firstDoc")).toLongLong() != qint64(page) * kPageSize)
                ++*bad;
        }
    });
}

// A reply read the way the property-list layer read every binary list before it had a reader of
// its own: the frame checked, then libplist's node tree, then the values.
QVariantMap decodedThroughLibplist(const QByteArray& bytes)
{
    if (!PropertyList::detail::checkBinaryFrame(bytes).isEmpty())
        return {};
    plist_t root = nullptr;
    plist_from_bin(bytes.constData(), uint32_t(bytes.size()), &root);
    const PropertyList::detail::NodePtr tree(root);
    QString error;
    return tree ? PropertyList::detail::variantFromNode(tree.get(), &error).toMap() : QVariantMap();
}

// Waits until the process has used little CPU for three seconds in a row (at most five minutes).
void settle()
{
    const double start = wallSeconds();
    int quietSeconds = 0;
    for (double cpu = cpuSeconds(); quietSeconds < 3 && wallSeconds() - start < 300;) {
        QThread::sleep(1);
        const double used = cpuSeconds() - cpu;
        cpu += used;
        quietSeconds = used < 0.15 ? quietSeconds + 1 : 0;
    }
    std::printf("background work settled after %.1f s\n", wallSeconds() - start);
}

StageTime wallOnly(double seconds)
{
    return {seconds, -1.0, 0};
}

} // namespace

int main(int argc, char** argv)
{
    const int images = benchOption(argc, argv, "--images", "10000").toInt();
    const int rounds = std::max(1, benchOption(argc, argv, "--rounds", "5").toInt());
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
    settle();
    const qsizetype results = reply.value(QStringLiteral("numberOfResults")).toLongLong();
    const int pages = int((results + kPageSize - 1) / kPageSize);
    QStringList queries;
    for (int page = 0; page < pages; ++page)
        queries.append(QStringLiteral("q?cmd=resultsList&%1NumD=%2&Start=%3&").arg(state).arg(kPageSize).arg(page * kPageSize));
    std::printf("results pages benchmark: %d images, %lld results, %d pages of %d, %d rounds, %d cores\n", images,
                qlonglong(results), pages, kPageSize, rounds, QThread::idealThreadCount());
    std::printf("all at once: one client submits all %d pages together; the in-process transport keeps 1 in "
                "flight\n",
                pages);

    std::vector<PageTimes> times(static_cast<size_t>(pages));
    TimedServer server(times, queries);
    // The in-process transport as the server makes it, its requests answered through the timing handler.
    // The server's own queue, as the program has it (kept before the timed one replaces it): its
    // requests answered by the server with none of the timing handler's probes, for the all-at-once
    // figure itself.
    const auto plainQueue = ZBThreadQueue::inProcessQueue();
    const auto queue = ZBThreadQueue::initWithWorkerObject(&server, ZBServer::getServer());
    std::vector<QByteArray> replies(static_cast<size_t>(pages));
    const auto reader = std::make_shared<PageReader>(replies, times, server.lock());
    const auto timesNow = [&] {
        const std::lock_guard<std::mutex> guard(server.lock());
        return times;
    };
    PageFigures figures(pages);
    for (int round = 0; round < rounds; ++round) {
        StageTime command, encoded, again, freed, mapsCommand, mapsEncoded, mapsFreed, bytes, oneByOne, toServer, answers,
            back;
        std::fill(replies.begin(), replies.end(), QByteArray());
        for (int page = 0; page < pages; ++page) {
            const QString& query = queries[page];
            performOnThread(ZBServer::getServer(), [&] {
                const auto written = [&] {
                    QVariantMap args = commandArgs(query);
                    command += timeOnThisThread([&] { resultsCommand(args); });
                    encoded += timeOnThisThread([&] { PropertyList::encode(args, PropertyList::Format::Binary); });
                    again += timeOnThisThread([&] { PropertyList::encode(args, PropertyList::Format::Binary); });
                    freed += timeOnThisThread([&] { args = QVariantMap(); });
                };
                const auto mapped = [&] {
                    QVariantMap maps = commandArgs(query);
                    mapsCommand += timeOnThisThread([&] { ZBServer::doServerRequest(maps); });
                    mapsEncoded += timeOnThisThread([&] { PropertyList::encode(maps, PropertyList::Format::Binary); });
                    mapsFreed += timeOnThisThread([&] { maps = QVariantMap(); });
                };
                // The two ways take turns at going first, so neither always meets the page's
                // documents cold, or the memory the other has just freed.
                if (page % 2 == 0) {
                    written();
                    mapped();
                } else {
                    mapped();
                    written();
                }
                bytes += timeOnThisThread([&] { ZBServer::dataForURI("/vq/" + query); });
            }, Wait::UntilDone);
            const WallCpu asked = measureWallCpu([&] {
                QEventLoop loop;
                reader->expect(1, &loop);
                {
                    const std::lock_guard<std::mutex> guard(server.lock());
                    times[size_t(page)].submitted = wallSeconds();
                }
                queue->submitRequest(query, reader, 20, true, page, false);
                loop.exec();
            });
            oneByOne += StageTime{asked.wallS, asked.cpuS, 0};
            const PageTimes was = timesNow()[size_t(page)];
            toServer.wallS += was.started - was.submitted;
            answers += was.answer;
            back.wallS += was.heard - was.answered;
        }
        // The two readers take turns at going first, so neither always meets the replies cold.
        int badOneByOne = 0;
        int badThroughTree = 0;
        StageTime decodingOne, throughTree;
        for (int turn = 0; turn < 2; ++turn) {
            if ((turn + round) % 2 == 0)
                decodingOne = decodeAll(replies, results, &badOneByOne, decoded);
            else
                throughTree = decodeAll(replies, results, &badThroughTree, decodedThroughLibplist);
        }

        const auto allAtOnce = [&](ZBThreadQueue& through, int* bad) {
            std::fill(replies.begin(), replies.end(), QByteArray());
            const WallCpu took = measureWallCpu([&] {
                QEventLoop loop;
                reader->expect(pages, &loop);
                if (&through == queue.get()) {
                    const std::lock_guard<std::mutex> guard(server.lock());
                    for (PageTimes& each : times)
                        each.submitted = wallSeconds();
                }
                for (int page = 0; page < pages; ++page)
                    through.submitRequest(queries[page], reader, 20, true, page, false);
                loop.exec();
            });
            decodeAll(replies, results, bad, decoded);
            return took;
        };
        // The same pages answered in a row on the server thread with no queue: each page once, in
        // the order the queue answers them (the latest submitted first), the replies kept until all
        // are written, as the client keeps them. Every page meets its documents as the queue's
        // answers do, not just computed by the stages before it.
        const auto inARow = [&] {
            std::fill(replies.begin(), replies.end(), QByteArray());
            StageTime took;
            performOnThread(ZBServer::getServer(), [&] {
                took = timeOnThisThread([&] {
                    for (int page = pages - 1; page >= 0; --page)
                        replies[size_t(page)] = ZBServer::dataForURI("/vq/" + queries[page]);
                });
            }, Wait::UntilDone);
            return took;
        };
        // The three take turns at going first; the timed one's stages are read after all.
        int badTogether = 0;
        int badPlain = 0;
        WallCpu together, plain;
        StageTime serverInARow;
        for (int turn = 0; turn < 3; ++turn) {
            switch ((turn + round) % 3) {
            case 0: together = allAtOnce(*queue, &badTogether); break;
            case 1: plain = allAtOnce(*plainQueue, &badPlain); break;
            default: serverInARow = inARow(); break;
            }
        }
        badTogether += badPlain;
        // The server's answers in the order it gave them, and the gaps between them.
        std::vector<PageTimes> order = timesNow();
        std::sort(order.begin(), order.end(), [](const PageTimes& a, const PageTimes& b) { return a.started < b.started; });
        StageTime allAnswers, waiting;
        Switches between;
        double lastHeard = 0;
        for (size_t i = 0; i < order.size(); ++i) {
            allAnswers += order[i].answer;
            waiting.wallS += order[i].started - (i == 0 ? order[i].submitted : order[i - 1].answered);
            lastHeard = std::max(lastHeard, order[i].heard);
            if (i > 0) {
                // Only the gaps after an answer: before the first the server thread's time is not the queue's.
                waiting.cpuS += order[i].cpuAtStart - order[i - 1].cpuAtAnswer;
                between.waited += order[i].atStart.waited - order[i - 1].atAnswer.waited;
                between.preempted += order[i].atStart.preempted - order[i - 1].atAnswer.preempted;
            }
        }

        figures.add("command", command);
        figures.add("its reply encoded", encoded);
        figures.add("its reply encoded again at once", again);
        figures.add("its reply freed", freed);
        figures.add("command with item maps", mapsCommand);
        figures.add("  its reply encoded", mapsEncoded);
        figures.add("  its reply freed", mapsFreed);
        figures.add("command+bytes", bytes, "command");
        figures.add("queue, one at a time", {oneByOne.wallS, oneByOne.cpuS, 0}, "command");
        figures.add("  to the server", wallOnly(toServer.wallS));
        figures.add("  answer on the server thread", answers);
        figures.add("  back to the client", wallOnly(back.wallS));
        figures.add("  rest of one at a time", {oneByOne.wallS - answers.wallS, oneByOne.cpuS - answers.cpuS, 0});
        figures.add("command+bytes, every page in a row", serverInARow, "command");
        figures.add("queue, all at once, no probes", {plain.wallS, plain.cpuS, 0}, "command");
        figures.add("  outside the pages in a row", {plain.wallS, plain.cpuS, 0}, "command+bytes, every page in a row");
        figures.add("queue, all at once", {together.wallS, together.cpuS, 0}, "command");
        figures.add("  answers on the server thread", allAnswers);
        figures.add("  server between answers", waiting);
        figures.add("  last reply to the client", wallOnly(lastHeard - order.back().answered));
        figures.add("  rest of all at once", {together.wallS - allAnswers.wallS, together.cpuS - allAnswers.cpuS, 0});
        figures.add("client's decoding of the replies", decodingOne);
        figures.add("  the same through libplist's tree", throughTree);
        figures.endRound(round, loadNow());
        std::printf("  all at once, the server thread between one answer and the next: %.2f "
                    "waits, %.2f preemptions per page\n",
                    double(between.waited) / pages, double(between.preempted) / pages);
        if (badOneByOne || badTogether || badThroughTree)
            std::printf("pages not whole: %d one at a time, %d all at once, %d through libplist's tree\n", badOneByOne,
                        badTogether, badThroughTree);
    }
    figures.printSummary();

    // The encoder alone, without the load's noise: one page's reply written many times over.
    // Both ways of the same page, one after the other: its items written from the facts, and as
    // item maps.
    QVariantMap pageReply = commandArgs(queries[0]);
    QVariantMap mapsReply = pageReply;
    performOnThread(ZBServer::getServer(), [&] {
        resultsCommand(pageReply);
        ZBServer::doServerRequest(mapsReply);
    }, Wait::UntilDone);
    for (int turn = 0; turn < 2; ++turn) {
        const bool direct = turn == 0;
        const QVariantMap& reply = direct ? pageReply : mapsReply;
        qsizetype encodedBytes = 0;
        const RunFigures encoder = measureRuns(300, [&] {
            encodedBytes = PropertyList::encode(reply, PropertyList::Format::Binary).size();
        });
        std::printf("one page's reply encoded (%lld bytes) %s, 300 times: best %.3f ms, median %.3f ms, cpu %.3f ms "
                    "each (load %.2f)\n",
                    qlonglong(encodedBytes), direct ? "from the facts" : "from item maps", encoder.bestMs,
                    encoder.medianMs, encoder.cpuMsPerRun, loadNow());
    }
    std::printf("goal: at least 200 pages/s through the queue, under 30%% outside the command (stated for 100000 images)\n");
    std::printf("peak RSS %ld KB\n", peakRssKb());
    std::fflush(stdout);
    BenchTree::putBack(root, treeDir);
    // The exit below runs no destructors, so the temporary home (its index and caches) goes here.
    home.remove();
    std::_Exit(0);   // the index's, engines' and caches' threads are left running, as at a program's end
}
