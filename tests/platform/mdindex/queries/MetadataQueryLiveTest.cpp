// Live queries: deltas in order, held updates, stop, the cap and $time.now.

#include "QueryFixture.h"

#include "platform/threads/PerformOnThread.h"
#include "platform/threads/WorkerThread.h"
#include "xelvar/Xelvar.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>

using namespace MDQueriesTest;

namespace {

class MetadataQueryLive : public ::testing::Test {
protected:
    void SetUp() override
    {
        tree.file(u"a.txt"_qs);
        tree.file(u"b.txt"_qs);
        tree.tags(u"a.txt"_qs, {u"red"_qs});
        ASSERT_TRUE(tree.start());
    }

    // A live query of the tagged files that reports every change at once, by a queued call.
    std::unique_ptr<MetadataQuery> live(const QString& text = u"kMDItemXVUserTags == *"_qs, qsizetype maxCount = 0,
                                        Recorder::Batches batches = Recorder::Batches::Heard)
    {
        auto query = MetadataQuery::create(text, {}, &tree.index());
        MetadataQueryBatching batching;
        batching.updateMaxMs = 0;
        batching.updateMaxItems = 1;
        query->setBatchingParameters(batching);
        query->setMaxCount(maxCount);
        recorder = std::make_unique<Recorder>(*query, batches);
        EXPECT_TRUE(query->execute(MetadataQuery::Mode::Asynchronous, MetadataQuery::Updates::Live));
        EXPECT_TRUE(waitFor([&] { return recorder->finished; }));
        return query;
    }

    // Waits for the next update and returns it.
    QString nextUpdate()
    {
        const int before = recorder->updates;
        if (!waitFor([&] { return recorder->updates > before; }))
            return u"no update"_qs;
        return recorder->events.last();
    }

    Tree tree;
    std::unique_ptr<Recorder> recorder;
};

TEST_F(MetadataQueryLive, CreateChangeRenameAndDeleteArriveAsDeltasInOrder)
{
    auto query = live();
    EXPECT_EQ(recorder->events, (QStringList{u"progress +a.txt"_qs, u"finished"_qs}));

    tree.file(u"c.txt"_qs);
    tree.tags(u"c.txt"_qs, {u"blue"_qs});
    tree.changed(u"c.txt"_qs);
    EXPECT_EQ(nextUpdate(), u"update +c.txt"_qs);

    tree.tags(u"c.txt"_qs, {u"blue"_qs, u"green"_qs});
    tree.changed(u"c.txt"_qs);
    EXPECT_EQ(nextUpdate(), u"update ~c.txt"_qs);

    // A file that gains the attribute by a raw write enters too.
    ASSERT_FALSE(Xelvar::setXAttr(QVariant(QStringList{u"x"_qs}), Xelvar::spotlightKey(kMDItemXVUserTags),
                                  tree.path(u"b.txt"_qs)));
    tree.changed(u"b.txt"_qs);
    EXPECT_EQ(nextUpdate(), u"update +b.txt"_qs);

    // A rename is one item leaving and another entering; held together they make one update.
    query->disableUpdates();
    ASSERT_TRUE(QFile::rename(tree.path(u"c.txt"_qs), tree.path(u"d.txt"_qs)));
    tree.removed(u"c.txt"_qs);
    tree.changed(u"d.txt"_qs);
    QCoreApplication::processEvents();
    query->enableUpdates();
    EXPECT_EQ(nextUpdate(), u"update +d.txt -c.txt"_qs);
    EXPECT_EQ(resultNames(*query), u"a.txt b.txt d.txt"_qs);

    // Losing the attribute leaves the results as deleting the file does.
    ASSERT_FALSE(Xelvar::setXAttr(QVariant(), Xelvar::spotlightKey(kMDItemXVUserTags), tree.path(u"b.txt"_qs)));
    tree.changed(u"b.txt"_qs);
    EXPECT_EQ(nextUpdate(), u"update -b.txt"_qs);
    ASSERT_TRUE(QFile::remove(tree.path(u"d.txt"_qs)));
    tree.removed(u"d.txt"_qs);
    EXPECT_EQ(nextUpdate(), u"update -d.txt"_qs);
    EXPECT_EQ(resultNames(*query), u"a.txt"_qs);

    // Changes to files the query does not hold and does not take send nothing.
    tree.file(u"e.txt"_qs);
    tree.changed(u"e.txt"_qs);
    ASSERT_TRUE(drain(tree.index(), *query));
    EXPECT_EQ(recorder->updates, 6) << recorder->events.join(u'|').toStdString();
}

TEST_F(MetadataQueryLive, FirstPassNobodyHearsBatchByBatchStillTellsChangedFromAdded)
{
    // As the master query listens: for the finish and the updates only. Its first pass then has
    // no set of members beside it; the updates must still know what it holds.
    const auto untag = [this](const QString& name) {
        ASSERT_FALSE(Xelvar::setXAttr(QVariant(), Xelvar::spotlightKey(kMDItemXVUserTags), tree.path(name)));
        tree.changed(name);
    };
    tree.file(u"c.txt"_qs);
    tree.tags(u"c.txt"_qs, {u"green"_qs});
    tree.changed(u"c.txt"_qs);
    for (const qsizetype cap : {0, 2}) {
        SCOPED_TRACE(cap);
        auto query = live(u"kMDItemXVUserTags == *"_qs, cap, Recorder::Batches::Unheard);
        EXPECT_EQ(recorder->events, QStringList{u"finished"_qs});
        EXPECT_EQ(recorder->resultsAtFinish, u"a.txt c.txt"_qs);

        // A result changed is a change, not a newcomer beside itself.
        tree.tags(u"a.txt"_qs, {u"red"_qs, u"more"_qs});
        tree.changed(u"a.txt"_qs);
        EXPECT_EQ(nextUpdate(), u"update ~a.txt"_qs);
        EXPECT_EQ(resultNames(*query), u"a.txt c.txt"_qs);

        // Without a cap a leaving result is dropped by membership; with one full, a newcomer
        // waits, and the place freed makes the query run again, keeping what it holds once.
        tree.tags(u"b.txt"_qs, {u"blue"_qs});
        tree.changed(u"b.txt"_qs);
        if (cap == 0) {
            EXPECT_EQ(nextUpdate(), u"update +b.txt"_qs);
        } else {
            ASSERT_TRUE(drain(tree.index(), *query));
            EXPECT_EQ(recorder->updates, 1);
        }
        untag(u"c.txt"_qs);
        EXPECT_EQ(nextUpdate(), cap == 0 ? u"update -c.txt"_qs : u"update +b.txt -c.txt"_qs);
        EXPECT_EQ(resultNames(*query), u"a.txt b.txt"_qs);

        // Put back for the next row.
        query->stop();
        untag(u"b.txt"_qs);
        tree.tags(u"c.txt"_qs, {u"green"_qs});
        tree.changed(u"c.txt"_qs);
    }
}

TEST_F(MetadataQueryLive, UpdatesHeldWhileDisabledArriveOnEnable)
{
    auto query = live();
    query->disableUpdates();
    tree.tags(u"a.txt"_qs, {u"red"_qs, u"new"_qs});
    tree.changed(u"a.txt"_qs);
    tree.tags(u"b.txt"_qs, {u"blue"_qs});
    tree.changed(u"b.txt"_qs);
    ASSERT_TRUE(drain(tree.index(), *query));
    EXPECT_EQ(recorder->updates, 0);
    EXPECT_EQ(resultNames(*query), u"a.txt"_qs);   // the results wait too
    query->enableUpdates();
    EXPECT_EQ(nextUpdate(), u"update +b.txt ~a.txt"_qs);
}

TEST_F(MetadataQueryLive, NoNotificationAfterStopEvenWhenQueued)
{
    auto query = live();
    tree.tags(u"b.txt"_qs, {u"blue"_qs});
    tree.changed(u"b.txt"_qs);   // the change is now queued for the query's thread
    query->stop();
    ASSERT_TRUE(drain(tree.index(), *query));
    EXPECT_EQ(recorder->updates, 0);
    EXPECT_EQ(resultNames(*query), u"a.txt"_qs);
    EXPECT_TRUE(query->isStopped());
}

TEST_F(MetadataQueryLive, StopInsideProgressEndsTheFirstPass)
{
    for (int i = 0; i < 5; ++i)
        tree.file(u"many/f%1.txt"_qs.arg(i));
    tree.index().folderChanged(tree.path(u"many"_qs), true);
    tree.index().flush();
    auto query = MetadataQuery::create(u"kMDItemFSName == \"f*\""_qs, {}, &tree.index());
    MetadataQueryBatching batching;
    batching.firstMaxItems = 2;
    batching.progressMaxItems = 2;
    query->setBatchingParameters(batching);
    Recorder stopped(*query);
    QObject::connect(query.get(), &MetadataQuery::progress, query.get(), [&] { query->stop(); });
    ASSERT_TRUE(query->execute(MetadataQuery::Mode::Asynchronous, MetadataQuery::Updates::Live));
    ASSERT_TRUE(waitFor([&] { return !stopped.events.isEmpty(); }));
    ASSERT_TRUE(drain(tree.index(), *query));
    EXPECT_EQ(stopped.events.size(), 1);
    EXPECT_EQ(query->resultCount(), 2);
}

TEST_F(MetadataQueryLive, CappedQueryFillsFreedPlacesAndIgnoresNewcomersWhileFull)
{
    tree.tags(u"b.txt"_qs, {u"blue"_qs});
    tree.file(u"c.txt"_qs);
    tree.tags(u"c.txt"_qs, {u"green"_qs});
    tree.changed(u"b.txt"_qs);
    tree.changed(u"c.txt"_qs);
    auto query = live(u"kMDItemXVUserTags == *"_qs, 2);
    ASSERT_EQ(query->resultCount(), 2);

    tree.file(u"d.txt"_qs);
    tree.tags(u"d.txt"_qs, {u"new"_qs});
    tree.changed(u"d.txt"_qs);
    ASSERT_TRUE(drain(tree.index(), *query));
    EXPECT_EQ(recorder->updates, 0);

    const MDItemRef leaving = query->resultAtIndex(0);
    ASSERT_TRUE(QFile::remove(leaving->path()));
    tree.removed(leaving->name());
    const QString update = nextUpdate();
    EXPECT_TRUE(update.startsWith(u"update +"_qs)) << update.toStdString();
    EXPECT_TRUE(update.endsWith(u" -"_qs + leaving->name())) << update.toStdString();
    EXPECT_EQ(query->resultCount(), 2);
}

TEST_F(MetadataQueryLive, RunAgainOverTheIndexSeesTagsThatMoved)
{
    // Full at one, so b.txt's new tag is held back, and a.txt leaving makes the query run again
    // over the index, whose tags must be those of now.
    auto query = live(u"kMDItemXVUserTags == \"red\"cd"_qs, 1);
    ASSERT_EQ(resultNames(*query), u"a.txt"_qs);
    tree.tags(u"b.txt"_qs, {u"Red"_qs});
    tree.changed(u"b.txt"_qs);
    ASSERT_TRUE(drain(tree.index(), *query));
    EXPECT_EQ(recorder->updates, 0);

    tree.tags(u"a.txt"_qs, {u"blue"_qs});
    tree.changed(u"a.txt"_qs);
    EXPECT_EQ(nextUpdate(), u"update +b.txt -a.txt"_qs);
    EXPECT_EQ(resultNames(*query), u"b.txt"_qs);
}

TEST_F(MetadataQueryLive, TimeQueriesRunAgainOnTheirClock)
{
    const double fileTime = double(QDateTime::currentSecsSinceEpoch());
    std::atomic<double> now{fileTime};
    auto query = MetadataQuery::create(u"kMDItemContentModificationDate > $time.now(-3600)"_qs, {}, &tree.index());
    query->setClock([&] { return now.load(); });
    query->setTimeRefreshInterval(std::chrono::milliseconds(5));
    MetadataQueryBatching batching;
    batching.updateMaxMs = 0;
    query->setBatchingParameters(batching);
    recorder = std::make_unique<Recorder>(*query);
    ASSERT_TRUE(query->execute(MetadataQuery::Mode::Synchronous, MetadataQuery::Updates::Live));
    EXPECT_EQ(resultNames(*query), u"a.txt b.txt"_qs);
    now = fileTime + 2 * 3600;
    EXPECT_EQ(nextUpdate(), u"update -a.txt -b.txt"_qs);
    EXPECT_EQ(query->resultCount(), 0);
}

} // namespace

namespace {

TEST(MetadataQueryThreads, NotificationsArriveOnTheThreadThatExecuted)
{
    Tree tree;
    tree.file(u"a.txt"_qs);
    ASSERT_TRUE(tree.start());
    WorkerThread worker(u"query test"_qs);
    worker.start();
    std::unique_ptr<MetadataQuery> query;
    std::atomic<QThread*> progressThread{nullptr};
    std::atomic<QThread*> updateThread{nullptr};
    std::atomic<bool> finished{false};
    ASSERT_TRUE(performOnThread(worker, [&] {
        query = MetadataQuery::create(u"kMDItemFSName == \"*.txt\""_qs, {}, &tree.index());
        MetadataQueryBatching batching;
        batching.updateMaxMs = 0;
        query->setBatchingParameters(batching);
        QObject::connect(query.get(), &MetadataQuery::progress, [&] { progressThread = QThread::currentThread(); });
        QObject::connect(query.get(), &MetadataQuery::finished, [&] { finished = true; });
        QObject::connect(query.get(), &MetadataQuery::updated, [&] { updateThread = QThread::currentThread(); });
        query->execute(MetadataQuery::Mode::Asynchronous, MetadataQuery::Updates::Live);
    }, Wait::UntilDone));
    ASSERT_TRUE(waitFor([&] { return finished.load(); }));
    tree.file(u"b.txt"_qs);
    tree.changed(u"b.txt"_qs);
    ASSERT_TRUE(waitFor([&] { return updateThread.load() != nullptr; }));
    EXPECT_EQ(progressThread.load(), worker.thread());
    EXPECT_EQ(updateThread.load(), worker.thread());
    // Executing from a thread other than the query's own is refused.
    auto elsewhere = MetadataQuery::create(u"kMDItemFSName == *"_qs, {}, &tree.index());
    bool started = true;
    performOnThread(worker, [&] { started = elsewhere->execute(MetadataQuery::Mode::Asynchronous, MetadataQuery::Updates::Once); },
                    Wait::UntilDone);
    EXPECT_FALSE(started);
    performOnThread(worker, [&] { query.reset(); }, Wait::UntilDone);
}

} // namespace

// Run again over a stored index: the stored items serve a live query's first pass before the
// reconcile has run, and what changed while the program was away reaches it as an update. A
// query run once answers only from the reconciled index.
TEST(MetadataQueryOverAStore, LiveFirstPassFromTheStoreAndTheReconcileAsAnUpdate)
{
    Tree tree;
    tree.file(u"kept.txt"_qs);
    tree.file(u"gone.txt"_qs);
    ASSERT_TRUE(tree.start());
    tree.reopen();
    ASSERT_TRUE(QFile::remove(tree.path(u"gone.txt"_qs)));
    tree.file(u"new.txt"_qs);
    ASSERT_TRUE(tree.index().load());

    const QString text = u"kMDItemFSName == \"*.txt\""_qs;
    auto live = MetadataQuery::create(text, {}, &tree.index());
    auto once = MetadataQuery::create(text, {}, &tree.index());
    Recorder liveEvents(*live);
    Recorder onceEvents(*once);
    ASSERT_TRUE(live->execute(MetadataQuery::Mode::Asynchronous, MetadataQuery::Updates::Live));
    ASSERT_TRUE(once->execute(MetadataQuery::Mode::Asynchronous, MetadataQuery::Updates::Once));
    ASSERT_TRUE(waitFor([&] { return liveEvents.finished; }));
    EXPECT_EQ(resultNames(*live), u"gone.txt kept.txt"_qs);
    QCoreApplication::processEvents();
    EXPECT_FALSE(onceEvents.finished) << "a query run once answered before the reconcile";

    tree.index().start();
    ASSERT_TRUE(waitFor([&] { return onceEvents.finished && resultNames(*live) == u"kept.txt new.txt"_qs; }))
        << liveEvents.events.join(u'|').toStdString();
    EXPECT_EQ(resultNames(*once), u"kept.txt new.txt"_qs);
}
