#include "EngineTestSupport.h"
#include "documents/DocumentsFixture.h"
#include "search/SearchStateFixture.h"
#include "documents/ZBDocCache.h"
#include "engines/ZBMDSearchEngine.h"
#include "images/ZBPaletteAccumulator.h"
#include "engines/ZBSearchEngineCache.h"
#include "fileurls/zibUtils.h"
#include "support/TestSupport.h"
#include "locations/ZBScopeTokens.h"
#include "platform/mdindex/index/MDIndex.h"
#include "platform/mounts/MountTable.h"
#include "platform/mounts/MountWatcher.h"
#include "search/ZBSearchStateKeys.h"
#include "xelvar/Xelvar.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

// The index half over the shared index of the test home.

namespace {

using namespace DocumentsTest;

using EngineTest::Nobody;

class Finish : public ZBSearchEngineClient {
public:
    void searchFinished(const ZBSearchEngineRef&) override { ++finished; }
    std::atomic<int> finished{0};
};

class MDSearchEngineTest : public SearchStateTest {
protected:
    static void SetUpTestSuite()
    {
        makeImage(homePath("Index/red.jpg"));
        makeImage(homePath("Index/blue.png"));
        makeImage(homePath("Index/Sub/green.png"));
        makeFile(homePath("Index/Sub/notes.txt"), "n");
        makeFile(homePath("Index/Sub/Pack.app/x.txt"), "x");
        QDir().mkpath(homePath("Index/a"));
        QDir().mkpath(homePath("Index/ab"));
        ASSERT_FALSE(Xelvar::setUserTags(QStringList{"Indexed"}, homePath("Index/red.jpg")).has_value());
        ASSERT_FALSE(Xelvar::setUserTags(QStringList{"Indexed"}, homePath("Index/Sub/green.png")).has_value());
        ASSERT_TRUE(startDocuments());
        for (const char* tagged : {"Index/red.jpg", "Index/Sub/green.png"}) {
            ASSERT_TRUE(waitFor([&] {
                const MDItemRef item = MDIndex::shared().indexedItemForPath(homePath(tagged));
                return item && item->valueForAttribute("kMDItemXVUserTags").isValid();
            }));
        }
        ASSERT_TRUE(waitUntilIndexed(homePath("Index/Sub/notes.txt")));
    }

    static QStringList names(const ZBSearchEngineRef& engine)
    {
        QStringList names;
        for (const ZBDocRef& doc : engine->currentResults())
            names.append(doc->filePath().mid(homePath("Index/").size()));
        names.sort();
        return names;
    }
};

TEST_F(MDSearchEngineTest, ScopesAreReduced)
{
    const struct {
        QStringList scope;
        QStringList reduced;
    } cases[] = {
        {{ZBQueryScopeEverywhere}, {kMDQueryScopeComputer}},
        {{kMDQueryScopeHome, homePath("Index")}, {kMDQueryScopeHome, homePath("Index")}},
        {{homePath("Index"), homePath("Index/Sub")}, {homePath("Index")}},
        {{homePath("Index/a"), homePath("Index/ab")}, {homePath("Index/a"), homePath("Index/ab")}},
        {{homePath("Index/red.jpg"), homePath("Index/Sub")}, {homePath("Index"), homePath("Index/Sub")}},
        {{homePath("Index/missing"), homePath("Index/Sub")}, {homePath("Index/Sub")}},
        {{homePath("Index/missing")}, {}},
        {{homePath("Index/Sub/Pack.app")}, {}},                 // a package's sub-folders: none
        // Entries are compared as given: "~/..." holds nothing spelt out in full.
        {{"~/Index/Sub", homePath("Index/Sub/Pack.app")}, {homePath("Index/Sub"), homePath("Index/Sub/Pack.app")}},
        {{"/", homePath("Index/Sub")}, {"/"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ZBMDSearchEngine::reduceScope(c.scope), c.reduced) << c.scope.join(" ").toStdString();
}

TEST_F(MDSearchEngineTest, TheRootDoesNotHoldOtherVolumes)
{
    QTemporaryDir dir;
    QDir().mkpath(homePath("Index/remote"));
    const QByteArray mounts = "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
                              "33 22 0:42 / " + QFile::encodeName(homePath("Index/remote")) + " rw - nfs4 server:/r rw\n";
    QFile file(dir.path() + "/mountinfo");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(mounts);
    file.close();
    MountTable::setMountInfoPathForTesting(dir.path() + "/mountinfo");
    MountWatcher::notifyObservers();
    EXPECT_EQ(ZBMDSearchEngine::reduceScope({"/", homePath("Index/remote")}), (QStringList{"/", homePath("Index/remote")}));
    MountTable::setMountInfoPathForTesting(QString());
    MountWatcher::notifyObservers();
}

TEST_F(MDSearchEngineTest, OneQueryPerTextAndScope)
{
    const QString in = "con=" + homePath("Index") + "&";
    const ZBSearchStateRef tagged = ZBSearchState::searchStateWithURLQuery(in + "wt=indexed&");
    auto client = std::make_shared<Finish>();
    const ZBSearchEngineRef engine = ZBMDSearchEngine::doSearch(tagged, client);
    ASSERT_TRUE(engine);
    ASSERT_TRUE(waitFor([&] { return client->finished.load() == 1; }));
    EXPECT_TRUE(engine->searchFinished());
    EXPECT_EQ(names(engine), (QStringList{"Sub/green.png", "red.jpg"}));
    // The finish reaches the client before the worker has left its loop.
    EXPECT_TRUE(waitFor([&] { return !engine->queryRunning(); })) << "a finished query ends its worker";

    // Client metadata and in-memory filters are not the index's concern: the same engine.
    const ZBSearchStateRef withMeta = tagged->searchStateWithNewMetaData(QString("x"), "m_client")
                                          ->searchStateWithSizeAndShapeFilters({"a1t2"});
    auto late = std::make_shared<Finish>();
    EXPECT_EQ(ZBMDSearchEngine::doSearch(withMeta, late), engine);
    EXPECT_TRUE(waitFor([&] { return late->finished.load() == 1; })) << "a late client hears the finish";

    const ZBSearchStateRef deeper = ZBSearchState::searchStateWithURLQuery("con=" + homePath("Index/Sub") + "&wt=indexed&");
    const ZBSearchEngineRef other = ZBMDSearchEngine::doSearch(deeper, std::make_shared<Nobody>());
    EXPECT_NE(other, engine);
    ASSERT_TRUE(waitFor([&] { return other->searchFinished(); }));
    EXPECT_EQ(names(other), QStringList{"Sub/green.png"});
}

// A client told of the finish that refreshes the search and asks again, from inside the report,
// gets a new engine that runs the query again and finishes once; the old one says nothing more.
TEST_F(MDSearchEngineTest, ASearchAskedAgainFromItsFinishRunsAgainAndFinishesOnce)
{
    const ZBSearchStateRef tagged = ZBSearchState::searchStateWithURLQuery("con=" + homePath("Index") + "&wt=indexed&");
    auto first = std::make_shared<EngineTest::FinishCounter>();
    auto second = std::make_shared<EngineTest::FinishCounter>();
    ZBSearchEngineRef again;
    first->onFirstFinish = [&](const ZBSearchEngineRef& done) {
        done->refreshSearch();
        again = ZBMDSearchEngine::doSearch(tagged, second);
    };
    const ZBSearchEngineRef engine = ZBMDSearchEngine::doSearch(tagged, first);
    ASSERT_TRUE(engine);
    ASSERT_TRUE(waitFor([&] { return second->finished.load() >= 1; }));
    ASSERT_TRUE(again);
    EXPECT_NE(again, engine);
    for (const ZBSearchEngineRef& e : {engine, again}) {
        EXPECT_TRUE(e->searchFinished());
        EXPECT_EQ(names(e), (QStringList{"Sub/green.png", "red.jpg"}));
        EXPECT_TRUE(waitFor([&] { return !e->queryRunning(); })) << "the worker is given back";
    }
    auto late = std::make_shared<EngineTest::FinishCounter>();
    EXPECT_EQ(ZBMDSearchEngine::doSearch(tagged, late), again);
    EXPECT_TRUE(waitFor([&] { return late->finished.load() == 1; }));
    EXPECT_EQ(first->finished.load(), 1);
    EXPECT_EQ(second->finished.load(), 1);
    again->refreshSearch();
}

TEST_F(MDSearchEngineTest, NoQueryTextNoEngine)
{
    EXPECT_FALSE(ZBMDSearchEngine::doSearch(ZBSearchState::blankSearchState(), std::make_shared<Nobody>()));
    QStringList scope;
    EXPECT_TRUE(ZBMDSearchEngine::queryKey(*ZBSearchState::blankSearchState(), &scope).isNull());
}

TEST_F(MDSearchEngineTest, AQueryTheIndexCannotParseFinishesEmptyAndFailed)
{
    const ZBSearchStateRef broken = ZBSearchState::blankSearchState()->searchStateWithNewSearchString(
        "mdq:kMDItemFSName == (", false, false, true);
    auto client = std::make_shared<Finish>();
    const ZBSearchEngineRef engine = ZBMDSearchEngine::doSearch(broken, client);
    ASSERT_TRUE(engine);
    ASSERT_TRUE(waitFor([&] { return client->finished.load() == 1; }));
    EXPECT_EQ(engine->resultCount(), 0);
    EXPECT_TRUE(engine->hasFailed());
    EXPECT_EQ(ZBMDSearchEngine::doSearch(broken, client), engine) << "asked again, the failed engine answers";
}

// While more than 501 documents of a pass lack a palette or a pixel size, the pass starts over
// once, prefetching: the documents then take the palettes and sizes the index holds. The query
// that found them carries those already, so no second query runs, and the results are those a
// search without prefetching finds.
TEST_F(MDSearchEngineTest, ManyDocumentsWithoutFactsRestartTheQueryWithPrefetching)
{
    // Documents live as long as the process: a repeated run needs files no query has offered
    // facts to yet.
    const QString prefetch = freshHomeFolder("Prefetch");
    const QString image = prefetch + "/B/painted.png";
    makeImage(image);
    ASSERT_FALSE(Xelvar::setString("xs.60." + ZBPaletteAccumulator::timeVersionStampString(image), "kNembicPalette", image)
                     .has_value());
    for (int i = 0; i < 501; ++i) {
        makeFile(prefetch + QString("/A/n%1.txt").arg(i), "n");
        makeFile(prefetch + QString("/B/n%1.txt").arg(i), "n");
    }
    // The crawl takes a folder's files in no particular order, so every one is waited for.
    const auto allIndexed = [&] {
        for (int i = 0; i < 501; ++i) {
            for (const char* folder : {"/A/n%1.txt", "/B/n%1.txt"}) {
                if (!MDIndex::shared().indexedItemForPath(prefetch + QString(folder).arg(i)))
                    return false;
            }
        }
        return true;
    };
    ASSERT_TRUE(waitFor([&] {
        const MDItemRef item = MDIndex::shared().indexedItemForPath(image);
        return item && item->valueForAttribute("kNembicPalette").isValid() && allIndexed();
    }, std::chrono::seconds(60)));
    // Lookups find an item as soon as the index has it, queries once its batch is published.
    MDIndex::shared().flush();
    // The second search of B finds every document already offered its facts by the first's
    // prefetching query: it has nothing to gain from starting again.
    const struct {
        const char* folder;
        qsizetype results;
        bool restarted;
    } cases[] = {{"/A", 501, false}, {"/B", 502, true}, {"/B", 502, false}};
    std::vector<std::vector<ZBDoc*>> found;
    for (const auto& c : cases) {
        const ZBSearchStateRef all = ZBSearchState::searchStateWithURLQuery(
            "con=" + prefetch + c.folder + "&search=" + QUrl::toPercentEncoding("mdq:kMDItemFSName == *") + "&");
        auto client = std::make_shared<Finish>();
        const ZBSearchEngineRef engine = ZBMDSearchEngine::doSearch(all, client);
        ASSERT_TRUE(engine);
        ASSERT_TRUE(waitFor([&] { return client->finished.load() == 1; }, std::chrono::seconds(60))) << c.folder;
        EXPECT_EQ(engine->resultCount(), c.results) << c.folder;
        EXPECT_EQ(std::static_pointer_cast<ZBMDSearchEngine>(engine)->usingPrefetch(), c.restarted) << c.folder;
        EXPECT_EQ(std::static_pointer_cast<ZBMDSearchEngine>(engine)->queriesMade(), 1) << c.folder;
        found.emplace_back();
        for (const ZBDocRef& doc : engine->currentResults())
            found.back().push_back(doc.get());
        std::sort(found.back().begin(), found.back().end());
        engine->refreshSearch();
    }
    EXPECT_EQ(found[1], found[2]) << "the same documents with prefetching and without";
    const ZBDocRef painted = ZBDocCache::docAtPath(image);
    ASSERT_TRUE(painted && painted->paletteIfCached());
    EXPECT_EQ(painted->paletteIfCached()->rawColors()[0], 60) << "taken from the query's values";
    EXPECT_EQ(painted->imageSizeIfCached(), QSizeF(8, 6)) << "taken from the query's values";
}

// Documents in the photo library are left out of the results, whichever batch of the query's first
// pass holds them: the first batch holds 1,000 items, so with 1,100 of the 1,500 found in the
// library, both batches hold some of them, whatever order the index keeps.
TEST_F(MDSearchEngineTest, ThePhotoLibraryIsLeftOutOfEveryBatch)
{
    const QString library = QDir::cleanPath(zibUtils::iPhotoLibraryPath());
    QStringList outside, inLibrary;
    for (int i = 0; i < 1100; ++i) {
        if (i < 400) {
            outside.append(homePath(QString("Shelf/shelved%1.txt").arg(i)));
            makeFile(outside.last(), "n");
        }
        inLibrary.append(library + QString(i % 2 ? "/Originals/shelved%1.txt" : "/Modified/shelved%1.txt").arg(i));
        makeFile(inLibrary.last(), "l");
    }
    ASSERT_TRUE(waitFor([&] {
        for (const QString& path : outside + inLibrary) {
            if (!MDIndex::shared().indexedItemForPath(path))
                return false;
        }
        return true;
    }, std::chrono::seconds(60)));
    MDIndex::shared().flush();
    const ZBSearchStateRef shelved = ZBSearchState::searchStateWithURLQuery(
        "con=" + VoskTest::homeFolder() + "&search=" + QUrl::toPercentEncoding("mdq:kMDItemFSName == \"shelved*\"") + "&");
    auto client = std::make_shared<Finish>();
    const ZBSearchEngineRef engine = ZBMDSearchEngine::doSearch(shelved, client);
    ASSERT_TRUE(engine);
    ASSERT_TRUE(waitFor([&] { return client->finished.load() == 1; }, std::chrono::seconds(60)));
    qsizetype fromLibrary = 0;
    QStringList found;
    for (const ZBDocRef& doc : engine->currentResults()) {
        if (inLibrary.contains(doc->filePath()))
            ++fromLibrary;
        else
            found.append(doc->filePath());
    }
    EXPECT_EQ(fromLibrary, 0);
    found.sort();
    outside.sort();
    EXPECT_EQ(found, outside);
    engine->refreshSearch();
}

class Heard : public ZBSearchEngineClient {
public:
    void searchProgress(const ZBSearchEngineRef& engine) override { counts.append(engine->resultCount()); }
    void searchFinished(const ZBSearchEngineRef&) override { ++finished; }
    QList<qsizetype> counts;   // main thread only
    std::atomic<int> finished{0};
};

// The query finds its first pass whole and hands it out in batches (the first of 1000): a client
// told of each would order the same results twice. It hears of the pass once, when all is published.
TEST_F(MDSearchEngineTest, AClientHearsOfAFirstPassOnceItsBatchesArePublished)
{
    for (int i = 0; i < 1001; ++i)
        makeFile(homePath(QString("Batches/n%1.txt").arg(i)), "n");
    ASSERT_TRUE(waitFor([&] {
        for (int i = 0; i < 1001; ++i) {
            if (!MDIndex::shared().indexedItemForPath(homePath(QString("Batches/n%1.txt").arg(i))))
                return false;
        }
        return true;
    }, std::chrono::seconds(60)));
    MDIndex::shared().flush();
    // A clock that stands still: no report comes from the growing intervals of a long pass.
    ZBSearchEngine::setClockForTesting([] { return 1000.0; });
    const ZBSearchStateRef all = ZBSearchState::searchStateWithURLQuery(
        "con=" + homePath("Batches") + "&search=" + QUrl::toPercentEncoding("mdq:kMDItemFSName == *") + "&");
    auto client = std::make_shared<Heard>();
    const ZBSearchEngineRef engine = ZBMDSearchEngine::doSearch(all, client);
    ASSERT_TRUE(engine);
    ASSERT_TRUE(waitFor([&] { return client->finished.load() == 1; }, std::chrono::seconds(60)));
    ZBSearchEngine::setClockForTesting({});
    EXPECT_EQ(client->counts, QList<qsizetype>{1001});
    engine->refreshSearch();
}

} // namespace
