// The in-process transport against a small server of the test's own, answering on its own thread.

#include "RequestTestSupport.h"

#include "platform/threads/PerformOnThread.h"
#include "platform/threads/WorkerThread.h"
#include "requests/ZBThreadQueue.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QScopeGuard>
#include <QTimer>

#include <chrono>
#include <cstring>
#include <ostream>
#include <thread>

using namespace RequestTest;

namespace {

// What the server saw of one request at the moment it was handed over. The connection number is
// copied out, so a record keeps the value of its own launch even when the same request is launched
// again with a new one.
struct Handled {
    QString fullURL;
    ZBConnectionId conn;
    QThread* thread;
    ZBQueueRequestRef request;
};

// Records each request it is handed, then either answers it at once or keeps it until release().
// Handling and answering happen on the server's thread while the tests look on from theirs, so the
// two lists behind handled() and release() are touched only under _lock.
class TestServer : public ZBRequestHandler {
public:
    TestServer() { thread.start(); }

    WorkerThread thread{QStringLiteral("Test server")};
    // The answers given in turn, the last one repeated.
    QList<QByteArray> answers;
    // Atomic because the test's thread sets it while the server's thread reads it in
    // handleRequest.
    std::atomic<bool> holding{false};
    // How long each answer keeps the server's thread.
    std::chrono::milliseconds answerTakes{0};

    void handleRequest(const ZBQueueRequestRef& request) override
    {
        {
            const std::lock_guard<std::mutex> guard(_lock);
            // Recorded before the holding check, so waitForHandled also counts requests that are
            // still unanswered.
            _handled.push_back({request->fullURL(), *request->conn(), QThread::currentThread(), request});
            if (holding.load()) {
                // Returning without completing the request keeps it in flight as far as the queue
                // can tell; release() answers it later.
                _held.push_back(request);
                return;
            }
        }
        // Runs after the guard's scope has ended, because answer takes the same mutex and a
        // std::mutex must not be locked twice by one thread.
        answer(request);
    }

    std::vector<Handled> handled() const
    {
        // Returns a copy, so callers can walk the records without the lock while the server goes
        // on adding to them.
        const std::lock_guard<std::mutex> guard(_lock);
        return _handled;
    }
    bool waitForHandled(size_t n) const
    {
        // qWaitFor keeps this thread's events running between checks, so callbacks meant for it
        // are not held up. It gives up and returns false after 20 seconds.
        return QTest::qWaitFor([&] { return handled().size() >= n; }, 20000);
    }
    // Answers the requests held so far, on the server's thread, and returns once that is done.
    void release()
    {
        // Cleared before the held requests are fetched, so one that arrives from now on is
        // answered directly and is not left in a list nobody empties again.
        holding = false;
        performOnThread(
            thread,
            [this] {
                std::vector<ZBQueueRequestRef> held;
                {
                    const std::lock_guard<std::mutex> guard(_lock);
                    // The swap empties _held under the lock; the answers follow outside it, since
                    // answer locks for itself.
                    held.swap(_held);
                }
                for (const ZBQueueRequestRef& request : held)
                    answer(request);
            },
            Wait::UntilDone);
    }

private:
    void answer(const ZBQueueRequestRef& request)
    {
        QByteArray data = "reply " + request->fullURL().toUtf8();
        // Sleeps before taking the lock, so a slow answer does not block a test that is calling
        // handled().
        std::this_thread::sleep_for(answerTakes);
        {
            const std::lock_guard<std::mutex> guard(_lock);
            // An empty list leaves the default reply made from the URL. With {"w", "done"} the
            // first request takes "w", and the second and later ones get "done", which is never
            // removed.
            if (!answers.isEmpty())
                data = answers.size() > 1 ? answers.takeFirst() : answers.first();
        }
        // The data must be in place before completion is announced, as completion is what sends
        // the request back to the queue.
        request->setData(data);
        request->performRequestCompleted();
    }

    mutable std::mutex _lock;
    std::vector<Handled> _handled;
    std::vector<ZBQueueRequestRef> _held;
};

TEST(ThreadQueueTest, RequestsGoToTheServerThreadOneAtATimeAndComeBack)
{
    TestServer server;
    const auto queue = ZBThreadQueue::initWithWorkerObject(&server, server.thread.context());
    // Making a queue also installs it as the process's in-process queue.
    EXPECT_EQ(ZBThreadQueue::inProcessQueue(), queue);
    EXPECT_EQ(ZBRequestQueue::clientSupportPath(), "/vq/");

    auto onMain = std::make_shared<Recorder>();
    auto onWorker = std::make_shared<Recorder>();
    server.holding = true;
    // With the fourth argument true the client is called on this thread; with false, as for
    // onWorker below, on a thread that is neither this one nor the server's.
    queue->submitRequest("q?cmd=ping", onMain, 20, true, {}, false);
    ASSERT_TRUE(server.waitForHandled(1));
    // While the server holds the first, a queue allowing more in flight would launch "low" now.
    queue->submitRequest("q?cmd=low", onWorker, 0, false, {}, false);
    queue->submitRequest("q?cmd=high", onWorker, 20, false, {}, false);
    server.release();

    ASSERT_TRUE(onMain->waitForCount(1));
    EXPECT_EQ(onMain->heard().front().data, "reply /vq/q?cmd=ping");
    EXPECT_EQ(onMain->heard().front().thread, QThread::currentThread());
    ASSERT_TRUE(onWorker->waitForCount(2));
    const std::vector<Handled> handled = server.handled();
    ASSERT_EQ(handled.size(), 3u);
    // "high" was submitted after "low" but has priority 20 against 0, so it is launched first once
    // "ping" is answered.
    EXPECT_EQ(handled[1].fullURL, "/vq/q?cmd=high");
    EXPECT_EQ(handled[2].fullURL, "/vq/q?cmd=low");
    for (size_t i = 0; i < handled.size(); ++i) {
        EXPECT_EQ(handled[i].thread, server.thread.thread());
        if (i > 0) {
            // Connection numbers rise strictly in the order of launching, not of submitting.
            EXPECT_GT(handled[i].conn, handled[i - 1].conn);
        }
    }
    for (const Heard& heard : onWorker->heard()) {
        EXPECT_NE(heard.thread, QThread::currentThread());
        EXPECT_NE(heard.thread, server.thread.thread());
    }
}

// Called on the queue's worker; holds it, running none of its events, until the server has been
// handed the next request.
class WaitsForTheNextLaunch : public ZBRequestQueueClient {
public:
    explicit WaitsForTheNextLaunch(const TestServer& server) : _server(server) {}
    // Stays at -1 until the callback is over, then becomes 1 if the next request reached the
    // server in time and 0 if it did not.
    std::atomic<int> sawNextLaunch{-1};
    void requestSucceeded(const ZBQueueRequestRef&) override
    {
        // The time limit turns a queue that waits for its client into a failed expectation instead
        // of a test that hangs.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (_server.handled().size() < 2 && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        sawNextLaunch = _server.handled().size() >= 2 ? 1 : 0;
    }

private:
    const TestServer& _server;
};

TEST(ThreadQueueTest, AClientCalledOnTheWorkerDoesNotHoldUpTheNextRequest)
{
    TestServer server;
    const auto queue = ZBThreadQueue::initWithWorkerObject(&server, server.thread.context());
    auto slow = std::make_shared<WaitsForTheNextLaunch>(server);
    auto other = std::make_shared<Recorder>();
    server.holding = true;
    queue->submitRequest("q?cmd=first", slow, 20, false, {}, false);
    ASSERT_TRUE(server.waitForHandled(1));
    // Submitted while the first is still held, so it is already waiting when the first one's
    // callback starts blocking the worker.
    queue->submitRequest("q?cmd=second", other, 20, true, {}, false);
    server.holding = false;
    server.release();

    ASSERT_TRUE(other->waitForCount(1));
    EXPECT_EQ(other->heard().front().data, "reply /vq/q?cmd=second");
    // The second answer can be heard before the slow callback has stored its result, so that
    // result is awaited separately.
    ASSERT_TRUE(QTest::qWaitFor([&] { return slow->sawNextLaunch.load() >= 0; }, 20000));
    EXPECT_EQ(slow->sawNextLaunch.load(), 1) << "the next request waited for a client's callback";
}

TEST(ThreadQueueTest, AServerAnsweringRequestAfterRequestStillRunsItsOtherWork)
{
    TestServer server;
    // With 11 requests at 4 ms each the server has at least 44 ms of answering to do, which leaves
    // room for the other work to land in between.
    server.answerTakes = std::chrono::milliseconds(4);
    const auto queue = ZBThreadQueue::initWithWorkerObject(&server, server.thread.context());
    auto client = std::make_shared<Recorder>();
    server.holding = true;
    queue->submitRequest("q?cmd=0", client, 20, true, {}, false);
    ASSERT_TRUE(server.waitForHandled(1));
    constexpr int kWaiting = 10;
    for (int i = 1; i <= kWaiting; ++i)
        queue->submitRequest(QStringLiteral("q?cmd=%1").arg(i), client, 20, true, {}, false);
    // Once the first is answered the rest follow one another; work given to the server's thread
    // meanwhile (the index's changes, its shut-down) must not wait for the whole queue.
    server.release();
    std::atomic<int> handledBefore{-1};
    // Posted without waiting, and it writes to this test's locals by reference, so the test must
    // not end before handledBefore has been set.
    performOnThread(server.thread, [&] { handledBefore = int(server.handled().size()); }, Wait::No);

    ASSERT_TRUE(client->waitForCount(kWaiting + 1));
    ASSERT_TRUE(QTest::qWaitFor([&] { return handledBefore.load() >= 0; }, 20000));
    // A count of 11 would mean the work ran only after the last request had been handed over; any
    // smaller count shows that it got in between.
    EXPECT_LT(handledBefore.load(), kWaiting + 1);
    for (const Heard& heard : client->heard())
        EXPECT_TRUE(heard.succeeded);
}

struct Submission {
    const char* url;
    double priority;
};

// One burst and the launches expected of it. launchOrder is shorter than burst when a URL is
// submitted twice, since the repeats share one launch.
struct BurstCase {
    const char* name;
    std::vector<Submission> burst;   // made one after the other, a millisecond apart, in one event
    QStringList launchOrder;
};

// GoogleTest finds this by the argument's type and prints the case's name instead of the object's
// raw bytes.
void PrintTo(const BurstCase& burst, std::ostream* out)
{
    *out << burst.name;
}

class SubmissionBurstTest : public ::testing::TestWithParam<BurstCase> {};

// Every section of a window submits its query at once when the search changes; the server answers
// one at a time, so the first one launched holds up all the others.
TEST_P(SubmissionBurstTest, ABurstMadeInOneEventLaunchesInRankOrder)
{
    const BurstCase& burst = GetParam();
    TestServer server;
    FakeClock clock;
    const auto queue = ZBThreadQueue::initWithWorkerObject(&server, server.thread.context());
    queue->setClockForTesting(clock.function());
    // Declared after clock, so it runs first on leaving the test, while the clock still exists.
    const auto restoreClock = qScopeGuard([&] { queue->setClockForTesting(nullptr); });
    auto client = std::make_shared<Recorder>();

    QEventLoop loop;
    QTimer::singleShot(0, &loop, [&] {
        for (const Submission& submission : burst.burst) {
            // Each submission gets a time of its own, so the ranking among equal priorities does
            // not depend on how fast the machine runs.
            clock.set(clock.now() + 0.001);
            queue->submitRequest(QString::fromLatin1(submission.url), client, submission.priority, true, {}, false);
        }
        // Quits from a later event, so the whole burst lies within the one before it.
        QTimer::singleShot(0, &loop, &QEventLoop::quit);
    });
    loop.exec();

    ASSERT_TRUE(client->waitForCount(size_t(burst.launchOrder.size())));
    QStringList handled;
    for (const Handled& each : server.handled())
        handled << each.fullURL.mid(int(std::strlen("/vq/")));
    // The whole list is compared, so an extra launch fails as well as a wrong order. In
    // SectionsReloading 8 submissions give 7 launches: resultsList, asked first at its sixth place
    // and again last, runs once and ahead of all the others, because the latest of equal priority
    // goes first.
    EXPECT_EQ(handled, burst.launchOrder);
}

INSTANTIATE_TEST_SUITE_P(
    ThreadQueueTest, SubmissionBurstTest,
    ::testing::Values(
        // The order in which a window's sections answer the end of a search: the results section
        // hears of the tags too, and asks again last.
        BurstCase{"SectionsReloading",
                  {{"q?cmd=locationsList", 20}, {"q?cmd=fileTypesList", 20}, {"q?cmd=paletteList", 20},
                   {"q?cmd=sizeList", 20}, {"q?cmd=ratingList", 20}, {"q?cmd=resultsList", 20},
                   {"q?cmd=tagsList", 20}, {"q?cmd=resultsList", 20}},
                  {"q?cmd=resultsList", "q?cmd=tagsList", "q?cmd=ratingList", "q?cmd=sizeList",
                   "q?cmd=paletteList", "q?cmd=fileTypesList", "q?cmd=locationsList"}},
        BurstCase{"APollMadeFirstWaitsForTheQueries",
                  {{"q?cmd=messages", 0}, {"q?cmd=tagsList", 20}, {"q?cmd=resultsList", 20}},
                  {"q?cmd=resultsList", "q?cmd=tagsList", "q?cmd=messages"}},
        BurstCase{"AHigherPriorityMadeFirstStaysFirst",
                  {{"di/thumb", 30}, {"q?cmd=tagsList", 20}, {"q?cmd=messages", 0}},
                  {"di/thumb", "q?cmd=tagsList", "q?cmd=messages"}},
        BurstCase{"ALoneSubmission", {{"q?cmd=resultsList", 20}}, {"q?cmd=resultsList"}}),
    [](const ::testing::TestParamInfo<BurstCase>& info) { return std::string(info.param.name); });

TEST(ThreadQueueTest, ABusyAnswerIsAskedAgainWithANewConnection)
{
    TestServer server;
    server.answers = {"w", "done"};
    FakeClock clock;
    const auto queue = ZBThreadQueue::initWithWorkerObject(&server, server.thread.context());
    queue->setClockForTesting(clock.function());
    // The queue outlives the test as the process's in-process queue, its worker's timer still
    // asking the time: it must not keep reading a clock gone with the test.
    const auto restoreClock = qScopeGuard([&] { queue->setClockForTesting(nullptr); });
    auto client = std::make_shared<Recorder>();
    queue->submitRequest("di/img", client, 1, true, {}, false);
    ASSERT_TRUE(server.waitForHandled(1));
    // Kept so that the test can watch the request itself; the client hears nothing of the busy
    // answer.
    const ZBQueueRequestRef request = server.handled().front().request;
    ASSERT_TRUE(QTest::qWaitFor([&] { return request->launchAfter().has_value(); }, 20000));
    // The fake clock stands still here, so the retry time can be compared exactly.
    EXPECT_EQ(*request->launchAfter(), clock.now() + ZBRequestQueue::kBusyRetryDelay);

    clock.set(*request->launchAfter());
    ASSERT_TRUE(QTest::qWaitFor([&] {
        // Moving a fake clock fires no real timer, so each check prods the queue to look at the
        // time again.
        queue->keepAlive();
        return server.handled().size() == 2;
    }, 20000));
    const std::vector<Handled> handled = server.handled();
    EXPECT_GT(handled[1].conn, handled[0].conn);
    ASSERT_TRUE(client->waitForCount(1));
    EXPECT_TRUE(client->heard().front().succeeded);
    EXPECT_EQ(client->heard().front().data, "done");
}

TEST(ThreadQueueTest, WithTheServerThreadGoneRequestsFailInsteadOfWaitingForEver)
{
    TestServer server;
    const auto queue = ZBThreadQueue::initWithWorkerObject(&server, server.thread.context());
    // Stopped before anything is submitted, so neither request can reach the handler.
    server.thread.stop();
    auto client = std::make_shared<Recorder>();
    queue->submitRequest("q?cmd=ping", client, 1, true, {}, false);
    queue->submitRequest("q?cmd=other", client, 1, true, {}, false);
    ASSERT_TRUE(client->waitForCount(2)) << "the first failure must not block the queue";
    for (const Heard& heard : client->heard()) {
        EXPECT_FALSE(heard.succeeded);
        EXPECT_FALSE(heard.error.isEmpty());
    }
}

TEST(ThreadQueueTest, AnAnswerAfterShutdownReachesNobody)
{
    TestServer server;
    auto queue = ZBThreadQueue::initWithWorkerObject(&server, server.thread.context());
    auto client = std::make_shared<Recorder>();
    server.holding = true;
    queue->submitRequest("q?cmd=ping", client, 1, true, {}, false);
    ASSERT_TRUE(server.waitForHandled(1));

    queue->shutdown();
    queue->submitRequest("q?cmd=late", client, 1, true, {}, false);
    server.release();
    // Lets any callback queued for this thread arrive, so that a count of zero means none was sent
    // and not merely that none was delivered yet.
    QCoreApplication::processEvents();
    EXPECT_EQ(client->count(), 0u);
    // Still only the first request: the one submitted after shutdown was never handed over.
    EXPECT_EQ(server.handled().size(), 1u);

    // Replacing the in-process queue lets the old one go.
    queue.reset();
    const auto next = ZBThreadQueue::initWithWorkerObject(&server, server.thread.context());
    // release() has ended the holding, so the same server answers this at once. The client's count
    // was still zero, so the first thing it hears comes from the new queue.
    next->submitRequest("q?cmd=ping", client, 1, true, {}, false);
    ASSERT_TRUE(client->waitForCount(1));
    EXPECT_EQ(client->heard().front().data, "reply /vq/q?cmd=ping");
}

} // namespace
