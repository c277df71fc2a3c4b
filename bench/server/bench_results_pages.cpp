// Throughput of "resultsList" pages of 200 items, the requests a results wheel makes while the user
// scrolls, over a search that finds every image of a generated tree. The server is started as the
// program starts it. Every page goes through the in-process request queue and transport from the
// main thread and is heard there as a window hears it: the client reads each reply as it comes, as
// a results window reads a page it takes (WindowPageReading.h: the section's reads, an item of each
// of the page's items, every item known by its path, and the fields of the items the wheel shows),
// checks that it holds its page of items and lets it go. The window keeps a reply as a view and
// reads each field when asked; it used to decode every reply whole into maps first, and the case
// one at a time is run that way too, beside it (they take turns at going first). Until the client
// was made to do a window's work with each page it only decoded the reply, which is less than the
// window did then: figures of that client and of this one are not the same measure.
// Each round asks every page these ways:
//   one at a time      each page submitted once the one before it was read;
//   all at once        one client submits every page together: all wait in the queue, and the
//                      in-process transport keeps one in flight, so the client decodes one reply
//                      while the server answers the next;
//   all at once, no probes  the same through the server's own queue and handler, with none of the
//                      timing probes below; it and the probed case take turns at going first.
// The probed cases' requests are answered by the server's own two steps on the server thread, each
// timed inside the request it answers:
//   the command        the query's checks, the engine's page and the reply made of its documents'
//                      facts, as the server runs it for that very request (pages met as they come);
//   outside the command  everything else until the reply is in the client's hands: the reply
//                      encoded as a binary property list and let go, the queue and the transport's
//                      hand-overs both ways, the client's reading, and the probes themselves (two
//                      reads of the thread's CPU clock per stage, system calls). A case's share
//                      outside is its time less its requests' time in the command; one at a time is
//                      shown again less the probes' own time, measured apart.
// Wall time is the case's, from the first submission until the last page is decoded; CPU time is
// the whole process's over that span; stages show their own thread's. The gaps between the
// server's answers all at once show the server thread's own CPU time beside their wall time, and
// the case counts the context switches of the server and client threads per page: where every
// processor is busy, the client woken by a reply takes the server thread's processor, and the two
// threads take turns rather than overlap, so the pipelined case costs the sum of their work. It is
// shown again with those waits of the server taken out, beside the figure as measured. The
// client's decoding is also shown through libplist's node tree, the way binary lists were read
// before the property-list layer had its own reader, and, apart from the cases, beside the least
// any reading into the same values costs: the reply's maps and lists made again from values in
// hand. Background work of the start-up (the palette pass over new images) is waited out first.
//
//   bench_results_pages [--images N] [--tree DIR] [--rounds R]
//   --tree DIR keeps the generated tree between runs; it must lie on the temporary folder's file
//   system (it is moved into the benchmark's home for the run and back after it).
// Goals, stated for --images 100000: at least 200 pages/s through the queue, under 30% of the time
// outside the engine. The default is small so `make bench` stays quick.

#include "../mdindex/BenchTree.h"
#include "PageFigures.h"
#include "WindowPageReading.h"
#include "support/BenchHome.h"
#include "support/BenchOptions.h"
#include "support/BenchSpread.h"

#include "foundation/ClientCodes.h"
#include "platform/plist/BinaryPlistCheck.h"
#include "platform/plist/PlistNodes.h"
#include "platform/plist/PropertyList.h"
#include "platform/threads/PerformOnThread.h"
#include "requests/ZBThreadQueue.h"
#include "search/ZBMasterQuery.h"
#include "server/ZBServer.h"
#include "server/ZBServerURI.h"
#include "support/WiredLibraries.h"

#include <QDir>
#include <QEventLoop>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <vector>

namespace {

constexpr int kPageSize = 200;

// When each page was asked, answered and decoded, and the stages of its answer and its reading.
struct PageTimes {
    double submitted = 0;
    double started = 0;    // the server began to answer
    double answered = 0;   // the reply handed back to the queue
    double startedCpu = 0;   // the server thread's CPU clock at those two moments
    double answeredCpu = 0;
    double heard = 0;      // the client's callback began
    double decoded = 0;    // the client has read the reply and let it go
    StageTime command;
    StageTime encoded;     // the reply written as bytes and let go
    double letGo = 0;      // of which the reply let go
    StageTime decoding;    // the client's reading of the reply as a window reads it
};

// Answers the queue's requests with the server's own steps on the server thread, timing the
// command apart from the reply's encoding inside each request.
class TimedServer : public ZBRequestHandler {
public:
    explicit TimedServer(const QStringList& queries)
    {
        for (int page = 0; page < queries.size(); ++page)
            _pages.insert(queries[page], page);
    }
    void timeInto(std::vector<PageTimes>* times) { _times = times; }
    void handleRequest(const ZBQueueRequestRef& request) override
    {
        PageTimes& times = (*_times)[size_t(_pages.value(request->url()))];
        times.started = wallSeconds();
        const ZBServerURI uri = ZBServerURI::parse(request->fullURL());
        // The thread's CPU clock (a system call) is read once at each boundary of the stages, each
        // reading ending one stage and beginning the next, which it is counted in.
        times.startedCpu = threadCpuSeconds();
        QByteArray data;
        if (uri.kind == ZBServerURI::Kind::DictQuery) {
            QVariantMap reply;
            const double commandStart = wallSeconds();
            reply = ZBServer::replyToSerialise(uri.argument, uri.clientType);
            const double commandEnd = wallSeconds();
            const double cpuAtCommandEnd = threadCpuSeconds();
            data = ZBServer::replyData(reply);
            const double written = wallSeconds();
            reply = QVariantMap();
            const double freed = wallSeconds();
            times.answeredCpu = threadCpuSeconds();
            times.command = {commandEnd - commandStart, cpuAtCommandEnd - times.startedCpu, -1};
            times.encoded = {freed - commandEnd, times.answeredCpu - cpuAtCommandEnd, -1};
            times.letGo = freed - written;
        } else {
            data = ZBServer::dataForURI(request->fullURL());
            times.answeredCpu = threadCpuSeconds();
        }
        request->setData(std::move(data));
        // Written before the hand-over, which orders them before the client's reading of them.
        times.answered = wallSeconds();
        request->performRequestCompleted();
    }

private:
    QHash<QString, int> _pages;
    std::vector<PageTimes>* _times = nullptr;
};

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

qsizetype pageItems(int page, qsizetype results)
{
    return std::min<qsizetype>(kPageSize, results - qsizetype(page) * kPageSize);
}

// Whether a decoded reply is the whole page it answers.
bool isWholePage(const QVariantMap& reply, int page, qsizetype results)
{
    return itemCount(reply) == pageItems(page, results)
        && reply.value(QStringLiteral("firstDoc")).toLongLong() == qint64(page) * kPageSize;
}

// A reply read as a window reads it, and whether it was the whole page it answers.
bool readWholePage(const QByteArray& bytes, PageReading reading, int page, qsizetype results)
{
    const WindowPage read = readPageAsWindow(bytes, reading);
    return read.items == pageItems(page, results) && read.firstDoc == qint64(page) * kPageSize;
}

// Hears each reply on the thread that submitted, as a window does: reads it as a window reads a
// page (the one way or the other), checks it and lets it go, then ends the waiting loop once every
// page it waits for has come.
class PageReader : public ZBRequestQueueClient {
public:
    explicit PageReader(qsizetype results)
        : _results(results)
    {
    }
    void expect(int count, std::vector<PageTimes>* times, QEventLoop* loop, PageReading reading)
    {
        _reading = reading;
        _waiting = count;
        _times = times;
        _loop = loop;
    }
    int notWhole() const { return _notWhole; }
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
        PageTimes& times = (*_times)[size_t(page)];
        times.heard = wallSeconds();
        bool whole = false;
        times.decoding = wallAndCpuOnThisThread([&] { whole = readWholePage(data, _reading, page, _results); });
        times.decoded = wallSeconds();
        _notWhole += whole ? 0 : 1;
        if (--_waiting == 0)
            _loop->quit();
    }

    const qsizetype _results;
    PageReading _reading = PageReading::View;
    std::vector<PageTimes>* _times = nullptr;
    int _waiting = 0;
    int _notWhole = 0;
    QEventLoop* _loop = nullptr;
};

// The arguments the command table gets for a page's "q?..." request.
QVariantMap commandArgs(const QString& query)
{
    return {{QStringLiteral("query"), query.mid(2)}, {QStringLiteral("clientType"), qint64(kVoskClient)}};
}

QVariantMap askOnServer(const QString& query)
{
    QByteArray bytes;
    performOnThread(ZBServer::getServer(), [&] { bytes = ZBServer::dataForURI("/vq/q?" + query); }, Wait::UntilDone);
    return decoded(bytes);
}

// A value made again container by container, as a reading makes it: each map built in key order
// and each list reserved, the texts and numbers copied as they are.
QVariant rebuilt(const QVariant& value)
{
    if (value.typeId() == QMetaType::QVariantMap) {
        const QVariantMap& map = *static_cast<const QVariantMap*>(value.constData());
        std::map<QString, QVariant> made;
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            made.emplace_hint(made.end(), it.key(), rebuilt(it.value()));
        return QVariant(QVariantMap(std::move(made)));
    }
    if (value.typeId() == QMetaType::QVariantList) {
        const QVariantList& list = *static_cast<const QVariantList*>(value.constData());
        QVariantList made;
        made.reserve(list.size());
        for (const QVariant& item : list)
            made.append(rebuilt(item));
        return QVariant(std::move(made));
    }
    return value;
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

// The reads of the thread's CPU clock within a page's time when pages are asked one at a time:
// three by the server's handler, two by the client's reading.
constexpr int kProbesInAPage = 5;

// The median cost of one read of the thread's CPU clock.
double probeCost()
{
    std::vector<double> each;
    for (int run = 0; run < 21; ++run) {
        const double start = wallSeconds();
        for (int i = 0; i < 1000; ++i)
            threadCpuSeconds();
        each.push_back((wallSeconds() - start) / 1000);
    }
    return spreadOf(each).median;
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

// The calling thread's context switches so far: waits of its own, and times it was switched out
// while it could still run.
struct Switches {
    long waited = 0;
    long preempted = 0;
};
Switches threadSwitches()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return {usage.ru_nvcsw, usage.ru_nivcsw};
}

Switches serverSwitches()
{
    Switches switches;
    performOnThread(ZBServer::getServer(), [&] { switches = threadSwitches(); }, Wait::UntilDone);
    return switches;
}

// The switches per page of the server and the client threads over one case.
struct SwitchRates {
    double serverWaited = 0;
    double serverPreempted = 0;
    double clientWaited = 0;
    double clientPreempted = 0;
};

void printSwitches(const char* label, const SwitchRates& rates)
{
    std::printf("  %-34s server thread %.2f waits, %.2f preempted; client thread %.2f waits, %.2f preempted\n", label,
                rates.serverWaited, rates.serverPreempted, rates.clientWaited, rates.clientPreempted);
}

StageTime wallOnly(double seconds)
{
    return {seconds, -1.0, -1};
}

// The sum of one stage over every page.
template <typename Stage>
StageTime summed(const std::vector<PageTimes>& times, Stage stage)
{
    StageTime sum;
    for (const PageTimes& each : times)
        sum += stage(each);
    return sum;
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

    WiredLibraries::wireServer();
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
    std::printf("outside the command: the reply encoded and let go, the queue, the transport both ways, the "
                "client's reading as a window reads a page (its fields read as asked, of the %d items the wheel shows "
                "at once), the probes\n", kShownItems);

    // What one reading of a thread's CPU clock costs: each page's span holds kProbesInAPage.
    const double probeSeconds = probeCost();
    std::printf("a read of the thread's CPU clock (a probe) costs %.2f us; %d lie within each page's time one at a time\n",
                probeSeconds * 1e6, kProbesInAPage);
    TimedServer server(queries);
    // The server's own queue, as the program has it (kept before the timed one replaces it): its
    // requests answered by the server with none of the timing handler's probes.
    const auto plainQueue = ZBThreadQueue::inProcessQueue();
    const auto queue = ZBThreadQueue::initWithWorkerObject(&server, ZBServer::getServer());
    const auto reader = std::make_shared<PageReader>(results);
    // Submits the pages (all of them, or the one given) and waits until the client has read them.
    const auto ask = [&](ZBThreadQueue& through, std::vector<PageTimes>& times, int only,
                         PageReading reading = PageReading::View) {
        QEventLoop loop;
        reader->expect(only < 0 ? pages : 1, &times, &loop, reading);
        for (int page = only < 0 ? 0 : only; page < (only < 0 ? pages : only + 1); ++page) {
            times[size_t(page)].submitted = wallSeconds();
            through.submitRequest(queries[page], reader, 20, true, page, false);
        }
        loop.exec();
    };
    PageFigures figures(pages);
    std::vector<SwitchRates> switches;
    for (int round = 0; round < rounds; ++round) {
        const int notWholeBefore = reader->notWhole();
        // One at a time, read the window's way and the way it read pages before, taking turns at
        // going first.
        std::vector<PageTimes> single(static_cast<size_t>(pages));
        std::vector<PageTimes> singleMaps(static_cast<size_t>(pages));
        StageTime oneByOne, oneByOneMaps;
        for (int turn = 0; turn < 2; ++turn) {
            const bool view = (turn + round) % 2 == 0;
            std::vector<PageTimes>& times = view ? single : singleMaps;
            StageTime& total = view ? oneByOne : oneByOneMaps;
            server.timeInto(&times);
            for (int page = 0; page < pages; ++page) {
                const WallCpu asked = measureWallCpu([&] {
                    ask(*queue, times, page, view ? PageReading::View : PageReading::Maps);
                });
                total += StageTime{asked.wallS, asked.cpuS, -1};
            }
        }
        std::vector<PageTimes> together(static_cast<size_t>(pages));
        std::vector<PageTimes> plainTimes(static_cast<size_t>(pages));
        WallCpu allAtOnce, plain;
        // The two take turns at going first.
        for (int turn = 0; turn < 2; ++turn) {
            if ((turn + round) % 2 == 0) {
                server.timeInto(&together);
                // The switches are read outside the case's span: reading the server's costs a hop.
                const Switches serverBefore = serverSwitches();
                const Switches clientBefore = threadSwitches();
                allAtOnce = measureWallCpu([&] { ask(*queue, together, -1); });
                const Switches clientAfter = threadSwitches();
                const Switches serverAfter = serverSwitches();
                const auto perPage = [&](long count) { return double(count) / pages; };
                switches.push_back({perPage(serverAfter.waited - serverBefore.waited),
                                    perPage(serverAfter.preempted - serverBefore.preempted),
                                    perPage(clientAfter.waited - clientBefore.waited),
                                    perPage(clientAfter.preempted - clientBefore.preempted)});
            } else {
                plain = measureWallCpu([&] { ask(*plainQueue, plainTimes, -1); });
            }
        }
        // The replies of the last case decoded again through libplist's tree, for comparison.
        std::vector<QByteArray> replies;
        replies.reserve(size_t(pages));
        performOnThread(ZBServer::getServer(), [&] {
            for (const QString& query : queries)
                replies.push_back(ZBServer::dataForURI("/vq/" + query));
        }, Wait::UntilDone);
        int notWholeThroughTree = 0;
        const StageTime throughTree = timeOnThisThread([&] {
            for (int page = 0; page < pages; ++page)
                notWholeThroughTree += isWholePage(decodedThroughLibplist(replies[size_t(page)]), page, results) ? 0 : 1;
        });

        const auto command = [](const PageTimes& t) { return t.command; };
        const auto encoded = [](const PageTimes& t) { return t.encoded; };
        const auto decoding = [](const PageTimes& t) { return t.decoding; };
        // The same case less the probes' own time within it (reads of the thread's CPU clock, a
        // system call each): the benchmark's cost, not the transport's.
        const double probes = pages * kProbesInAPage * probeSeconds;
        // Rows are named once per benchmark: the second case's stages carry its mark.
        const auto addOneAtATime = [&](const std::string& name, const std::string& mark, const std::vector<PageTimes>& times,
                                       const StageTime& total) {
            const StageTime commands = summed(times, command);
            figures.addCase(name, {total.wallS, total.cpuS, -1}, commands);
            figures.add("  the command" + mark, commands);
            figures.add("  reply encoded and let go" + mark, summed(times, encoded));
            figures.add("    of which the reply let go" + mark, summed(times, [](const PageTimes& t) { return wallOnly(t.letGo); }));
            figures.add("  to the server" + mark, summed(times, [](const PageTimes& t) { return wallOnly(t.started - t.submitted); }));
            figures.add("  back to the client" + mark, summed(times, [](const PageTimes& t) { return wallOnly(t.heard - t.answered); }));
            figures.add("  client's reading" + mark, summed(times, decoding));
            figures.addCase(name + ", probes out", {total.wallS - probes, total.cpuS - probes, -1}, commands);
        };
        addOneAtATime("queue, one at a time", "", single, oneByOne);
        addOneAtATime("queue, one at a time, read into maps as before", " (maps)", singleMaps, oneByOneMaps);

        // The server's answers in the order it gave them, and the gaps between them.
        std::vector<PageTimes> order = together;
        std::sort(order.begin(), order.end(), [](const PageTimes& a, const PageTimes& b) { return a.started < b.started; });
        StageTime waiting;
        double lastDecoded = 0;
        for (size_t i = 1; i < order.size(); ++i) {
            waiting.wallS += order[i].started - order[i - 1].answered;
            waiting.cpuS += order[i].startedCpu - order[i - 1].answeredCpu;
        }
        for (const PageTimes& each : order)
            lastDecoded = std::max(lastDecoded, each.decoded);
        const StageTime togetherCommands = summed(together, command);
        figures.addCase("queue, all at once", {allAtOnce.wallS, allAtOnce.cpuS, -1}, togetherCommands);
        figures.add("  the commands", togetherCommands);
        figures.add("  replies encoded and let go", summed(together, encoded));
        figures.add("    of which the replies let go", summed(together, [](const PageTimes& t) { return wallOnly(t.letGo); }));
        figures.add("  first page to the server", wallOnly(order.front().started - order.front().submitted));
        // Its own CPU time beside the wall time: a gap much longer than the work in it is the
        // server thread waiting for a processor (switched out when it woke the client).
        figures.add("  server between answers", {waiting.wallS, waiting.cpuS, -1});
        figures.add("  last page answered to decoded", wallOnly(lastDecoded - order.back().answered));
        // The case again with the server's waits for a processor between its answers taken out
        // (their wall time less the server's own CPU time in them): where every processor is
        // busy, the client's decoding runs in those waits instead of beside the server's next
        // answer, so the wall time above is the load's as much as the transport's. The waits
        // within the commands stay in (they count for the command).
        const double processorWaits = std::max(0.0, waiting.wallS - waiting.cpuS);
        figures.addCase("queue, all at once, server's waits out", wallOnly(allAtOnce.wallS - processorWaits),
                        togetherCommands);
        figures.add("  client's reading, beside", summed(together, decoding));
        figures.addCase("queue, all at once, no probes", {plain.wallS, plain.cpuS, -1}, std::nullopt);
        figures.add("client's decoding through libplist", throughTree);
        figures.endRound(round, loadNow());
        printSwitches("switches per page, all at once", switches.back());
        const int notWhole = reader->notWhole() - notWholeBefore + notWholeThroughTree;
        if (notWhole)
            std::printf("pages not whole: %d\n", notWhole);
    }
    figures.printSummary();
    // Medians of each rate on its own.
    const auto medianOf = [&](double SwitchRates::*rate) {
        std::vector<double> values;
        for (const SwitchRates& each : switches)
            values.push_back(each.*rate);
        return spreadOf(values).median;
    };
    printSwitches("switches per page, all at once",
                  {medianOf(&SwitchRates::serverWaited), medianOf(&SwitchRates::serverPreempted),
                   medianOf(&SwitchRates::clientWaited), medianOf(&SwitchRates::clientPreempted)});

    // The encoder alone, without the load's noise: one page's reply written many times over.
    // Both ways of the same page, one after the other: its items written from the facts, and as
    // item maps.
    QVariantMap pageReply = commandArgs(queries[0]);
    QVariantMap mapsReply = pageReply;
    performOnThread(ZBServer::getServer(), [&] {
        ZBServer::commandNamed(QStringLiteral("resultsList"), ZBServer::ReplyUse::Serialised)(pageReply);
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
    // The client's reading alone, likewise: the first page's reply as the server sends it, read and
    // let go as a window does with each reply, both ways one after the other; then decoded alone.
    QByteArray firstPage;
    performOnThread(ZBServer::getServer(), [&] { firstPage = ZBServer::dataForURI("/vq/" + queries[0]); }, Wait::UntilDone);
    for (const PageReading reading : {PageReading::View, PageReading::Maps}) {
        int readWhole = 0;
        const RunFigures read = measureRuns(300, [&] { readWhole += readWholePage(firstPage, reading, 0, results) ? 1 : 0; });
        std::printf("one page's reply read as a window reads it, %s, 300 times: best %.3f ms, median %.3f ms, cpu %.3f ms "
                    "each (load %.2f)%s\n",
                    reading == PageReading::View ? "through the view" : "into maps as before", read.bestMs, read.medianMs,
                    read.cpuMsPerRun, loadNow(), readWhole == 300 ? "" : " (not every reading whole)");
    }
    int decodedWhole = 0;
    const RunFigures decoder = measureRuns(300, [&] { decodedWhole += isWholePage(decoded(firstPage), 0, results) ? 1 : 0; });
    std::printf("one page's reply decoded and let go (%lld bytes), 300 times: best %.3f ms, median %.3f ms, cpu %.3f ms "
                "each (load %.2f)%s\n",
                qlonglong(firstPage.size()), decoder.bestMs, decoder.medianMs, decoder.cpuMsPerRun, loadNow(),
                decodedWhole == 300 ? "" : " (not every reading whole)");
    // The least any reading into these values can cost: the same reply's maps and lists made again
    // from the values in hand (texts shared, nothing read from bytes) and let go.
    const QVariant inHand = PropertyList::decode(firstPage).value;
    int madeWhole = 0;
    const RunFigures madeAgain = measureRuns(300, [&] { madeWhole += isWholePage(rebuilt(inHand).toMap(), 0, results) ? 1 : 0; });
    std::printf("the same reply's maps and lists made again from values in hand and let go, 300 times: best %.3f ms, "
                "median %.3f ms, cpu %.3f ms each (load %.2f)%s\n",
                madeAgain.bestMs, madeAgain.medianMs, madeAgain.cpuMsPerRun, loadNow(),
                madeWhole == 300 ? "" : " (not every one whole)");
    // Both cases against the goal: a window asks for its pages one at a time as the user scrolls,
    // so the pipelined case alone would flatter the share.
    std::printf("goal: at least 200 pages/s through the queue, under 30%% outside the command (stated for 100000 images); "
                "outside the command, median of wall: one at a time %.1f%% (%.1f%% less the probes), all at once "
                "%.1f%% (%.1f%% with the server's waits for a processor taken out)\n",
                figures.medianOutsideWall("queue, one at a time"),
                figures.medianOutsideWall("queue, one at a time, probes out"), figures.medianOutsideWall("queue, all at once"),
                figures.medianOutsideWall("queue, all at once, server's waits out"));
    std::printf("the window's reading before, one at a time: %.1f%% outside the command (%.1f%% less the probes)\n",
                figures.medianOutsideWall("queue, one at a time, read into maps as before"),
                figures.medianOutsideWall("queue, one at a time, read into maps as before, probes out"));
    std::printf("peak RSS %ld KB\n", peakRssKb());
    std::fflush(stdout);
    BenchTree::putBack(root, treeDir);
    // The exit below runs no destructors, so the temporary home (its index and caches) goes here.
    home.remove();
    std::_Exit(0);   // the index's, engines' and caches' threads are left running, as at a program's end
}
