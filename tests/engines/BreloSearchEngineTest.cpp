#include "EngineTestSupport.h"
#include "search/SearchStateFixture.h"
#include "documents/ZBDocCache.h"
#include "engines/ZBFileSearchEngine.h"
#include "engines/ZBMDSearchEngine.h"
#include "fileurls/zibUtils.h"
#include "images/PaletteMatchScore.h"
#include "images/ZBDocPalette.h"
#include "xelvar/Xelvar.h"

#include <QDir>

#include <gtest/gtest.h>

// The per-request engine over the shared index of the test home: its halves, its finish in the
// cases where nothing or something broken is asked, and its orderings.

namespace {

using namespace DocumentsTest;
using namespace EngineTest;

class BreloSearchEngineTest : public SearchStateTest {
protected:
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(startDocuments());
        // Written once per process: files written again by a repeated run reach the index, and
        // through it the tag cache, some time after they are written, dropping the cached tags the
        // ordering reads while the next searches already run.
        static bool written = false;
        if (!written) {
            makeImage(homePath("Brelo/one.png"));
            makeImage(homePath("Brelo/three.png"));
            makeImage(homePath("Brelo/two.png"));
            makeFile(homePath("Brelo/words.txt"), "a zebra crossing");
            ASSERT_FALSE(Xelvar::setUserTags(QStringList{"x"}, homePath("Brelo/one.png")).has_value());
            ASSERT_FALSE(Xelvar::setUserTags(QStringList{"x", "y", "z"}, homePath("Brelo/three.png")).has_value());
            ASSERT_FALSE(Xelvar::setUserTags(QStringList{"x", "y"}, homePath("Brelo/two.png")).has_value());
            written = true;
        }
        ASSERT_TRUE(waitUntilIndexed(homePath("Brelo/words.txt")));
        for (const auto& [name, count] : {std::pair{"one.png", 1}, {"three.png", 3}, {"two.png", 2}})
            ASSERT_TRUE(waitUntilUserTagsCached(homePath(QString("Brelo/") + name), count)) << name;
    }
};

TEST_F(BreloSearchEngineTest, TwoClientTypesShareTheIndexHalf)
{
    const QString url = "con=" + folderArg("Brelo") + "&wt=x&";
    const auto browser = finishedSearch(url, kVoskClient);
    const auto web = finishedSearch(url, kWebClient);
    ASSERT_TRUE(browser && web);
    EXPECT_NE(browser, web);
    EXPECT_TRUE(browser->mdQueryEngine());
    EXPECT_EQ(browser->mdQueryEngine(), web->mdQueryEngine());
    EXPECT_FALSE(browser->fileSearchEngine()) << "a search is not a listing";
    // More tags first.
    EXPECT_EQ(names(browser->currentResults()), (QStringList{"three.png", "two.png", "one.png"}));
    EXPECT_FALSE(browser->getMessagesSince(-1e12).isEmpty());
}

TEST_F(BreloSearchEngineTest, AListingWithTextKeepsTheIndexHalfsAnswer)
{
    // Only the index can find text inside a file; the shallow listing of the folder must not
    // replace that answer, whichever half reports last.
    const auto engine = finishedSearch("con=" + folderArg("Brelo") + "&fi=1&search=zebra&c=1&");
    ASSERT_TRUE(engine);
    EXPECT_TRUE(engine->mdQueryEngine());
    EXPECT_TRUE(engine->fileSearchEngine());
    EXPECT_EQ(names(engine->currentResults()), QStringList{"words.txt"});
}

TEST_F(BreloSearchEngineTest, AListingIsServedByTheFolderHalf)
{
    const auto engine = finishedSearch("con=" + folderArg("Brelo") + "&fi=1&");
    ASSERT_TRUE(engine);
    EXPECT_FALSE(engine->mdQueryEngine());
    QStringList found = names(engine->currentResults());
    found.sort();
    EXPECT_EQ(found, (QStringList{"one.png", "three.png", "two.png", "words.txt"}));
    EXPECT_TRUE(engine->resultsAreFinderListing());
}

TEST_F(BreloSearchEngineTest, AFolderHalfEndsWithTheLastEngineItReportsTo)
{
    // A folder of its own, in each run: no engine of another test, or of the run before, reports
    // to its half.
    const QString folder = freshHomeFolder("Halves");
    makeImage(folder + "/a.png");
    const QString url = "con=" + QString::fromUtf8(QUrl::toPercentEncoding(folder, "/")) + "&fi=1&";
    const auto browser = finishedSearch(url, kVoskClient);
    const auto web = finishedSearch(url, kWebClient);
    ASSERT_TRUE(browser && web);
    const ZBSearchEngineRef half = browser->fileSearchEngine();
    ASSERT_TRUE(half);
    ASSERT_EQ(web->fileSearchEngine(), half) << "both client types share the folder half";

    browser->killQuery();
    EXPECT_FALSE(half->wasKilled()) << "the web engine still reads it";
    EXPECT_TRUE(half->searchFinished());
    EXPECT_EQ(ZBFileSearchEngine::searchEngineForSearchState(*web->searchStateWithNoMeta()), half);

    web->killQuery();
    EXPECT_TRUE(half->wasKilled());
    EXPECT_TRUE(waitFor([&] { return !half->queryRunning(); })) << "its worker is given back";
    EXPECT_FALSE(ZBFileSearchEngine::searchEngineForSearchState(*web->searchStateWithNoMeta()));

    // The state asked for again lists the folder again.
    const auto again = finishedSearch(url, kVoskClient);
    ASSERT_TRUE(again);
    EXPECT_NE(again->fileSearchEngine(), half);
    EXPECT_EQ(names(again->currentResults()), QStringList{"a.png"});
}

// A search the index cannot run is done with its reason, told once, and asked again (as a client
// polls) is the same engine rather than a new one running the failing query again; a refresh
// tries once more.
TEST_F(BreloSearchEngineTest, ASearchThatCannotRunIsDoneOnceWithItsReason)
{
    const struct {
        const char* name;
        QString text;
    } cases[] = {
        {"unparsable", QStringLiteral("mdq:kMDItemFSName == (")},
        {"longer than the index compiles", "mdq:kMDItemFSName == \"" + QString(70 * 1024, u'x') + "\""},
    };
    for (const auto& c : cases) {
        const QString url = "search=" + QUrl::toPercentEncoding(c.text) + "&";
        const auto broken = finishedSearch(url);
        ASSERT_TRUE(broken) << c.name << ": never done";
        EXPECT_EQ(broken->resultCount(), 0) << c.name;
        EXPECT_TRUE(broken->hasFailed()) << c.name;
        EXPECT_FALSE(broken->failure().isEmpty()) << c.name;
        for (int poll = 0; poll < 3; ++poll)
            EXPECT_EQ(finishedSearch(url), broken) << c.name << ": asked again, poll " << poll;
        int told = 0;
        for (const ZBEngineMessage& message : broken->getMessagesSince(-1e12))
            told += message.key == "searchFailed";
        EXPECT_EQ(told, 1) << c.name << ": the change log says why, once";

        broken->refreshSearch();
        const auto again = finishedSearch(url);
        ASSERT_TRUE(again) << c.name;
        EXPECT_NE(again, broken) << c.name << ": a refresh runs it again";
        EXPECT_TRUE(again->hasFailed()) << c.name;
    }
}

TEST_F(BreloSearchEngineTest, SearchesWithNothingToAskStillFinish)
{
    const auto blank = finishedSearch("");
    ASSERT_TRUE(blank);
    EXPECT_TRUE(blank->isHomeSearchState());
}

// A window that refreshes on seeing a search finish asks for it again from inside the report: the
// refreshed search runs on its own and is done once, and the old one says nothing more. A typed
// query with nothing in it, in a folder whose system files are searched too, leaves no index
// query, and a search is no folder listing: that engine asks neither half and is done at once.
TEST_F(BreloSearchEngineTest, ASearchAskedAgainFromItsFinishIsDoneOnceWithOrWithoutHalves)
{
    const struct {
        const char* name;
        QString url;
        bool halves;
        QStringList names;
    } cases[] = {
        {"no half", "con=" + folderArg("Library") + "&search=" + QUrl::toPercentEncoding("mdq:") + "&", false, {}},
        {"index half", "con=" + folderArg("Brelo") + "&wt=y&", true, {"three.png", "two.png"}},
    };
    for (const auto& c : cases) {
        auto first = std::make_shared<FinishCounter>();
        auto second = std::make_shared<FinishCounter>();
        std::shared_ptr<ZBBreloSearchEngine> again;
        first->onFirstFinish = [&](const ZBSearchEngineRef& done) {
            done->refreshSearch();
            again = std::static_pointer_cast<ZBBreloSearchEngine>(ZBBreloSearchEngine::doSearch(state(c.url), second, kVoskClient));
        };
        const auto engine = std::static_pointer_cast<ZBBreloSearchEngine>(ZBBreloSearchEngine::doSearch(state(c.url), first, kVoskClient));
        ASSERT_TRUE(engine) << c.name;
        ASSERT_TRUE(waitFor([&] { return second->finished.load() >= 1; }, std::chrono::seconds(60))) << c.name;
        ASSERT_TRUE(again) << c.name;
        EXPECT_NE(again, engine) << c.name << ": the refresh made a new engine";
        for (const auto& e : {engine, again}) {
            EXPECT_TRUE(e->searchFinished()) << c.name;
            EXPECT_FALSE(e->hasFailed()) << c.name;
            EXPECT_EQ(names(e->currentResults()), c.names) << c.name;
            EXPECT_EQ(bool(e->mdQueryEngine()), c.halves) << c.name;
            EXPECT_TRUE(waitFor([&] { return !e->queryRunning(); })) << c.name << ": the worker is given back";
            // Lists a window asked for before the finish said "not done": each is told to ask again.
            QStringList logged;
            for (const ZBEngineMessage& message : e->getMessagesSince(-1e12)) {
                if (message.key == "notification")
                    logged.append(message.value);
            }
            for (const char* list : {"ZBNotificationNumberOfItemsToDisplayInFoldersDidChange", "ZBNotificationFileTypesChanged",
                                     "ZBNotificationPaletteChanged", "ZBNotificationSizeChanged",
                                     "ZBNotificationRatingChanged", "ZBNotificationTagsChanged",
                                     "ZBNotificationResultsChanged"})
                EXPECT_TRUE(logged.contains(list)) << c.name << ": " << list;
        }
        // A late client hears the finish too; the callbacks come in order, so by then a second
        // finish to the first two would have come.
        auto late = std::make_shared<FinishCounter>();
        EXPECT_EQ(ZBBreloSearchEngine::doSearch(state(c.url), late, kVoskClient), again) << c.name;
        EXPECT_TRUE(waitFor([&] { return late->finished.load() == 1; })) << c.name;
        EXPECT_EQ(first->finished.load(), 1) << c.name;
        EXPECT_EQ(second->finished.load(), 1) << c.name;
        again->refreshSearch();
    }
}

TEST_F(BreloSearchEngineTest, RefreshMakesANewEngineWithNewHalves)
{
    const QString url = "con=" + folderArg("Brelo") + "&wt=y&";
    const auto first = finishedSearch(url);
    ASSERT_TRUE(first);
    const ZBSearchEngineRef half = first->mdQueryEngine();
    first->refreshSearch();
    EXPECT_FALSE(first->isValid());
    EXPECT_FALSE(half->isValid());
    const auto second = finishedSearch(url);
    ASSERT_TRUE(second);
    EXPECT_NE(second, first);
    EXPECT_NE(second->mdQueryEngine(), half);
    EXPECT_EQ(names(second->currentResults()), (QStringList{"three.png", "two.png"}));
}

TEST_F(BreloSearchEngineTest, SimilarColoursKeepTheBestMatches)
{
    // 300 documents: `best` of them share the reference palette, the rest match it less well.
    QDir().mkpath(homePath("Palettes"));
    const QString reference = "xs.5.6.7.t0b";
    auto run = [&](int best) {
        ZBDocList docs;
        for (int i = 0; i < 300; ++i) {
            const QString path = homePath(QString("Palettes/p%1").arg(i));
            makeFile(path, "p");
            const ZBDocRef doc = ZBDocCache::docAtPath(path);
            if (!doc)
                return qsizetype(-1);
            const QString text = i < best ? reference : QString("xs.5.%1.t0b").arg(10 + i % 60);
            doc->setPalette(std::make_shared<const ZBDocPalette>(*ZBDocPalette::initWithString(text)));
            docs.append(doc);
        }
        ZBBreloSearchEngine engine(state("clr=" + reference + "&"), kVoskClient);
        const ZBDocList kept = engine.filterAndSortByPalette(docs);
        for (int i = 0; i < std::min(best, int(kept.size())); ++i)
            EXPECT_EQ(kept[i], docs[i]) << "the best come first, in the order they came";
        return kept.size();
    };
    EXPECT_EQ(run(5), 200);
    EXPECT_EQ(run(250), 250);
}

// The engine's likeness order against the plain one: every result with a palette scored, sorted best
// first with equal scores in the results' order; results without a palette left out.
TEST_F(BreloSearchEngineTest, SimilarColoursInThePlainOrderOfTheirScores)
{
    QDir().mkpath(homePath("Likeness"));
    // Ties among the candidates (the same palette twice, and palettes that score alike), and
    // results with no palette at all between them.
    const QStringList palettes{"xs.5.6.7.t0b", "", "xs.6.5.t0b", "xs.5.6.7.t0b", "xs.60.t0b", "",
                               "xs.7.6.5.t0b", "xs.14.t0b", "xs.5.t0b", "xs.6.5.t0b", "xs.t0b", "xs.13.22.5.t0b"};
    ZBDocList docs;
    for (int i = 0; i < palettes.size(); ++i) {
        const QString path = homePath(QString("Likeness/l%1").arg(i));
        makeFile(path, "l");
        const ZBDocRef doc = ZBDocCache::docAtPath(path);
        ASSERT_TRUE(doc) << path.toStdString();
        if (!palettes[i].isEmpty())
            doc->setPalette(std::make_shared<const ZBDocPalette>(*ZBDocPalette::initWithString(palettes[i])));
        docs.append(doc);
    }
    for (const char* search : {"xs.5.6.7.t0b", "xs.6.t0b", "xs.13.t0b", "xs.22.5.60.7.t0b"}) {
        ZBDocList expected;
        std::vector<std::pair<float, int>> scored;
        const auto target = ZBDocPalette::initWithString(search);
        for (int i = 0; i < palettes.size(); ++i) {
            if (!palettes[i].isEmpty())
                scored.emplace_back(PaletteMatchScore(target->rawColors(), ZBDocPalette::initWithString(palettes[i])->rawColors()), i);
        }
        std::stable_sort(scored.begin(), scored.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
        for (const auto& [score, i] : scored)
            expected.append(docs[i]);
        ZBBreloSearchEngine engine(state(QString("clr=") + search + "&"), kVoskClient);
        EXPECT_EQ(names(engine.filterAndSortByPalette(docs)), names(expected)) << search;
    }
}

TEST_F(BreloSearchEngineTest, EditedCopiesHideTheirOriginals)
{
    const QString library = QDir::cleanPath(zibUtils::iPhotoLibraryPath());
    for (const char* relative : {"/Originals/2020/a.jpg", "/Modified/2020/a.jpg", "/Originals/2020/b.jpg"})
        makeFile(library + relative, "i");
    makeFile(homePath("Elsewhere/other.jpg"), "o");
    auto doc = [&](const QString& path) { return ZBDocCache::docAtPath(path); };
    const ZBDocRef originalA = doc(library + "/Originals/2020/a.jpg");
    const ZBDocRef modifiedA = doc(library + "/Modified/2020/a.jpg");
    const ZBDocRef originalB = doc(library + "/Originals/2020/b.jpg");
    const ZBDocRef other = doc(homePath("Elsewhere/other.jpg"));
    ASSERT_TRUE(originalA && modifiedA && originalB && other);
    EXPECT_EQ(ZBBreloSearchEngine::removeOriginalsThatAreInModified({originalA, other, modifiedA, originalB}),
              (ZBDocList{other, modifiedA, originalB}));
    EXPECT_EQ(ZBBreloSearchEngine::removeOriginalsThatAreInModified({modifiedA, originalA}), ZBDocList{modifiedA});
}

} // namespace
