// The queue's own logic through a transport the test drives by hand: it records each launch, and
// the test answers a launched request when it chooses. The test's clock stands still unless moved.

#include "RequestTestSupport.h"

#include "requests/ZBRequestQueue.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <chrono>
#include <future>
#include <thread>

using namespace RequestTest;

namespace {

// Shared by the queue tests: a clock that starts at 1000 and moves when told, and three clients
// that record their replies. Many tests set the transport unreachable first, because a pass
// without a base URL launches nothing; the submissions then pile up, and the first pass after it
// is reachable again has to choose among them.
class RequestQueueTest : public testing::Test {
protected:
    FakeClock clock;
    std::shared_ptr<Recorder> a = std::make_shared<Recorder>();
    std::shared_ptr<Recorder> b = std::make_shared<Recorder>();
    std::shared_ptr<Recorder> c = std::make_shared<Recorder>();

    // Puts the arguments in an order that lets most calls stop after the priority; submitRequest
    // itself takes the thread flag and the object before the discardable flag.
    void submit(ZBRequestQueue& queue, const QString& url, const ZBRequestQueueClientRef& client, double priority,
                bool discardable = false, bool callOnThisThread = false, const QVariant& object = {})
    {
        queue.submitRequest(url, client, priority, callOnThisThread, object, discardable);
    }
    // Launches and answers n requests one after the other; their URLs in the order launched.
    static QStringList launchOrder(ManualTransport& queue, int n)
    {
        QStringList order;
        for (int i = 0; i < n; ++i) {
            queue.pass();
            // Needs a queue that has launched nothing yet, since the count is compared with the
            // loop index. A pass that launches nothing ends the list early, so the caller's
            // comparison fails instead of the last request being answered twice.
            if (queue.launched().size() != size_t(i + 1))
                break;
            order << queue.lastLaunched()->url();
            queue.answer(queue.lastLaunched(), "x");
        }
        return order;
    }
};

TEST_F(RequestQueueTest, ClientsOfOneURLShareOneRequestAndOneReply)
{
    auto queue = ManualTransport::make(clock);
    queue->reachable = false;
    clock.set(10);
    submit(*queue, "q?cmd=ping", a, 5);
    clock.set(11);
    submit(*queue, "q?cmd=ping", b, 20, false, true);
    clock.set(12);
    submit(*queue, "q?cmd=ping", a, 1);
    queue->reachable = true;
    queue->pass();

    ASSERT_EQ(queue->launchedURLs(), QStringList{"q?cmd=ping"});
    const ZBQueueRequestRef request = queue->lastLaunched();
    // The three submissions merge into one record with the highest priority, 20 out of 5, 20 and
    // 1, and the latest time, 12. Client a submitted twice but has one entry, in its first place.
    EXPECT_EQ(request->priority(), 20);
    EXPECT_EQ(request->time(), 12);
    ASSERT_EQ(request->clients().size(), 2u);
    EXPECT_EQ(request->clients()[0].client, a);
    EXPECT_TRUE(queue->isActuallyLoadingSomethingNowFor(a.get()));

    // Joining a request in flight: told with the others, even when asking for a discardable one,
    // and the request stays one that is never dropped.
    submit(*queue, "q?cmd=ping", c, 0, true);
    queue->pass();
    EXPECT_EQ(queue->launched().size(), 1u);
    EXPECT_FALSE(request->isDiscardable());

    queue->answer(request, "reply");
    // Clients that did not ask for a thread are told inside answer. b asked for this one, so its
    // call is queued and arrives once the wait runs this thread's events.
    ASSERT_TRUE(b->waitForCount(1));
    for (const auto& client : {a, b, c}) {
        ASSERT_EQ(client->count(), 1u);
        const Heard heard = client->heard().front();
        EXPECT_TRUE(heard.succeeded);
        EXPECT_EQ(heard.request, request.get());
        EXPECT_EQ(heard.data, "reply");
    }
    EXPECT_EQ(b->heard().front().thread, QThread::currentThread()) << "asked for its own thread";
    EXPECT_FALSE(queue->isActuallyLoadingSomethingNowFor(a.get()));
}

TEST_F(RequestQueueTest, ASecondSubmissionKeepsWhatItDoesNotGive)
{
    auto queue = ManualTransport::make(clock);
    queue->reachable = false;
    submit(*queue, "img/1", a, 1, false, true, QStringLiteral("view 1"));
    submit(*queue, "img/1", a, 1, false, false);
    queue->reachable = true;
    queue->pass();
    const ZBQueueRequestRef request = queue->lastLaunched();
    ASSERT_TRUE(request);
    ASSERT_EQ(request->clients().size(), 1u);
    EXPECT_TRUE(request->clients()[0].callbackThread) << "a later submission without it keeps the first's thread";
    EXPECT_EQ(request->objectForClient(a.get()), QStringLiteral("view 1"));

    // The request is in flight by now; submitting its URL again still replaces the object kept for
    // the client.
    submit(*queue, "img/1", a, 1, false, false, QStringLiteral("view 2"));
    EXPECT_EQ(request->objectForClient(a.get()), QStringLiteral("view 2"));

    queue->answer(request, "png");
    ASSERT_TRUE(a->waitForCount(1));
    // Gives a second queued call, if there were one, the chance to arrive before the count is
    // checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(a->count(), 1u) << "one entry, one call";
    EXPECT_EQ(a->heard().front().thread, QThread::currentThread());
}

TEST_F(RequestQueueTest, MostUrgentFirstAndEachSecondOfWaitingCostsOneUnit)
{
    auto queue = ManualTransport::make(clock);
    queue->reachable = false;
    clock.set(0);
    // A request's urgency is its priority less the seconds it has waited, which orders requests
    // just like priority plus submission time. Here that gives 0 for low, 20 for the older high,
    // 21 for the newer one and 10 + 2 = 12 for middle. Since all of them age alike, their order
    // does not change as the clock moves.
    submit(*queue, "low", a, 0);
    submit(*queue, "high, older", a, 20);
    clock.set(1);
    submit(*queue, "high, newer", a, 20);
    clock.set(2);
    submit(*queue, "middle", a, 10);
    clock.set(3);
    queue->reachable = true;

    // One request in flight at a time: each pass launches one.
    EXPECT_EQ(launchOrder(*queue, 4), (QStringList{"high, newer", "high, older", "middle", "low"}));
}

// Pending requests are kept in order rather than searched at each launch, so a record whose
// standing changes (a new submission, a busy reply) must move to its new place.
TEST_F(RequestQueueTest, ARequestsPlaceFollowsItsLatestSubmission)
{
    auto queue = ManualTransport::make(clock);
    queue->reachable = false;
    clock.set(0);
    submit(*queue, "a", a, 5);
    submit(*queue, "b", a, 10);
    submit(*queue, "c", a, 1);
    submit(*queue, "d", a, 6);
    clock.set(1);
    submit(*queue, "c", b, 20);   // now the most urgent: 20 + 1
    submit(*queue, "a", b, 0);    // keeps its priority of 5, one second younger: even with d
    clock.set(2);
    queue->reachable = true;

    // The sums are c 20 + 1 = 21, b 10 + 0 = 10, a 5 + 1 = 6 and d 6 + 0 = 6. Submitting a again
    // does not cost it its earlier arrival, so it wins the tie with d.
    EXPECT_EQ(launchOrder(*queue, 4), (QStringList{"c", "b", "a", "d"})) << "equally urgent: the one that came first";
}

TEST_F(RequestQueueTest, ABusyRequestTakesItsPlaceAmongTheOthersOnceItsWaitIsOver)
{
    auto queue = ManualTransport::make(clock);
    clock.set(0);
    submit(*queue, "busy", a, 1);
    queue->pass();
    const ZBQueueRequestRef busy = queue->lastLaunched();
    queue->reachable = false;
    clock.set(5);
    queue->answer(busy, "w");   // 1 + 5 raised, and submitted anew at 5: urgency 11
    submit(*queue, "urgent", a, 8);   // 13
    submit(*queue, "late", a, 0);     // 5
    queue->reachable = true;

    // The busy reply came at 5 and holds the request back for 0.2 s, until 5.2. At 5.1 its urgency
    // of 11 does not count yet, so even late with 5 goes first.
    clock.set(5.1);
    queue->pass();
    EXPECT_EQ(queue->lastLaunched()->url(), "urgent");
    queue->answer(queue->lastLaunched(), "x");
    queue->pass();
    EXPECT_EQ(queue->lastLaunched()->url(), "late") << "the busy one still waits";
    queue->answer(queue->lastLaunched(), "x");

    // Held back, or the pass the submission starts could launch it at 5.1, before the busy one is due.
    queue->reachable = false;
    submit(*queue, "later", a, 0);   // 5.1
    // Past 5.2 the busy request competes again, and its 11 beats the 5.1 of the newcomer. The
    // retry uses the same request object, which is why the total of five launches includes it
    // twice.
    clock.set(5.3);
    queue->reachable = true;
    queue->pass();
    EXPECT_EQ(queue->lastLaunched(), busy);
    queue->answer(busy, "x");
    queue->pass();
    EXPECT_EQ(queue->lastLaunched()->url(), "later");
    EXPECT_EQ(queue->launched().size(), 5u);
}

TEST_F(RequestQueueTest, AnOptionalRequestWaitingOutABusyReplyIsDroppedByItsAgeAlone)
{
    auto queue = ManualTransport::make(clock);
    clock.set(0);
    // With a priority of 50 it would beat every fresh request, so being dropped below cannot come
    // from its rank.
    submit(*queue, "busy", a, 50, true);
    queue->pass();
    clock.set(2);
    queue->answer(queue->lastLaunched(), "w");   // waits until 2.2; optional, so still counted from 0
    queue->reachable = false;
    clock.set(2.05);
    for (int i = 0; i < ZBRequestQueue::kMaxPendingBeforeDropping; ++i)
        submit(*queue, QStringLiteral("fresh %1").arg(i), b, 0);
    queue->reachable = true;

    clock.set(2.1);
    queue->pass();   // 31 wait: the busy one, 2.1 s old and no candidate yet, is dropped
    // Past 2.2, when the busy request would be due again. Were it still in the table, it would be
    // launched in this loop and raise the total by one.
    clock.set(3);
    for (int i = 0; i < ZBRequestQueue::kMaxPendingBeforeDropping; ++i) {
        queue->answer(queue->lastLaunched(), "x");
        queue->pass();
    }
    EXPECT_EQ(queue->launched().size(), size_t(ZBRequestQueue::kMaxPendingBeforeDropping + 1));
    EXPECT_EQ(queue->launchedURLs().count("busy"), 1) << "not launched again";
    EXPECT_EQ(a->count(), 0u);
}

// One row of the stale-request table. The watched request is submitted the given number of seconds
// before time 100, and the other pending - 1 requests arrive at 100 with priority 0. The name
// becomes part of the test's name, so it may hold only characters googletest accepts there.
struct DropCase {
    const char* name;
    int pending;   // records in the table, the one watched included
    bool discardable;
    double priority;
    double secondsSinceSubmission;
    bool dropped;
};

// RequestQueueTest already derives from testing::Test, so the parameter comes from
// WithParamInterface; TestWithParam would bring in that base a second time.
class StaleRequestTest : public RequestQueueTest, public testing::WithParamInterface<DropCase> {};

TEST_P(StaleRequestTest, StaleOptionalRequestsAreDroppedOnlyUnderLoad)
{
    const DropCase& test = GetParam();
    auto queue = ManualTransport::make(clock);
    queue->reachable = false;
    // The clock is set back for the watched request alone and then moved to 100, which gives it
    // its age without waiting.
    clock.set(100 - test.secondsSinceSubmission);
    submit(*queue, "watched", a, test.priority, test.discardable);
    clock.set(100);
    for (int i = 1; i < test.pending; ++i)
        submit(*queue, QStringLiteral("fresh %1").arg(i), b, 0);
    queue->reachable = true;

    // The first pass decides; each later one launches one more, with nothing left to drop.
    for (int i = 0; i < test.pending; ++i) {
        queue->pass();
        if (const auto request = queue->lastLaunched())
            queue->answer(request, "x");
    }
    EXPECT_EQ(queue->launchedURLs().contains("watched"), !test.dropped);
    EXPECT_EQ(a->count(), test.dropped ? 0u : 1u) << "a dropped request's clients are not told";
}

// Each row after the first changes one condition that dropping needs. More than 30 must be
// pending, so 31 drops and 30 does not; the request must be discardable; and 2 s is old enough
// while 1 s is not. In the last row the request is 10 s old, but 20 + 90 = 110 beats the 100 of
// the fresh ones, so it is launched as the best instead of dropped.
INSTANTIATE_TEST_SUITE_P(
    Cases, StaleRequestTest,
    testing::Values(DropCase{"OverThirtyStaleOptional", 31, true, 0, 2, true},
                    DropCase{"ThirtyNothingDropped", 30, true, 0, 2, false},
                    DropCase{"NotDiscardable", 31, false, 0, 2, false},
                    DropCase{"NotStaleYet", 31, true, 0, 1, false},
                    DropCase{"UrgentEnoughToBeBest", 31, true, 20, 10, false}),
    [](const testing::TestParamInfo<DropCase>& info) { return std::string(info.param.name); });

TEST_F(RequestQueueTest, OnlyTheBusyMarkIsRetried)
{
    struct Case {
        QByteArray reply;
        bool delivered;
    };
    for (const Case& test : {Case{"w", false}, Case{"x", true}, Case{"", true}, Case{"ww", true}}) {
        SCOPED_TRACE(test.reply.toStdString());
        // A new client and queue for each reply, so the counts start from zero.
        auto client = std::make_shared<Recorder>();
        auto queue = ManualTransport::make(clock);
        submit(*queue, "img/a", client, 1);
        queue->pass();
        ASSERT_EQ(queue->launched().size(), 1u);
        queue->answer(queue->lastLaunched(), test.reply);
        // The clock has not moved, so a request answered with the busy mark is still waiting out
        // its delay; this pass launches nothing in any of the cases.
        queue->pass();
        EXPECT_EQ(client->count(), test.delivered ? 1u : 0u);
        EXPECT_EQ(queue->launched().size(), 1u) << "nothing launched again at once";
    }
}

TEST_F(RequestQueueTest, ABusyRequestWaitsAndAnUrgentOneGainsPriority)
{
    for (const bool discardable : {false, true}) {
        SCOPED_TRACE(discardable ? "discardable" : "not discardable");
        auto queue = ManualTransport::make(clock);
        clock.set(0);
        submit(*queue, "img/a", a, 1, discardable);
        queue->pass();
        const ZBQueueRequestRef request = queue->lastLaunched();
        // Copied now, because the retry gives the same request object a new connection.
        const ZBConnectionId firstConn = *request->conn();

        clock.set(5);
        queue->answer(request, "w");
        // Waiting from 0 to 5 raises the ordinary request from 1 to 6 and renews its time. A
        // discardable one keeps both values, so it goes on ageing from its first submission and
        // can still become stale.
        EXPECT_EQ(request->priority(), discardable ? 1 : 6);
        EXPECT_EQ(request->time(), discardable ? 0 : 5);
        EXPECT_TRUE(request->data().isEmpty());

        clock.set(5 + ZBRequestQueue::kBusyRetryDelay - 0.01);
        queue->pass();
        EXPECT_EQ(queue->launched().size(), 1u) << "not before 0.2 s";
        // The limit is inclusive: the request is held at 5.19 and launched at exactly 5.2.
        clock.set(5 + ZBRequestQueue::kBusyRetryDelay);
        queue->pass();
        ASSERT_EQ(queue->launched().size(), 2u);
        EXPECT_EQ(queue->lastLaunched(), request);
        EXPECT_NE(*request->conn(), firstConn);
    }
}

TEST_F(RequestQueueTest, AServerThatStaysBusyFailsTheRequestForEveryClient)
{
    auto queue = ManualTransport::make(clock);
    submit(*queue, "img/a", a, 1, false, true);
    submit(*queue, "img/a", b, 1);
    queue->pass();
    // Each round answers busy, moves the clock by the retry delay and launches again. With the
    // first launch that makes kMaxBusyRetries + 1 launches, and so far no client has heard
    // anything.
    for (int retry = 0; retry < ZBRequestQueue::kMaxBusyRetries; ++retry) {
        queue->answer(queue->lastLaunched(), "w");
        clock.set(clock.now() + 0.2);
        queue->pass();
    }
    ASSERT_EQ(queue->launched().size(), size_t(ZBRequestQueue::kMaxBusyRetries + 1));
    EXPECT_EQ(a->count() + b->count(), 0u);

    // One busy reply more than the retries allow turns into a failure, with an error text the
    // queue supplies itself. a asked for this thread and has to be waited for, while b is told
    // directly.
    queue->answer(queue->lastLaunched(), "w");
    ASSERT_TRUE(a->waitForCount(1));
    for (const auto& client : {a, b}) {
        ASSERT_EQ(client->count(), 1u);
        EXPECT_FALSE(client->heard().front().succeeded);
        EXPECT_FALSE(client->heard().front().error.isEmpty());
    }
    // Well past the retry delay, so a retry left in the table would be launched by this pass.
    clock.set(clock.now() + 1);
    queue->pass();
    EXPECT_EQ(queue->launched().size(), size_t(ZBRequestQueue::kMaxBusyRetries + 1)) << "not retried after failing";
}

TEST_F(RequestQueueTest, FailuresReachEveryClientAndUnknownConnectionsChangeNothing)
{
    auto queue = ManualTransport::make(clock);
    submit(*queue, "q?cmd=a", a, 1);
    submit(*queue, "q?cmd=a", b, 1);
    queue->pass();
    // The transport numbers its connections from 100 upwards, so 999 belongs to no request here.
    // Neither call may end the one in flight.
    queue->didFinishLoading(999);
    queue->didFailWithError("refused", 999);
    EXPECT_TRUE(queue->isActuallyLoadingSomethingNowFor(a.get()));

    queue->didFailWithError("refused", *queue->lastLaunched()->conn());
    for (const auto& client : {a, b}) {
        ASSERT_EQ(client->count(), 1u);
        EXPECT_FALSE(client->heard().front().succeeded);
        EXPECT_EQ(client->heard().front().error, "refused");
    }
}

TEST_F(RequestQueueTest, WithdrawingLeavesRequestsOtherClientsStillWant)
{
    auto queue = ManualTransport::make(clock);
    queue->reachable = false;
    submit(*queue, "shared", a, 3);
    submit(*queue, "shared", b, 3);
    submit(*queue, "a only", a, 2);
    submit(*queue, "a too", a, 1);
    submit(*queue, "running", c, 9);
    submit(*queue, "running", a, 9);

    // Withdraws a from this URL alone; b keeps the request alive. The next call removes the last
    // client of its request, and the request goes with it.
    queue->stopLoading("shared", a.get());
    queue->stopLoading("a only", a.get());
    queue->reachable = true;
    queue->pass();
    // The highest priority, 9, goes first, which leaves shared and "a too" pending when a
    // withdraws from everything.
    ASSERT_EQ(queue->launchedURLs(), QStringList{"running"});
    queue->stopLoading(QString(), a.get());   // every pending request of a; not the one in flight
    queue->answer(queue->lastLaunched(), "x");
    queue->pass();
    EXPECT_EQ(a->count(), 1u) << "still told of the request in flight";

    ASSERT_EQ(queue->launchedURLs(), (QStringList{"running", "shared"}));
    const ZBQueueRequestRef shared = queue->lastLaunched();
    ASSERT_EQ(shared->clients().size(), 1u);
    EXPECT_EQ(shared->clients()[0].client, b);
    queue->answer(shared, "x");
    queue->pass();
    EXPECT_EQ(queue->launchedURLs().size(), 2u) << "withdrawn requests are gone";
}

TEST_F(RequestQueueTest, NothingIsLaunchedWithoutAServerOrForAnEmptyURL)
{
    auto queue = ManualTransport::make(clock);
    submit(*queue, "", a, 1);
    // A null string is treated like an empty one: neither submission becomes a launch.
    submit(*queue, QString(), a, 1);
    queue->pass();
    EXPECT_TRUE(queue->launched().empty());

    queue->reachable = false;
    submit(*queue, "q?cmd=ping", a, 1);
    queue->pass();
    queue->pass();
    EXPECT_TRUE(queue->launched().empty());
    EXPECT_FALSE(queue->isActuallyLoadingSomethingNowFor(a.get())) << "pending is not loading";
    // Passes without a server leave the request pending, so it goes out as soon as there is one,
    // without being submitted again.
    queue->reachable = true;
    queue->pass();
    EXPECT_EQ(queue->launchedURLs(), QStringList{"q?cmd=ping"});
}

// A client called back while the queue (or the request) held a lock would deadlock here: it asks
// another thread to use the queue and waits for it. The generous bound only turns such a hang into
// a failure; it measures nothing.
class ReentrantClient : public ZBRequestQueueClient {
public:
    // Not owned, and it must be set before the first reply arrives. The queue holds its clients,
    // so an owning pointer here would keep both alive.
    ZBRequestQueue* queue = nullptr;
    std::atomic<int> finishedCalls{0};

    void requestSucceeded(const ZBQueueRequestRef& request) override { useQueueFromAnotherThread(request); }
    void requestFailed(const ZBQueueRequestRef& request) override { useQueueFromAnotherThread(request); }

private:
    // Makes calls that need the queue's state and the request's, from a second thread, and counts
    // the round when they all return in time. The thread has to be another one: with a recursive
    // lock, the calling thread could get through while still holding it.
    void useQueueFromAnotherThread(const ZBQueueRequestRef& request)
    {
        auto other = std::async(std::launch::async, [this, request] {
            queue->isActuallyLoadingSomethingNowFor(this);
            queue->submitRequest("q?cmd=again", nullptr, 0, false, {}, false);
            queue->stopLoading(QString(), this);
            (void)request->data();
            (void)request->clients();
        });
        if (other.wait_for(std::chrono::seconds(60)) == std::future_status::ready)
            ++finishedCalls;
    }
};

TEST_F(RequestQueueTest, ClientsAreCalledWithNoLockHeld)
{
    // Four may be in flight because each callback submits "q?cmd=again", which is not answered
    // here. With a limit of one it could hold the only place and keep the failing request from
    // being launched.
    auto queue = ManualTransport::make(clock, 4);
    auto client = std::make_shared<ReentrantClient>();
    client->queue = queue.get();
    submit(*queue, "q?cmd=ok", client, 1);
    queue->pass();
    queue->answer(queue->lastLaunched(), "x");
    EXPECT_EQ(client->finishedCalls.load(), 1);

    submit(*queue, "q?cmd=fails", client, 5);
    queue->pass();
    // Looked up by URL, as the last launch may be the request submitted from the callback.
    ASSERT_TRUE(queue->launchedFor("q?cmd=fails"));
    queue->didFailWithError("refused", *queue->launchedFor("q?cmd=fails")->conn());
    EXPECT_EQ(client->finishedCalls.load(), 2);
}

TEST_F(RequestQueueTest, AfterShutdownNothingIsLaunchedOrTold)
{
    auto queue = ManualTransport::make(clock);
    submit(*queue, "q?cmd=first", a, 1);
    queue->pass();
    const ZBQueueRequestRef running = queue->lastLaunched();
    // Stays pending behind the first, so the shut-down meets one request in flight and one
    // waiting. The first is then answered late and its client is not told; the second is not
    // launched.
    submit(*queue, "q?cmd=second", a, 1);
    queue->shutdown();
    queue->answer(running, "x");
    EXPECT_EQ(a->count(), 0u);
    EXPECT_EQ(queue->launched().size(), 1u);
    queue.reset();   // waits for the worker, which has ended already
}

// A launch pass that had decided to launch when the shut-down came ends before the shut-down
// returns: nothing is launched after it.
TEST_F(RequestQueueTest, ShutdownWaitsForALaunchPassUnderWay)
{
    auto queue = ManualTransport::make(clock);
    std::promise<void> entered;
    std::promise<void> release;
    // Shared because the hold is stored in a std::function, which needs a callable that can be
    // copied; a lambda holding a plain std::future cannot be.
    std::shared_future<void> released = release.get_future().share();
    queue->holdNextPass([&entered, released] {
        entered.set_value();
        released.wait();
    });
    // Submitting starts a launch pass on the worker by itself. Waiting for entered makes sure the
    // pass is stopped in the hold, past its decision to go on, before the shut-down begins.
    submit(*queue, "q?cmd=held", a, 1);
    entered.get_future().wait();

    // A value the test cannot reach by launching, so the comparison at the end fails if the other
    // thread did not store its count.
    std::atomic<size_t> launchedWhenShutDown{99};
    // Runs on its own thread because shutdown blocks until the held pass ends, and this thread has
    // to stay free to release it.
    std::thread stopper([&] {
        queue->shutdown();
        launchedWhenShutDown = queue->launched().size();
    });
    // Once the worker takes no more work, the shut-down is known to have begun, and only then is
    // the pass let go. A failed check must not return here: the pass would stay held and the
    // thread unjoined.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !queue->takesWork(); }));
    release.set_value();
    stopper.join();
    EXPECT_EQ(queue->launched().size(), launchedWhenShutDown.load()) << "launched after the shut-down returned";
    queue.reset();
}

} // namespace
