// Queries run once: results, batching, scopes, value lists, subsets and texts that do not parse.

#include "QueryFixture.h"

#include "platform/mdindex/queries/MetadataQueryScope.h"
#include "support/TestSupport.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace MDQueriesTest;

namespace {

// These tests run MetadataQuery against a small real file tree that an MDIndex has crawled. A test
// makes a query from text, sets its scope, cap or batching, calls execute() and then reads the
// results. After a synchronous run the results are read at once, while an asynchronous run needs
// the event loop, which waitFor() and drain() turn. Subsets are checked both against names written
// out by hand and against the overlap of two independent queries. Two tests stand outside the
// fixture: one indexes a folder in the home folder, the other works on scope values with no index
// at all.
const MetadataQuery::Mode Sync = MetadataQuery::Mode::Synchronous;
const MetadataQuery::Mode Async = MetadataQuery::Mode::Asynchronous;
const MetadataQuery::Updates Once = MetadataQuery::Updates::Once;

// Each test gets its own tree of 5 files in 3 folders (a, a/deep and b), so a query for every name
// finds 8 items; the root itself is not among them. three.txt and five.md carry no tags, which
// makes them the items a tag query must leave out.
class MetadataQueryOnce : public ::testing::Test {
protected:
    // Files and tags are written before start(), so its first crawl already finds them. A test
    // that adds a file later has to report it with tree.changed(). A failed assertion here makes
    // gtest skip the test body.
    void SetUp() override
    {
        tree.file(u"a/one.txt"_qs);
        tree.file(u"a/two.txt"_qs);
        tree.file(u"a/deep/three.txt"_qs);
        tree.file(u"b/four.txt"_qs);
        tree.file(u"b/five.md"_qs);
        tree.tags(u"a/one.txt"_qs, {u"red"_qs, u"blue"_qs});
        tree.tags(u"a/two.txt"_qs, {u"red"_qs});
        // The capital in Green matters: a later case finds it with "green"c, and the value list
        // test expects the spelling kept.
        tree.tags(u"b/four.txt"_qs, {u"Green"_qs, u"red"_qs});
        ASSERT_TRUE(tree.start());
    }

    // Gives null when the text does not parse. The query works on the fixture's index, so it must
    // not outlive the tree; queries local to a test body are gone before the fixture is destroyed.
    std::unique_ptr<MetadataQuery> make(const QString& text, const QStringList& valueLists = {})
    {
        return MetadataQuery::create(text, valueLists, &tree.index());
    }

    Tree tree;
};

TEST_F(MetadataQueryOnce, SynchronousRunHasEveryResultOnReturnAndSendsNothing)
{
    auto query = make(u"kMDItemFSName == \"*.txt\""_qs);
    ASSERT_TRUE(query);
    // Connected before execute(), so that even a notification sent during the run would be
    // recorded.
    Recorder recorder(*query);
    ASSERT_TRUE(query->execute(Sync, Once));
    EXPECT_TRUE(query->hasFinished());
    EXPECT_EQ(resultNames(*query), u"four.txt one.txt three.txt two.txt"_qs);
    // Lets queued calls run first; without it the empty event list would only show that the event
    // loop had not turned yet.
    ASSERT_TRUE(drain(tree.index(), *query));
    EXPECT_TRUE(recorder.events.isEmpty());

    // Both ways of reading must agree on what row i is: the attribute values come from the same
    // item that resultAtIndex() gives.
    for (qsizetype i = 0; i < query->resultCount(); ++i) {
        const MDItemRef item = query->resultAtIndex(i);
        EXPECT_EQ(query->valueOfAttribute(u"kMDItemPath"_qs, i).toString(), item->path());
        EXPECT_EQ(query->valueOfAttribute(u"kMDItemFSName"_qs, i).toString(), item->name());
    }
    // With 4 results, index 4 is the first one past the end. Out-of-range rows give null or an
    // invalid value, not a failure.
    EXPECT_EQ(query->resultAtIndex(query->resultCount()), nullptr);
    EXPECT_EQ(query->resultAtIndex(-1), nullptr);
    EXPECT_FALSE(query->valueOfAttribute(u"kMDItemPath"_qs, 99).isValid());
    // A query runs once.
    EXPECT_FALSE(query->execute(Sync, Once));
}

TEST_F(MetadataQueryOnce, TextsThatDoNotParseMakeNoQuery)
{
    // Among these are a comparison with no value, a parenthesis left open and an operator with
    // nothing on its left.
    for (const QString& text : {u"kMDItemFSName == "_qs, u"(kMDItemFSName == \"a\""_qs, u"&& x"_qs, u""_qs}) {
        EXPECT_EQ(make(text), nullptr) << text.toStdString();
    }
    auto parent = make(u"kMDItemFSName == *"_qs);
    ASSERT_TRUE(parent);
    // The open quote spoils the subset's text alone; the parent is valid, so the null result comes
    // from the subset's part.
    EXPECT_EQ(MetadataQuery::createSubset(*parent, u"kMDItemFSName == \"a"_qs), nullptr);
    // A subset text that closes the parenthesis around it would otherwise escape the parent's query.
    EXPECT_EQ(MetadataQuery::createSubset(*parent, u"kMDItemFSName == *) || (kMDItemFSName == *"_qs), nullptr);
}

TEST_F(MetadataQueryOnce, AsynchronousRunHandsOutResultsInBatchesThenFinishesOnce)
{
    auto query = make(u"kMDItemFSName == *"_qs);   // 5 files and 3 folders
    MetadataQueryBatching batching;
    // The first batch has its own limit. With 8 items the batches are 2, 3 and 3, so the running
    // counts are 2, 5 and 8.
    batching.firstMaxItems = 2;
    batching.progressMaxItems = 3;
    query->setBatchingParameters(batching);
    Recorder recorder(*query);
    ASSERT_TRUE(query->execute(Async, Once));
    // An asynchronous execute() returns before anything is handed out; both counts stay 0 until
    // the event loop runs.
    EXPECT_EQ(query->resultCount(), 0);
    EXPECT_EQ(query->firstPassCount(), 0);
    ASSERT_TRUE(waitFor([&] { return recorder.finished; }));
    // Waiting on after the finish gives a second "finished" the chance to arrive, which the event
    // count below would show.
    ASSERT_TRUE(drain(tree.index(), *query));
    EXPECT_EQ(recorder.countsAtProgress, (QList<qsizetype>{2, 5, 8}));
    // The whole pass is known from the first batch on, so a reader can size for it at once.
    EXPECT_EQ(recorder.firstPassCountsAtProgress, (QList<qsizetype>{8, 8, 8}));
    EXPECT_EQ(query->firstPassCount(), 8);
    // Three progress events and one finish.
    EXPECT_EQ(recorder.events.size(), 4);
    EXPECT_EQ(recorder.events.last(), u"finished"_qs);
    EXPECT_EQ(query->resultCount(), 8);
}

// A reader that takes each batch from results() hears of it with no list of the batch made; a
// reader of progress that stops the query stops that word too.
TEST_F(MetadataQueryOnce, BatchesAreToldToReadersOfTheResultsAsProgressIs)
{
    // The first round reads every batch to the end; the second stops the query from inside its
    // first progress notification.
    for (const bool stopInProgress : {false, true}) {
        auto query = make(u"kMDItemFSName == *"_qs);   // 5 files and 3 folders
        MetadataQueryBatching batching;
        batching.firstMaxItems = 2;
        batching.progressMaxItems = 3;
        query->setBatchingParameters(batching);
        bool finished = false;
        QList<qsizetype> countsAtBatch;
        // The count is read inside the slot, so it shows that a batch is already part of the
        // results when its word arrives.
        QObject::connect(query.get(), &MetadataQuery::batchHandedOut, query.get(),
                         [&] { countsAtBatch.append(query->resultCount()); });
        QObject::connect(query.get(), &MetadataQuery::finished, query.get(), [&] { finished = true; });
        if (stopInProgress)
            QObject::connect(query.get(), &MetadataQuery::progress, query.get(), [&] { query->stop(); });
        ASSERT_TRUE(query->execute(Async, Once));
        // An empty list here means that progress is sent before batchHandedOut for the same batch,
        // and that the stop takes effect between the two. The drain makes sure that nothing still
        // queued brings a late batch or a finish.
        if (stopInProgress) {
            ASSERT_TRUE(waitFor([&] { return query->isStopped(); }));
            ASSERT_TRUE(drain(tree.index(), *query));
            EXPECT_TRUE(countsAtBatch.isEmpty());
            EXPECT_FALSE(finished);
            continue;
        }
        ASSERT_TRUE(waitFor([&] { return finished; }));
        EXPECT_EQ(countsAtBatch, (QList<qsizetype>{2, 5, 8}));
    }
}

// Items are compared by position, not by sorted names, because the order is the point: the capped
// query must hold the same first two items as the uncapped one.
TEST_F(MetadataQueryOnce, MaxCountTakesTheFirstItemsInTableOrder)
{
    auto all = make(u"kMDItemFSName == \"*.txt\""_qs);
    ASSERT_TRUE(all->execute(Sync, Once));
    auto capped = make(u"kMDItemFSName == \"*.txt\""_qs);
    capped->setMaxCount(2);
    ASSERT_TRUE(capped->execute(Sync, Once));
    ASSERT_EQ(capped->resultCount(), 2);
    EXPECT_EQ(capped->resultAtIndex(0), all->resultAtIndex(0));
    EXPECT_EQ(capped->resultAtIndex(1), all->resultAtIndex(1));
}

TEST_F(MetadataQueryOnce, ValueListsCountEachDistinctValueOnce)
{
    // Value lists are named when the query is made. The text matches whatever has a tag at all, so
    // one.txt, two.txt and four.txt.
    auto query = make(u"kMDItemXVUserTags == *"_qs, {u"kMDItemXVUserTags"_qs, u"kMDItemFSSize"_qs});
    ASSERT_TRUE(query->execute(Sync, Once));
    QStringList counts;
    // A file counts once for each of its tags: one.txt adds to both red and blue, so three files
    // give counts that sum to 5.
    for (const MetadataQueryValueCount& entry : query->valueList(u"kMDItemXVUserTags"_qs))
        counts.append(entry.value.toString() + u'=' + QString::number(entry.count));
    // The sort goes by character code, which puts the capital G before the small letters.
    counts.sort();
    EXPECT_EQ(counts, (QStringList{u"Green=1"_qs, u"blue=1"_qs, u"red=3"_qs}));
    const auto sizes = query->valueList(u"kMDItemFSSize"_qs);
    ASSERT_EQ(sizes.size(), 1);   // every file holds one byte
    EXPECT_EQ(sizes[0].count, 3);
    // The file name was not among the attributes asked for at creation, so it has no list,
    // although the results do have names.
    EXPECT_TRUE(query->valueList(u"kMDItemFSName"_qs).isEmpty());
}

TEST_F(MetadataQueryOnce, ScopesLimitTheResults)
{
    struct Row {
        const char* name;
        QStringList scope;
        QString expected;
    };
    // Lies below an indexed root but is never made, so the scope names a folder the index does not
    // hold.
    const QString missing = tree.path(u"nowhere"_qs);
    // Folder scopes go by whole path components: a/dee is a text prefix of a/deep, yet must not
    // find three.txt. Several folders add up, and a slash at the end changes nothing.
    const std::vector<Row> rows = {
        {"unset", {}, u"four.txt one.txt three.txt two.txt"_qs},
        {"computer", {kMDQueryScopeComputer}, u"four.txt one.txt three.txt two.txt"_qs},
        {"network", {kMDQueryScopeNetwork}, u"four.txt one.txt three.txt two.txt"_qs},
        {"folder and below", {tree.path(u"a"_qs)}, u"one.txt three.txt two.txt"_qs},
        {"trailing slash", {tree.path(u"a/deep/"_qs)}, u"three.txt"_qs},
        {"two folders", {tree.path(u"a/deep"_qs), tree.path(u"b"_qs)}, u"four.txt three.txt"_qs},
        {"sibling prefix is not inside", {tree.path(u"a/dee"_qs)}, QString()},
        {"missing folder", {missing}, QString()},
        {"home: the tree is not in it", {kMDQueryScopeHome}, QString()},
    };
    for (const Row& row : rows) {
        auto query = make(u"kMDItemFSName == \"*.txt\""_qs);
        query->setSearchScope(row.scope);
        ASSERT_TRUE(query->execute(Sync, Once));
        EXPECT_EQ(resultNames(*query), row.expected) << row.name;
    }
}

TEST(MetadataQueryScopes, HomeTokenMeansTheHomeFolder)
{
    const QString inHome = VoskTest::homeFolder() + u"/mdqueries-scope"_qs;
    // The home folder's subfolder is passed as an extra root, so it is indexed beside the
    // temporary root; the tree makes it and removes it again at the end.
    Tree tree({inHome});
    tree.file(u"out.txt"_qs);
    QDir().mkpath(inHome);
    // Written directly because Tree::file() resolves names below the temporary root. Now each root
    // holds one .txt file, and the scope alone decides which is found.
    QFile file(inHome + u"/in.txt"_qs);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    ASSERT_TRUE(tree.start());
    auto query = MetadataQuery::create(u"kMDItemFSName == \"*.txt\""_qs, {}, &tree.index());
    query->setSearchScope({kMDQueryScopeHome});
    ASSERT_TRUE(query->execute(Sync, Once));
    EXPECT_EQ(resultNames(*query), u"in.txt"_qs);
}

TEST(MetadataQueryScopes, IntersectionKeepsTheDeeperOfNestedFolders)
{
    auto scope = [](const QStringList& entries) { return MetadataQueryScope::fromEntries(entries); };
    // The two flags are needed beside the folder list, since an empty list is ambiguous: two
    // unlimited scopes and two that do not meet both give no folders.
    struct Row {
        const char* name;
        MetadataQueryScope a, b;
        QStringList folders;
        bool everything, nothing;
    };
    // /x and /xy share letters but no folder, so they meet in nothing. The folder list comes back
    // without the slash at the end: /x/y/ becomes /x/y. A scope of relative entries alone means
    // nothing, not everything.
    const std::vector<Row> rows = {
        {"everything both", scope({}), scope({kMDQueryScopeComputer}), {}, true, false},
        {"everything and a folder", scope({}), scope({u"/x/y"_qs}), {u"/x/y"_qs}, false, false},
        {"nested", scope({u"/x"_qs}), scope({u"/x/y/"_qs}), {u"/x/y"_qs}, false, false},
        {"nested other way", scope({u"/x/y"_qs}), scope({u"/x"_qs}), {u"/x/y"_qs}, false, false},
        {"apart", scope({u"/x"_qs}), scope({u"/xy"_qs}), {}, false, true},
        {"root and two", scope({u"/"_qs}), scope({u"/x"_qs, u"/z"_qs}), {u"/x"_qs, u"/z"_qs}, false, false},
        {"relative entries only", scope({u"x"_qs}), scope({}), {}, false, true},
    };
    for (const Row& row : rows) {
        const MetadataQueryScope both = row.a.intersected(row.b);
        EXPECT_EQ(both.folders(), row.folders) << row.name;
        EXPECT_EQ(both.isEverything(), row.everything) << row.name;
        EXPECT_EQ(both.isNothing(), row.nothing) << row.name;
    }
    // The folder itself and those below it count as inside; a sibling with the same beginning and
    // the folder above do not.
    EXPECT_TRUE(scope({u"/x"_qs}).containsItemsOf(u"/x"_qs));
    EXPECT_TRUE(scope({u"/x"_qs}).containsItemsOf(u"/x/y"_qs));
    EXPECT_FALSE(scope({u"/x"_qs}).containsItemsOf(u"/xy"_qs));
    EXPECT_FALSE(scope({u"/x"_qs}).containsItemsOf(u"/"_qs));
}

TEST_F(MetadataQueryOnce, SubsetTakesBothQueriesInTheParentScopeWithItsOwnCap)
{
    // Added after the first crawl, so the index must be told. The file fits the subset's text and
    // the parent's scope but not the parent's text, and would show up if the parent's text were
    // dropped.
    tree.file(u"a/red-note.md"_qs);
    tree.tags(u"a/red-note.md"_qs, {u"red"_qs});
    tree.changed(u"a/red-note.md"_qs);

    auto parent = make(u"kMDItemFSName == \"*.txt\""_qs);
    parent->setSearchScope({tree.path(u"a"_qs)});
    // The cap of 1 belongs to the parent's results alone; the subset below must still find two
    // items.
    parent->setMaxCount(1);
    auto subset = MetadataQuery::createSubset(*parent, u"kMDItemXVUserTags == \"red\""_qs);
    ASSERT_TRUE(subset);
    EXPECT_EQ(subset->queryText(), u"kMDItemXVUserTags == \"red\""_qs);

    QStringList order;
    QObject::connect(parent.get(), &MetadataQuery::finished, [&] { order.append(u"parent"_qs); });
    QObject::connect(subset.get(), &MetadataQuery::finished, [&] { order.append(u"subset"_qs); });
    // The subset is started first on purpose: execute() succeeds, but the run is held back until
    // the parent's first pass.
    ASSERT_TRUE(subset->execute(Async, Once));
    ASSERT_TRUE(drain(tree.index(), *subset));
    // Nothing before the parent has run its first pass.
    EXPECT_TRUE(order.isEmpty());
    EXPECT_EQ(subset->resultCount(), 0);

    ASSERT_TRUE(parent->execute(Async, Once));
    ASSERT_TRUE(waitFor([&] { return order.size() == 2; }));
    EXPECT_EQ(order, (QStringList{u"parent"_qs, u"subset"_qs}));
    EXPECT_EQ(parent->resultCount(), 1);
    // Not four.txt (outside the parent's scope), not red-note.md (not the parent's query), and
    // both red texts although the parent holds only one item.
    EXPECT_EQ(resultNames(*subset), u"one.txt two.txt"_qs);

    // Made after the parent has run, so a synchronous run can be read at once. Its scope is the
    // overlap of a and a/deep, which holds just three.txt, and that has no tags.
    auto cappedSubset = MetadataQuery::createSubset(*parent, u"kMDItemXVUserTags == \"red\""_qs);
    cappedSubset->setMaxCount(1);
    cappedSubset->setSearchScope({tree.path(u"a/deep"_qs)});
    ASSERT_TRUE(cappedSubset->execute(Sync, Once));
    EXPECT_EQ(cappedSubset->resultCount(), 0);   // its own scope narrows the parent's
}

TEST_F(MetadataQueryOnce, SubsetOfAStoppedParentStillRuns)
{
    auto parent = make(u"kMDItemFSName == \"*.txt\""_qs);
    parent->setSearchScope({tree.path(u"a"_qs)});
    auto subset = MetadataQuery::createSubset(*parent, u"kMDItemFSName == \"*o*\""_qs);
    Recorder recorder(*subset);
    ASSERT_TRUE(subset->execute(Async, Once));
    // Destroying the parent before it ever ran must release the waiting subset, which would
    // otherwise never finish.
    parent.reset();
    ASSERT_TRUE(waitFor([&] { return recorder.finished; }));
    // Still the parent's query and scope: not four.txt in b.
    EXPECT_EQ(resultNames(*subset), u"one.txt two.txt"_qs);
}

} // namespace

namespace {

// Names of the items both stand-alone queries find: what a subset must hold, found without one.
QString namesFoundByBoth(MetadataQuery& parent, MetadataQuery& own)
{
    // Neither query may have run before, because a second execute() returns false. The checks are
    // EXPECT since gtest's ASSERT macros need a function that returns void.
    EXPECT_TRUE(parent.execute(Sync, Once));
    EXPECT_TRUE(own.execute(Sync, Once));
    std::vector<MDItemRef> both;
    for (const MDItemRef& item : parent.results()) {
        const auto& ownItems = own.results();
        if (std::find(ownItems.begin(), ownItems.end(), item) != ownItems.end())
            both.push_back(item);
    }
    return names(both);
}

} // namespace

TEST_F(MetadataQueryOnce, SubsetHoldsWhatItsOwnQueryAndItsParentsBothFind)
{
    // The parent's texts, everything but five.md; the subset's text, whatever its shape, must
    // hold only inside it, or-terms included.
    const QString parentText = u"kMDItemFSName == \"*.txt\""_qs;
    // In the or-case five.md fits the subset's text but not the parent's, leaving one.txt. The !=
    // case drops one.txt although it also has the tag red: one blue among its tags is enough to
    // exclude it.
    const struct {
        QString own;
        QString expected;
    } cases[] = {
        {u"kMDItemXVUserTags == \"red\""_qs, u"four.txt one.txt two.txt"_qs},
        {u"kMDItemFSName == \"five.md\" || kMDItemXVUserTags == \"blue\""_qs, u"one.txt"_qs},
        {u"(kMDItemXVUserTags == \"green\"c) && (kMDItemFSName == \"f*\")"_qs, u"four.txt"_qs},
        {u"kMDItemXVUserTags == \"red\" && kMDItemXVUserTags != \"blue\""_qs, u"four.txt two.txt"_qs},
        {u"kMDItemFSName == \"t*\""_qs, u"three.txt two.txt"_qs},
        {u"kMDItemFSName == \"*.md\""_qs, u""_qs},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.own.toStdString());
        auto parent = make(parentText);
        auto subset = MetadataQuery::createSubset(*parent, c.own);
        ASSERT_TRUE(subset);
        // The parent is not executed here at all: a synchronous subset run does not wait for it,
        // but uses its query and scope.
        ASSERT_TRUE(subset->execute(Sync, Once));
        EXPECT_EQ(resultNames(*subset), c.expected);
        // Fresh queries with no link between them, so this second check does not depend on how
        // subsets are built and also guards the names written out above.
        auto parentAlone = make(parentText);
        auto ownAlone = make(c.own);
        EXPECT_EQ(resultNames(*subset), namesFoundByBoth(*parentAlone, *ownAlone));
    }

    // A subset of a subset holds only what all three find.
    auto parent = make(parentText);
    auto red = MetadataQuery::createSubset(*parent, u"kMDItemXVUserTags == \"red\""_qs);
    // five.md fits the second or-term but is neither a .txt file nor tagged red. It would slip in
    // if this text were joined to the other two without being grouped.
    auto redO = MetadataQuery::createSubset(*red, u"kMDItemFSName == \"o*\" || kMDItemFSName == \"five.md\""_qs);
    ASSERT_TRUE(redO);
    ASSERT_TRUE(redO->execute(Sync, Once));
    EXPECT_EQ(resultNames(*redO), u"one.txt"_qs);
}
