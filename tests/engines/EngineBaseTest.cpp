#include "documents/DocumentsFixture.h"
#include "support/TestSupport.h"
#include "engines/ZBSearchEngine.h"
#include "engines/ZBSearchEngineCache.h"
#include "platform/threads/StoppableWait.h"
#include "support/SpawnedChild.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>

// The engine base and the engine caches, with an engine whose work is whatever the test gives it.

namespace {

using DocumentsTest::waitFor;

class Recorder : public ZBSearchEngineClient {
public:
    void searchProgress(const ZBSearchEngineRef&) override { ++progress; }
    void searchFinished(const ZBSearchEngineRef&) override { ++finished; }
    std::atomic<int> progress{0};
    std::atomic<int> finished{0};
};

class TestEngine : public ZBSearchEngine {
public:
    static std::shared_ptr<TestEngine> make(int results, bool start = true)
    {
        auto engine = std::make_shared<TestEngine>(results);
        if (start)
            engine->startSearchThread();
        return engine;
    }
    explicit TestEngine(int results) : _results(results) {}
    void start(Placement placement = Placement::OwnWorker) { startSearchThread(placement); }
    void stop() { stopRunning(); }
    std::atomic<int> noClients{0};
    std::atomic<bool> contentsRan{false};
    std::atomic<QThread*> contentsThread{nullptr};
    std::function<void()> onContents;   // set before the start

protected:
    void searchThreadContents() override
    {
        contentsThread = QThread::currentThread();
        if (onContents)
            onContents();
        contentsRan = true;
        if (_results > 0)
            callDelegatesSearchProgress();
    }
    void prepareResults() override { setCurrentResults(ZBDocList(_results)); }
    void dealWithNoClients() override { ++noClients; }

private:
    const int _results;
};

// Runs the main thread's events a little, for callbacks that must not come.
void settle()
{
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

TEST(ZBSearchEngineTest, ClientsHearWhatEarlierClientsWereTold)
{
    auto engine = TestEngine::make(3, false);
    auto first = std::make_shared<Recorder>();
    engine->addClient(first);
    engine->addClient(first);   // once only
    engine->start();
    ASSERT_TRUE(waitFor([&] { return engine->resultCount() == 3 && first->progress.load() == 1; }));
    settle();
    const int firstHeard = first->progress.load();
    EXPECT_EQ(firstHeard, 1);

    auto late = std::make_shared<Recorder>();
    engine->addClient(late);
    ASSERT_TRUE(waitFor([&] { return late->progress.load() == 1 && late->finished.load() == 1; }));
    settle();
    EXPECT_EQ(first->progress.load(), firstHeard) << "others hear nothing when a client joins";

    engine->killQueryWait();
    // The wait is bounded (a tenth of a second): a loaded machine may need longer.
    EXPECT_TRUE(waitFor([&] { return !engine->queryRunning(); }));
    engine->callDelegatesSearchProgress();
    settle();
    EXPECT_EQ(late->progress.load(), 1) << "no callback after the kill";
    engine->removeClient(late.get());
    EXPECT_EQ(engine->noClients.load(), 1);
    EXPECT_TRUE(engine->isValid()) << "killing does not change validity";
}

TEST(ZBSearchEngineTest, ANewClientOfAFinishedEngineWithoutResultsHearsTheFinish)
{
    auto engine = TestEngine::make(0);
    ASSERT_TRUE(waitFor([&] { return engine->contentsRan.load(); }));
    auto client = std::make_shared<Recorder>();
    engine->addClient(client);
    ASSERT_TRUE(waitFor([&] { return client->finished.load() == 1; }));
    settle();
    EXPECT_EQ(client->progress.load(), 0);
    engine->killQueryWait();
}

TEST(ZBSearchEngineTest, ProgressReportsComeAtGrowingIntervals)
{
    double clock = 1000;
    ZBSearchEngine::setClockForTesting([&] { return clock; });
    auto engine = TestEngine::make(1, false);
    auto client = std::make_shared<Recorder>();
    engine->addClient(client);
    engine->startingProgress();
    // Each step is the time after the last report; the report goes out only past the interval.
    const struct {
        double after;
        bool reports;
    } steps[] = {{1.0, false}, {1.01, true}, {2.0, false}, {2.01, true}, {3.01, true}, {4.0, false}};
    int expected = 0;
    for (const auto& step : steps) {
        const double start = clock;
        clock = start + step.after;
        engine->handleProgress();
        if (step.reports)
            ++expected;
        else
            clock = start;   // not reported: the interval still counts from the last report
        ASSERT_TRUE(waitFor([&] { return client->progress.load() == expected; })) << step.after;
    }
    ZBSearchEngine::setClockForTesting({});
}

// An index half asked for by the engine it reports to shares that engine's worker; a folder half
// gets one of its own. A worker serves every run on it until the last has ended.
TEST(ZBSearchEngineTest, ARunSharesItsWorkerOnlyWhenAskedAndKeepsItUntilItEnds)
{
    auto asker = TestEngine::make(0, false);
    std::shared_ptr<TestEngine> sharing;
    std::shared_ptr<TestEngine> own;
    asker->onContents = [&] {
        sharing = TestEngine::make(0, false);
        sharing->start(ZBSearchEngine::Placement::CallersWorker);
        own = TestEngine::make(0);
    };
    asker->start();
    ASSERT_TRUE(waitFor([&] { return asker->contentsRan.load(); }));
    ASSERT_TRUE(waitFor([&] { return sharing->contentsRan.load() && own->contentsRan.load(); }));
    QThread* const askersWorker = asker->contentsThread.load();
    EXPECT_EQ(sharing->contentsThread.load(), askersWorker);
    EXPECT_NE(own->contentsThread.load(), askersWorker);

    asker->killQueryWait();
    ASSERT_TRUE(waitFor([&] { return !asker->queryRunning(); }));
    auto next = TestEngine::make(0);
    ASSERT_TRUE(waitFor([&] { return next->contentsRan.load(); }));
    EXPECT_NE(next->contentsThread.load(), askersWorker) << "a worker a run still holds is lent to no other";
    std::atomic<QThread*> ranOn{nullptr};
    ASSERT_TRUE(sharing->performOnWorker([&] { ranOn = QThread::currentThread(); }));
    ASSERT_TRUE(waitFor([&] { return ranOn.load() != nullptr; }));
    EXPECT_EQ(ranOn.load(), askersWorker);

    for (const auto& engine : {sharing, own, next})
        engine->killQueryWait();
    ASSERT_TRUE(waitFor([&] { return !sharing->queryRunning(); }));
    EXPECT_FALSE(sharing->performOnWorker([] {})) << "nothing runs for a run that has ended";
}

// An engine that stops gives its worker back at once, before it says it is done: a search
// started on seeing that finds the worker free instead of starting another thread.
TEST(ZBSearchEngineTest, StoppingGivesTheWorkerBackAtOnceAndEndsTheRunAfterTheCurrentCall)
{
    auto engine = TestEngine::make(0, false);
    std::atomic<bool> heldBefore{false}, heldAfter{true}, runningAfter{false};
    engine->onContents = [&, raw = engine.get()] {
        heldBefore = ZBSearchEngine::workers().leaseOfCurrentThread() != nullptr;
        raw->stop();
        heldAfter = ZBSearchEngine::workers().leaseOfCurrentThread() != nullptr;
        runningAfter = raw->queryRunning();
    };
    engine->start();
    ASSERT_TRUE(waitFor([&] { return engine->contentsRan.load(); }));
    EXPECT_TRUE(heldBefore.load());
    EXPECT_FALSE(heldAfter.load());
    EXPECT_TRUE(runningAfter.load()) << "the run ends once the current call has returned";
    EXPECT_TRUE(waitFor([&] { return !engine->queryRunning(); }));
}

TEST(ZBSearchEngineTest, WaitingForAWorkerThatNeverStartedReturns)
{
    auto engine = TestEngine::make(0, false);
    engine->killQueryWait();
    EXPECT_FALSE(engine->queryRunning());
}

// A run that waits for later events (a live search between updates) and an idle worker both end
// when the process shuts down, without anything else waking them. Run in a process of its own
// (below): the shut-down is for good.
TEST(ZBSearchEngineChild, DISABLED_TheShutDownEndsALiveRunAndItsWorker)
{
    auto live = TestEngine::make(1);
    auto idle = TestEngine::make(0);
    ASSERT_TRUE(waitFor([&] { return live->contentsRan.load() && idle->contentsRan.load(); }));
    idle->killQueryWait();
    ASSERT_TRUE(waitFor([&] { return !idle->queryRunning() && ZBSearchEngine::workers().idleCount() == 1; }));
    EXPECT_TRUE(live->queryRunning());

    setTerminating();
    EXPECT_TRUE(waitFor([&] { return !live->queryRunning(); })) << "the run went on after the shut-down";
    EXPECT_TRUE(waitFor([] { return ZBSearchEngine::workers().threadCount() == 0; }))
        << "workers went on waiting after the shut-down";
}

TEST(ZBSearchEngineTest, TheShutDownEndsALiveRunAndItsWorker)
{
    expectChildTestPasses(u"ZBSearchEngineChild.DISABLED_TheShutDownEndsALiveRunAndItsWorker"_qs);
}

class CullTest : public testing::Test {
protected:
    double clock = 10000;
    ZBSearchEngineCache cache{{1000, 30, 60.0}, [this] { return clock; }};

    // Adds engines "e0", "e1", ... used one second apart (the first oldest); each finished.
    std::vector<std::shared_ptr<TestEngine>> fill(int count)
    {
        std::vector<std::shared_ptr<TestEngine>> engines;
        for (int i = 0; i < count; ++i) {
            engines.push_back(TestEngine::make(0, false));
            cache.addSearchEngine(engines.back(), QString("e%1").arg(i));
            clock += 1;
        }
        return engines;
    }
};

TEST_F(CullTest, FewEntriesOnlyTheOldestIsExamined)
{
    auto engines = fill(3);
    engines[1]->setValid(false);
    clock += 100;   // every entry is stale
    cache.cull();
    EXPECT_EQ(cache.count(), 2);
    EXPECT_FALSE(cache.searchEngine("e0"));
    EXPECT_TRUE(cache.searchEngine("e1")) << "the cull stops at 3 or fewer";
}

TEST_F(CullTest, RecentValidEnginesStayInvalidOnesGo)
{
    auto engines = fill(5);
    cache.cull();
    EXPECT_EQ(cache.count(), 5);
    engines[4]->setValid(false);
    cache.cull();
    EXPECT_EQ(cache.count(), 4);
    EXPECT_FALSE(cache.searchEngine("e4"));
    EXPECT_TRUE(engines[4]->wasKilled());
}

TEST_F(CullTest, BeyondTheMaximumTheOldestGo)
{
    auto engines = fill(35);
    engines[20]->setValid(false);
    cache.cull();
    EXPECT_EQ(cache.count(), 29);
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE(cache.searchEngine(QString("e%1").arg(i)));
    EXPECT_FALSE(cache.searchEngine("e20"));
    EXPECT_TRUE(cache.searchEngine("e5"));
}

TEST_F(CullTest, AnEngineStillWorkingForClientsIsNeverCulled)
{
    struct Unfinished : TestEngine {
        using TestEngine::TestEngine;
        bool searchFinished() const override { return false; }
    };
    auto working = std::make_shared<Unfinished>(0);
    working->addClient(std::make_shared<Recorder>());
    working->setValid(false);
    cache.addSearchEngine(working, "working");   // the oldest, examined first
    clock += 1;
    auto engines = fill(5);
    clock += 1000;
    cache.cull();
    EXPECT_TRUE(cache.searchEngine("working"));
    EXPECT_FALSE(working->wasKilled());
    EXPECT_EQ(cache.count(), 3) << "the others went until 3 were left";
}

TEST_F(CullTest, HandOutGivesTheValidEngineAndReplacesOthers)
{
    auto client = std::make_shared<Recorder>();
    int made = 0;
    auto make = [&] {
        ++made;
        return TestEngine::make(0, false);
    };
    const ZBSearchEngineRef first = cache.handOut("k", client, make, true);
    EXPECT_EQ(cache.handOut("k", client, make, true), first);
    EXPECT_EQ(made, 1);
    first->refreshSearch();
    const ZBSearchEngineRef second = cache.handOut("k", client, make, true);
    EXPECT_NE(second, first);
    EXPECT_TRUE(first->wasKilled()) << "a replaced engine is stopped";
    second->killQuery();
    EXPECT_NE(cache.handOut("k", client, make, false), second) << "a killed engine is not handed out";
    EXPECT_EQ(made, 3);
}

} // namespace
