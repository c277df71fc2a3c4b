// The in-process request queue and transport alone, without the server's engines and documents:
// requests for pages answered on a server thread of the benchmark's own by a handler that spends a
// fixed CPU time on each answer (none, or about what a page of results costs the server) and hands
// back one ready reply of a page's size. What a request costs beyond its answer is the queue's and
// the transport's. Each round runs every case, taking turns at going first:
//   answers alone      the handler's answers called in a row on the server thread, no queue (the
//                      base of the cases with the same answer);
//   one at a time      each request submitted from the main thread and its reply heard there
//                      before the next, as a window waiting for one page;
//   all at once N      N requests submitted together from the main thread (each its own URL, as
//                      the pages of a results list), the transport keeping one in flight; the
//                      client hears each reply on the main thread.
// Each case prints wall time beside the process's CPU time (server, client and the queue's worker),
// the server thread's own CPU time, and the process's context switches per request (each a thread
// going to sleep: a wake-up to come). Medians and ranges over the rounds, with the load.
//
//   bench_request_queue [--rounds R] [--answer-us U]   (U: the page-like answer, default 150)

#include "PageFigures.h"
#include "support/BenchOptions.h"
#include "support/BenchSpread.h"
#include "support/BenchUsage.h"

#include "platform/threads/PerformOnThread.h"
#include "platform/threads/WorkerThread.h"
#include "requests/ZBThreadQueue.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr int kOneAtATime = 500;
const int kAllAtOnce[] = {500, 5000};

// Spends seconds of the calling thread's CPU time, however long the thread waits meanwhile.
void spendCpu(double seconds)
{
    const double until = threadCpuSeconds() + seconds;
    while (threadCpuSeconds() < until) {
    }
}

class FixedServer : public ZBRequestHandler {
public:
    FixedServer()
        : _reply(34000, 'p')
    {
        thread.start();
    }
    void setAnswerSeconds(double seconds) { _answer = seconds; }
    void answer() const { spendCpu(_answer); }
    void handleRequest(const ZBQueueRequestRef& request) override
    {
        answer();
        request->setData(_reply);
        request->performRequestCompleted();
    }
    double threadCpu()
    {
        double cpu = 0;
        performOnThread(thread, [&] { cpu = threadCpuSeconds(); }, Wait::UntilDone);
        return cpu;
    }

    WorkerThread thread{QStringLiteral("Bench server")};

private:
    const QByteArray _reply;
    double _answer = 0;
};

// Counts the replies heard on the main thread and ends the waiting loop at the last one.
class Counter : public ZBRequestQueueClient {
public:
    void expect(int count, QEventLoop* loop)
    {
        _waiting = count;
        _loop = loop;
    }
    void requestSucceeded(const ZBQueueRequestRef& request) override
    {
        if (request->data().size() != 34000)
            ++bad;
        heard();
    }
    void requestFailed(const ZBQueueRequestRef&) override
    {
        ++bad;
        heard();
    }
    int bad = 0;

private:
    void heard()
    {
        if (--_waiting == 0)
            _loop->quit();
    }
    int _waiting = 0;
    QEventLoop* _loop = nullptr;
};

long contextSwitches()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_nvcsw + usage.ru_nivcsw;
}

// A case's figures: process wall and CPU time, the server thread's CPU time (as the faults
// column's stand-in, printed apart) and the process's context switches.
struct CaseTime {
    StageTime process;
    double serverCpuS = 0;
    long switches = 0;
};

template <typename Work>
CaseTime timeCase(FixedServer& server, Work work)
{
    const double serverCpu = server.threadCpu();
    const long switches = contextSwitches();
    const WallCpu took = measureWallCpu(work);
    const long switched = contextSwitches() - switches;
    return {{took.wallS, took.cpuS, 0}, server.threadCpu() - serverCpu, switched};
}

} // namespace

int main(int argc, char** argv)
{
    const int rounds = std::max(1, benchOption(argc, argv, "--rounds", "5").toInt());
    const double answerSeconds = benchOption(argc, argv, "--answer-us", "150").toDouble() * 1e-6;
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QCoreApplication app(argc, argv);

    FixedServer server;
    const auto queue = ZBThreadQueue::initWithWorkerObject(&server, server.thread.context());
    const auto client = std::make_shared<Counter>();
    int largest = 0;
    for (int count : kAllAtOnce)
        largest = std::max(largest, count);
    QStringList urls;
    for (int i = 0; i < largest; ++i)
        urls << QStringLiteral("q?cmd=resultsList&NumD=200&Start=%1&").arg(i * 200);
    std::printf("request queue benchmark: answers of 0 and %.0f us of CPU, replies of 34000 bytes, %d rounds, %d cores\n",
                answerSeconds * 1e6, rounds, QThread::idealThreadCount());

    struct Row {
        std::string name;
        std::string base;
        int requests;
        std::vector<CaseTime> rounds;
    };
    std::vector<Row> rows;
    const auto rowFor = [&](const std::string& name, const std::string& base, int requests) -> Row& {
        for (Row& row : rows) {
            if (row.name == name)
                return row;
        }
        return rows.emplace_back(Row{name, base, requests, {}});
    };

    for (int round = 0; round < rounds; ++round) {
        for (const double answer : {0.0, answerSeconds}) {
            server.setAnswerSeconds(answer);
            const std::string work = answer > 0 ? QStringLiteral("answers of %1 us").arg(answer * 1e6).toStdString()
                                                : std::string("empty answers");
            const std::string alone = work + ", answers alone";
            std::vector<std::function<void()>> cases;
            cases.push_back([&, alone] {
                rowFor(alone, {}, kOneAtATime).rounds.push_back(timeCase(server, [&] {
                    performOnThread(server.thread, [&] {
                        for (int i = 0; i < kOneAtATime; ++i)
                            server.answer();
                    }, Wait::UntilDone);
                }));
            });
            cases.push_back([&, alone, work] {
                rowFor(work + ", one at a time", alone, kOneAtATime).rounds.push_back(timeCase(server, [&] {
                    for (int i = 0; i < kOneAtATime; ++i) {
                        QEventLoop loop;
                        client->expect(1, &loop);
                        queue->submitRequest(urls[i], client, 20, true, {}, false);
                        loop.exec();
                    }
                }));
            });
            for (const int count : kAllAtOnce) {
                cases.push_back([&, alone, work, count] {
                    const std::string name = work + ", all at once " + std::to_string(count);
                    rowFor(name, alone, count).rounds.push_back(timeCase(server, [&] {
                        QEventLoop loop;
                        client->expect(count, &loop);
                        for (int i = 0; i < count; ++i)
                            queue->submitRequest(urls[i], client, 20, true, {}, false);
                        loop.exec();
                    }));
                });
            }
            for (size_t turn = 0; turn < cases.size(); ++turn)
                cases[(turn + size_t(round)) % cases.size()]();
        }
        std::printf("round %d (load %.2f)\n", round + 1, loadAverage());
    }

    std::printf("over %d rounds, median [lowest, highest] per request; load now %.2f\n", rounds, loadAverage());
    for (const Row& row : rows) {
        std::vector<double> wall, cpu, server, switches, outside;
        const Row* base = nullptr;
        for (const Row& other : rows) {
            if (other.name == row.base)
                base = &other;
        }
        for (size_t round = 0; round < row.rounds.size(); ++round) {
            const CaseTime& time = row.rounds[round];
            wall.push_back(time.process.wallS * 1e6 / row.requests);
            cpu.push_back(time.process.cpuS * 1e6 / row.requests);
            server.push_back(time.serverCpuS * 1e6 / row.requests);
            switches.push_back(double(time.switches) / row.requests);
            if (base) {
                const double baseWall = base->rounds[round].process.wallS / base->requests;
                outside.push_back(time.process.wallS / row.requests * 1e6 - baseWall * 1e6);
            }
        }
        const Spread w = spreadOf(wall), c = spreadOf(cpu), s = spreadOf(server), x = spreadOf(switches);
        std::printf("  %-40s wall %7.1f [%7.1f, %7.1f] us  cpu %7.1f [%7.1f, %7.1f] us  server cpu %7.1f [%7.1f, %7.1f] us"
                    "  %5.2f [%5.2f, %5.2f] switches",
                    row.name.c_str(), w.median, w.low, w.high, c.median, c.low, c.high, s.median, s.low, s.high,
                    x.median, x.low, x.high);
        if (!outside.empty()) {
            const Spread o = spreadOf(outside);
            std::printf("  beyond the answer: %6.1f [%6.1f, %6.1f] us", o.median, o.low, o.high);
        }
        std::printf("\n");
    }
    std::printf("replies not whole: %d\n", client->bad);
    std::printf("peak RSS %ld KB\n", peakRssKb());
    queue->shutdown();
    return 0;
}
