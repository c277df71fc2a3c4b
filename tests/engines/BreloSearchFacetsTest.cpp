#include "EngineTestSupport.h"
#include "documents/palettes/PaletteTestSupport.h"
#include "search/SearchStateFixture.h"
#include "documents/ZBDocCache.h"
#include "documents/ZBDocCaches.h"
#include "documents/palettes/ZBPaletteAnalyser.h"
#include "documents/palettes/ZBPaletteLayer.h"
#include "engines/ZBResultFacts.h"
#include "filetypes/ZBFileTypeGroupManager.h"
#include "platform/mdindex/index/MDIndex.h"
#include "platform/threads/ParallelFor.h"
#include "xelvar/Xelvar.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QMap>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>

// The facets of the per-request engine over real files: tags, keywords and ratings written through
// the tag store, palettes computed by the palette analyser, pixel sizes read by the index; and the
// similar-colour ordering over those palettes.

namespace {

using namespace DocumentsTest;
using namespace EngineTest;

// The palette layer must be in place before the first document is made, whichever suite of this
// program runs first.
class PaletteLayerEnvironment : public testing::Environment {
public:
    void SetUp() override { ZBPaletteLayer::install(false); }
};
[[maybe_unused]] testing::Environment* const sPaletteLayer = testing::AddGlobalTestEnvironment(new PaletteLayerEnvironment);

void makeColouredImage(const QString& path, const QColor& colour, QSize size)
{
    QDir().mkpath(QFileInfo(path).path());
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    ASSERT_TRUE(image.save(path, path.endsWith(".jpg") ? "JPEG" : "PNG")) << path.toStdString();
}

struct Picture {
    const char* path;
    QColor colour;
    QSize size;
    QStringList tags;
    QStringList keywords;
    double rating;   // 0: none
};

// Writes the pictures, their tags, keywords, ratings and computed palettes, and waits until the
// index and the tag and rating caches hold them all.
void makePictures(const std::vector<Picture>& pictures)
{
    for (const Picture& picture : pictures) {
        const QString path = homePath(picture.path);
        makeColouredImage(path, picture.colour, picture.size);
        if (!picture.tags.isEmpty()) {
            ASSERT_FALSE(Xelvar::setUserTags(picture.tags, path).has_value());
        }
        if (!picture.keywords.isEmpty()) {
            ASSERT_FALSE(Xelvar::setNSArrayMetaData(picture.keywords, "kMDItemKeywords", path).has_value());
        }
        if (picture.rating > 0) {
            ASSERT_FALSE(Xelvar::setRating(picture.rating, path).has_value());
        }
        ASSERT_FALSE(ZBPaletteAnalyser::setXelvarPalleteInformationForPath(path).isEmpty());
    }
    for (const Picture& picture : pictures) {
        const QString path = homePath(picture.path);
        ASSERT_TRUE(waitFor([&] {
            const MDItemRef item = MDIndex::shared().indexedItemForPath(path);
            return item && item->valueForAttribute("kNembicPalette").isValid()
                   && item->valueForAttribute("kMDItemPixelWidth").toInt() == picture.size.width()
                   && (picture.tags.isEmpty() || item->valueForAttribute("kMDItemXVUserTags").isValid());
        })) << picture.path;
        const ZBDocRef doc = ZBDocCache::docAtPath(path);
        ASSERT_TRUE(doc);
        ASSERT_TRUE(waitFor([&] {
            return doc->tagNamesOfTypeUserEntered().size() == picture.tags.size()
                   && doc->tagNamesOfTypeReadOnly().size() == picture.keywords.size()
                   && std::abs(doc->ratingFromCache() - float(picture.rating)) < 0.001f;
        })) << picture.path;
    }
}

// A result's dropped facts taken again, as the next caching pass of a search takes them, for the
// tests that share the search.
void takeFactsAgain(ZBDoc& doc)
{
    doc.updatePathCache();
    doc.updateUTI();
    doc.loadPalette();
    doc.cacheImageSize();
}

// The result of the search at that path, or null.
ZBDocRef resultAt(const ZBBreloSearchEngine& engine, const QString& path)
{
    for (const ZBDocRef& result : engine.currentResults()) {
        if (result->filePath() == path)
            return result;
    }
    return nullptr;
}

// A facet's tags by lower-case name, with their counts.
QMap<QString, int> counted(const ZBTagList& tags)
{
    QMap<QString, int> counts;
    for (const ZBTag& tag : tags)
        counts.insert(tag.displayName().toLower(), tag.numberOfOccurrences());
    return counts;
}

QStringList notifications(const ZBBreloSearchEngine& engine)
{
    QStringList names;
    for (const ZBEngineMessage& message : engine.getMessagesSince(-1e12)) {
        if (message.key == "notification")
            names.append(message.value);
    }
    names.sort();
    return names;
}

class BreloSearchFacetsTest : public SearchStateTest {
protected:
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(PaletteTest::start());
        makePictures({
            {"Facets/red.png", Qt::red, {40, 30}, {"Sun", "Beach"}, {"Holiday"}, 5},
            {"Facets/blue.jpg", Qt::blue, {30, 50}, {"Beach"}, {}, 3},
            {"Facets/big.png", Qt::red, {600, 600}, {"beach"}, {}, 0},
            {"Facets/Sub/wide.png", Qt::blue, {80, 30}, {"Beach"}, {}, 4.995},
            {"Facets/untagged.png", Qt::green, {10, 10}, {}, {}, 1},
        });
        makeFile(homePath("Facets/notes.txt"), "beach notes");
        ASSERT_FALSE(Xelvar::setUserTags(QStringList{"Beach"}, homePath("Facets/notes.txt")).has_value());
        ASSERT_TRUE(waitFor([] {
            const MDItemRef item = MDIndex::shared().indexedItemForPath(homePath("Facets/notes.txt"));
            return item && item->valueForAttribute("kMDItemXVUserTags").isValid();
        }));
        ASSERT_TRUE(waitFor([] { return ZBDocCache::docAtPath(homePath("Facets/notes.txt"))->tagNamesOfTypeUserEntered().size() == 1; }));
    }

    static QString beachSearch() { return "con=" + folderArg("Facets") + "&wt=beach&"; }
};

TEST_F(BreloSearchFacetsTest, TagsAndKeywordsByImportance)
{
    const auto engine = finishedSearch(beachSearch());
    ASSERT_TRUE(engine);
    QStringList found = names(engine->currentResults());
    found.sort();
    EXPECT_EQ(found, (QStringList{"big.png", "blue.jpg", "notes.txt", "red.png", "wide.png"}));
    const auto tags = engine->zenTagsSorted();
    ASSERT_TRUE(tags);
    EXPECT_EQ(counted(*tags), (QMap<QString, int>{{"beach", 5}, {"sun", 1}, {"holiday", 1}}))
        << "\"Beach\" and \"beach\" are one tag; the keyword counts beside the user tags";
    ASSERT_FALSE(tags->isEmpty());
    EXPECT_EQ(tags->first().displayName().toLower(), "beach");

    // Without keywords in the clouds the keyword is not a facet value (a new engine: the state
    // reads the defaults when made).
    setTagSources(true, false);
    const auto userTagsOnly = finishedSearch(beachSearch() + "m_k=1&");
    ASSERT_TRUE(userTagsOnly);
    EXPECT_EQ(counted(*userTagsOnly->zenTagsSorted()), (QMap<QString, int>{{"beach", 5}, {"sun", 1}}));
}

TEST_F(BreloSearchFacetsTest, FileTypesByOccurrence)
{
    const auto engine = finishedSearch(beachSearch());
    ASSERT_TRUE(engine);
    const auto types = engine->fileTypeTagsSorted(kVoskClient);
    ASSERT_TRUE(types);
    QStringList order;
    for (const ZBTag& tag : *types)
        order.append(tag.tagName()->uti() + "=" + QString::number(tag.numberOfOccurrences()));
    EXPECT_EQ(order, (QStringList{"public.png=3", "public.jpeg=1", "public.plain-text=1"}));

    // A listing is no search: its facet is every type of the client's groups, none counted, and
    // the browser's own client has no groups.
    const auto listing = finishedSearch("con=" + folderArg("Facets") + "&");
    ASSERT_TRUE(listing);
    EXPECT_TRUE(listing->fileTypeTagsSorted(kVoskClient)->isEmpty());
    ZBFileTypeGroupManager::instance().readFileTypesPlist();
    const auto web = finishedSearch("con=" + folderArg("Facets") + "&", kWebClient);
    ASSERT_TRUE(web);
    const auto all = web->fileTypeTagsSorted(kWebClient);
    QStringList utis;
    for (const ZBTag& tag : *all) {
        utis.append(tag.tagName()->uti());
        EXPECT_EQ(tag.numberOfOccurrences(), 0) << tag.displayName().toStdString();
    }
    EXPECT_TRUE(utis.contains("public.jpeg")) << utis.join(" ").toStdString();
}

TEST_F(BreloSearchFacetsTest, ColoursSizesAndShapes)
{
    const auto engine = finishedSearch(beachSearch());
    ASSERT_TRUE(engine);
    const ZBDocRef red = ZBDocCache::docAtPath(homePath("Facets/red.png"));
    const ZBDocRef blue = ZBDocCache::docAtPath(homePath("Facets/blue.jpg"));
    ASSERT_TRUE(red->paletteIfCached() && blue->paletteIfCached());
    const int redColour = red->paletteIfCached()->rawColors()[0];
    const int blueColour = blue->paletteIfCached()->rawColors()[0];
    ASSERT_NE(redColour, blueColour);
    QMap<QString, QString> colours;
    for (const QStringList& row : *engine->paletteArray())
        colours.insert(row.value(0), row.value(1));
    EXPECT_EQ(colours.value("totalDocs"), "4") << "the text file has no palette";
    EXPECT_EQ(colours.value("alpha"), "0");
    EXPECT_EQ(colours.value(QString::number(redColour)), "2");
    EXPECT_EQ(colours.value(QString::number(blueColour)), "2");

    // red 40x30, blue 30x50, big 600x600, wide 80x30; the text file has no size.
    const QMap<QString, int> expected{
        {"tiny", 3}, {"small", 0}, {"medium", 1}, {"medium+", 1}, {"large", 0}, {"xlarge", 0}, {"narrow", 0},
        {"tall", 1}, {"square", 1}, {"4:3", 1}, {"35mm", 0}, {"16:9", 0}, {"wide", 1},
    };
    const QList<ZBSizeFilter> filters = engine->sizeFilters();
    const QList<int32_t> counts = engine->sizeFilterResults();
    ASSERT_EQ(filters.size(), counts.size());
    QMap<QString, int> sizes;
    for (qsizetype i = 0; i < filters.size(); ++i)
        sizes.insert(filters[i].filterName(), counts[i]);
    EXPECT_EQ(sizes, expected);
}

TEST_F(BreloSearchFacetsTest, RatingLevels)
{
    const auto engine = finishedSearch(beachSearch());
    ASSERT_TRUE(engine);
    // red 5, wide 4.995 (level 5), blue 3, big and the text file unrated (level 0).
    const struct {
        int32_t level;
        int32_t count;
    } cases[] = {{-1, 0}, {0, 5}, {1, 3}, {3, 3}, {4, 2}, {5, 2}, {6, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(engine->numberOfDocsRatedOrHigher(c.level), c.count) << c.level;
    EXPECT_EQ(engine->numRatingLevels(), 6);
}

// The rating levels are those of the results of the moment: the levels an ordering read count
// for the very results it set, and for no other list.
TEST_F(BreloSearchFacetsTest, RatingLevelsFollowTheResultsOfTheMoment)
{
    const auto engine = finishedSearch(beachSearch() + "m_levels=1&");
    ASSERT_TRUE(engine);
    const ZBDocList all = engine->currentResults();
    ZBDocList withoutRed;
    for (const ZBDocRef& doc : all) {
        if (doc->filePath() != homePath("Facets/red.png"))
            withoutRed.append(doc);
    }
    ASSERT_EQ(withoutRed.size(), 4);
    const struct {
        const char* what;
        std::function<void()> replace;
        int32_t atFive;
        int32_t atZero;
    } cases[] = {
        {"ordered without red.png", [&] { engine->sortAndSetResults(withoutRed); }, 1, 4},
        {"all set again, unordered", [&] { engine->setCurrentResults(all); }, 2, 5},
        {"ordered without red.png again", [&] { engine->sortAndSetResults(withoutRed); }, 1, 4},
        {"all ordered", [&] { engine->sortAndSetResults(all); }, 2, 5},
    };
    for (const auto& c : cases) {
        c.replace();
        engine->ratingsChanged();   // as the report that replaced them announces
        EXPECT_EQ(engine->numberOfDocsRatedOrHigher(5), c.atFive) << c.what;
        EXPECT_EQ(engine->numberOfDocsRatedOrHigher(0), c.atZero) << c.what;
    }
}

TEST_F(BreloSearchFacetsTest, CountsPerFolder)
{
    const auto engine = finishedSearch(beachSearch());
    ASSERT_TRUE(engine);
    const QStringList folders{homePath("Facets"), homePath("Facets/Sub"), homePath("Elsewhere")};
    engine->updateStoredFolderResults(folders);
    EXPECT_EQ(engine->filesAtPath(homePath("Facets")), 5);
    EXPECT_EQ(engine->filesAtPath(homePath("Facets/Sub")), 1);
    EXPECT_EQ(engine->filesAtPath(homePath("Elsewhere")), 0);
    EXPECT_EQ(engine->filesAtPath(homePath("Facets/Other")), 0) << "not counted";
    EXPECT_EQ(engine->pathsThatFoldersAreFor(), folders);

    engine->updateStoredFolderResults({homePath("Facets/Sub")});
    EXPECT_EQ(engine->filesAtPath(homePath("Facets/Sub")), 1);
    EXPECT_EQ(engine->filesAtPath(homePath("Facets")), 0) << "only the folders last asked for are kept";
}

// Counts for folders not asked for before are summed from the results of the moment, also when
// the results were ordered again without an announcement, as a caching pass orders them.
TEST_F(BreloSearchFacetsTest, CountsForOtherFoldersFollowResultsOrderedAgain)
{
    const auto engine = finishedSearch(beachSearch() + "m_reordered=1&");
    ASSERT_TRUE(engine);
    engine->updateStoredFolderResults({homePath("Facets")});
    ASSERT_EQ(engine->filesAtPath(homePath("Facets")), 5);
    ZBDocList kept;
    for (const ZBDocRef& doc : engine->currentResults()) {
        if (doc->filePath() != homePath("Facets/Sub/wide.png"))
            kept.append(doc);
    }
    ASSERT_EQ(kept.size(), 4);
    engine->sortAndSetResults(kept);
    engine->updateStoredFolderResults({homePath("Facets/Sub"), homePath("Facets")});
    EXPECT_EQ(engine->filesAtPath(homePath("Facets/Sub")), 0);
    EXPECT_EQ(engine->filesAtPath(homePath("Facets")), 4);
}

// A caching pass orders the results it cached; newer results set meanwhile (a half's later report)
// stay, and the pass's ordering of the older ones is dropped.
TEST_F(BreloSearchFacetsTest, OrderingOfOlderResultsNeverReplacesNewerOnes)
{
    const auto engine = finishedSearch(beachSearch() + "m_stale=1&");
    ASSERT_TRUE(engine);
    quint64 cached = 0;
    const ZBDocList all = engine->currentResults(&cached);
    ASSERT_EQ(all.size(), 5);
    const ZBDocList newer = all.mid(0, 2);
    engine->setCurrentResults(newer);
    EXPECT_FALSE(engine->sortAndSetResultsIfStill(all, cached));
    EXPECT_EQ(engine->currentResults(), newer);

    quint64 current = 0;
    engine->currentResults(&current);
    EXPECT_TRUE(engine->sortAndSetResultsIfStill(all, current));
    EXPECT_EQ(engine->resultCount(), 5) << "the results of the moment are ordered and published";
}

// A rating or tag given to a result after its counts were built reaches them through the live
// index.
TEST_F(BreloSearchFacetsTest, RatingLevelsAndTagsTakeWhatIsGivenLater)
{
    const QString path = homePath("Rated/plain.png");
    std::shared_ptr<ZBBreloSearchEngine> engine;
    // The file goes, and the engine with it (the cache would hand it to a repeat of this test,
    // holding the rating and tags given here).
    const auto restore = qScopeGuard([&] {
        if (engine)
            engine->refreshSearch();
        QFile::remove(path);
    });
    makeColouredImage(path, Qt::green, {10, 10});
    ASSERT_FALSE(Xelvar::setUserTags(QStringList{"Later"}, path).has_value());
    ASSERT_TRUE(waitFor([&] {
        const MDItemRef item = MDIndex::shared().indexedItemForPath(path);
        return item && item->valueForAttribute("kMDItemXVUserTags").isValid();
    }));
    // A search made just as the index took the file may have missed it, as one made before would:
    // it is made again, as a window does when told of the change.
    ASSERT_TRUE(waitFor([&] {
        if (engine)
            engine->refreshSearch();
        engine = finishedSearch("con=" + folderArg("Rated") + "&wt=later&");
        return engine && engine->resultCount() == 1;
    }));
    EXPECT_EQ(engine->numberOfDocsRatedOrHigher(1), 0);

    // The tag cache may hear of the tag after the index found the file.
    EXPECT_TRUE(waitFor([&] { return counted(*engine->zenTagsSorted()) == QMap<QString, int>{{"later", 1}}; }));

    ASSERT_FALSE(Xelvar::setRating(3, path).has_value());
    EXPECT_TRUE(waitFor([&] { return engine->numberOfDocsRatedOrHigher(3) == 1; }));
    ASSERT_FALSE(Xelvar::setUserTags(QStringList{"Later", "Added"}, path).has_value());
    EXPECT_TRUE(waitFor([&] { return counted(*engine->zenTagsSorted()) == QMap<QString, int>{{"later", 1}, {"added", 1}}; }));
}

// A change to a file drops its document's facts, its type, pixel size and place in the path tree
// too, after the search cached them; the counts built next still find the result under its type,
// its size and its folders.
TEST_F(BreloSearchFacetsTest, CountsOutliveAResultsDroppedFacts)
{
    const auto engine = finishedSearch(beachSearch());
    ASSERT_TRUE(engine);
    const ZBDocRef doc = resultAt(*engine, homePath("Facets/Sub/wide.png"));
    ASSERT_TRUE(doc);
    doc->clearCachedData(true);
    ASSERT_FALSE(doc->pathCacheAttached());
    ASSERT_FALSE(doc->utiTagNameIfCached());

    const QStringList folders{homePath("Facets/Sub"), homePath("Facets")};
    engine->updateStoredFolderResults(folders);
    EXPECT_EQ(engine->filesAtPath(homePath("Facets/Sub")), 1);
    EXPECT_EQ(engine->filesAtPath(homePath("Facets")), 5);

    // As a later caching pass or report of the search drops them.
    engine->fileTypesChanged();
    engine->sizesChanged();
    const auto types = engine->fileTypeTagsSorted(kVoskClient);
    ASSERT_TRUE(types);
    QMap<QString, int> byType;
    for (const ZBTag& tag : *types)
        byType.insert(tag.tagName()->uti(), tag.numberOfOccurrences());
    EXPECT_EQ(byType, (QMap<QString, int>{{"public.png", 3}, {"public.jpeg", 1}, {"public.plain-text", 1}}));
    const QList<ZBSizeFilter> filters = engine->sizeFilters();
    const QList<int32_t> counts = engine->sizeFilterResults();
    ASSERT_EQ(filters.size(), counts.size());
    for (qsizetype i = 0; i < filters.size(); ++i) {
        if (filters[i].filterName() == "wide") {
            EXPECT_EQ(counts[i], 1) << "wide.png, 80 by 30";
        }
    }
    // The facts come back as the next caching pass takes them and announces them, for the tests
    // that share the search: the facets built meanwhile (colours among them) go.
    takeFactsAgain(*doc);
    engine->foldersChanged();
    engine->fileTypesChanged();
    engine->palettesChanged();
    engine->sizesChanged();
}

// The folders and types of results a change dropped take a file status each. While a caching pass
// fills them, a list asked for meanwhile (on the server's thread) leaves them to the pass and
// counts what is known; once the fill ends, or the pass is cut short (its search killed) without
// filling, the lists built without them go, and the next ones count every result.
TEST_F(BreloSearchFacetsTest, ListsLeaveDroppedFoldersAndTypesToAFillingPass)
{
    const auto engine = finishedSearch(beachSearch());
    ASSERT_TRUE(engine);
    const ZBDocRef doc = resultAt(*engine, homePath("Facets/Sub/wide.png"));
    ASSERT_TRUE(doc);
    const QStringList folders{homePath("Facets/Sub"), homePath("Facets")};
    const auto pngs = [&] {
        const auto types = engine->fileTypeTagsSorted(kVoskClient);
        int count = 0;
        for (const ZBTag& tag : *types) {
            if (tag.tagName()->uti() == "public.png")
                count = tag.numberOfOccurrences();
        }
        return count;
    };
    // The lists as a window asks for them again on a change: results in Facets/Sub, in Facets
    // and below, and PNG files.
    const auto expectCountsAfterAChange = [&](int inSub, int inAll, int pngCount) {
        engine->foldersChanged();
        engine->fileTypesChanged();
        engine->updateStoredFolderResults(folders);
        EXPECT_EQ(engine->filesAtPath(homePath("Facets/Sub")), inSub);
        EXPECT_EQ(engine->filesAtPath(homePath("Facets")), inAll);
        EXPECT_EQ(pngs(), pngCount);
    };
    struct Case {
        const char* what;
        bool filled;   // the pass filled the facts before its end (else it was cut short)
    };
    for (const Case& c : {Case{"a pass that fills", true}, Case{"a pass cut short", false}}) {
        SCOPED_TRACE(c.what);
        doc->clearCachedData(true);
        engine->passBeginsFilling();
        expectCountsAfterAChange(0, 4, 2);
        EXPECT_FALSE(doc->pathCacheAttached()) << "read on the asking thread while the pass fills";
        EXPECT_FALSE(doc->utiTagNameIfCached());

        if (c.filled)
            takeFactsAgain(*doc);
        const bool leftToPass = engine->passEndsFilling();
        EXPECT_TRUE(leftToPass);
        // The changes the pass announces on its end or its cut with facts left to it.
        expectCountsAfterAChange(1, 5, 3);
        EXPECT_TRUE(doc->pathCacheAttached());
    }
    engine->palettesChanged();
    engine->sizesChanged();
}

// The same for a result's palette: the colour counts and the similar-colour order made after its
// facts were dropped still take its palette, from the index, not only the ones cached before.
TEST_F(BreloSearchFacetsTest, ColoursOutliveAResultsDroppedPalette)
{
    const QString reference = PaletteTest::storedPalette(homePath("Facets/red.png"));
    ASSERT_FALSE(reference.isEmpty());
    const auto engine = finishedSearch(beachSearch() + "clr=" + QUrl::toPercentEncoding(reference) + "&");
    ASSERT_TRUE(engine);
    const ZBDocRef red = ZBDocCache::docAtPath(homePath("Facets/red.png"));
    ASSERT_TRUE(red && red->paletteIfCached());
    const int redColour = red->paletteIfCached()->rawColors()[0];
    red->clearCachedData(true);
    ASSERT_FALSE(red->paletteIfCached());

    engine->palettesChanged();
    QMap<QString, QString> colours;
    for (const QStringList& row : *engine->paletteArray())
        colours.insert(row.value(0), row.value(1));
    EXPECT_EQ(colours.value("totalDocs"), "4");
    EXPECT_EQ(colours.value(QString::number(redColour)), "2") << "red.png and big.png";
    // As the next report of the search orders its results again.
    QStringList reds = names(engine->filterAndSortByPalette(engine->currentResults())).mid(0, 2);
    reds.sort();
    EXPECT_EQ(reds, (QStringList{"big.png", "red.png"}));

    // The facts back for the tests that share the search, as the next caching pass takes them.
    takeFactsAgain(*red);
    engine->palettesChanged();
    EXPECT_TRUE(waitFor([&] { return red->tagNamesOfTypeUserEntered().size() == 2 && red->ratingFromCache() == 5; }))
        << "the attribute caches read the dropped values again";
}

// The batch reads of the attribute caches over a search's results, when a change drops a result's
// facts after the pass took its items: what the cache holds answers for the others, and the
// dropped one is read singly when asked for (as its own readers would read it), or has no value
// for a reader of cached values only. The user-tag cache's lock is held throughout, so its thread
// cannot read the dropped value again before the pass.
TEST_F(BreloSearchFacetsTest, BatchReadsOfResultsWhoseFactsAChangeDropped)
{
    const auto engine = finishedSearch(beachSearch());
    ASSERT_TRUE(engine);
    const ZBDocList docs = engine->currentResults();
    std::vector<const MDItem*> items;
    qsizetype dropped = -1;
    for (qsizetype i = 0; i < docs.size(); ++i) {
        items.push_back(docs[i]->mdItemAddress());
        if (docs[i]->filePath() == homePath("Facets/red.png"))
            dropped = i;
    }
    ASSERT_GE(dropped, 0);
    const auto tagsOf = [](const ZBTagNameList& names) {
        QStringList tags;
        for (const ZBTagNameRef& name : names)
            tags.append(name->displayName());
        tags.sort();
        return tags;
    };
    {
        const std::lock_guard<std::recursive_mutex> held(sUserTags->lock());
        docs[dropped]->clearCachedData(true);
        ASSERT_EQ(docs[dropped]->mdItemAddress(), items[size_t(dropped)]) << "the file did not change";

        std::vector<int> stores(items.size(), 0);
        std::vector<qsizetype> counts(items.size(), -1);
        readCachedValues(sUserTags, docs, items, ZBCachedRead::CachedOnly, [&](size_t i, const QVariant& value) {
            ++stores[i];
            counts[i] = tagCountOfCachedValue(value);
        });
        ZBResultTagNames names(items.size());
        readCachedValues(sUserTags, docs, items, ZBCachedRead::OrSingly, [&](size_t i, const QVariant& value) { names.add(i, value); },
                         prefetchTagNames);
        const std::vector<ZBResultFact> facts = readResultFacts(docs, kFactUserTags | kFactRating);
        ASSERT_EQ(facts.size(), items.size());
        for (size_t i = 0; i < items.size(); ++i) {
            const QString name = docs[qsizetype(i)]->fsDisplayName();
            const ZBTagNameList own = docs[qsizetype(i)]->tagNamesOfTypeUserEntered();
            EXPECT_LE(stores[i], 1) << name.toStdString();
            if (qsizetype(i) == dropped)
                EXPECT_EQ(stores[i], 0) << "a reader of cached values finds none";
            else
                EXPECT_EQ(counts[i], own.isEmpty() ? -1 : own.size()) << name.toStdString();
            ZBTagNameList flat;
            for (ZBTagName* const tag : names.namesOf(i))
                flat.append(ZBTagNameRef(ZBTagNameRef(), tag));
            EXPECT_EQ(tagsOf(flat), tagsOf(own)) << name.toStdString();
            EXPECT_EQ(tagsOf(facts[i].userTags), tagsOf(own)) << name.toStdString();
            EXPECT_FLOAT_EQ(facts[i].rating, docs[qsizetype(i)]->ratingFromCache()) << name.toStdString();
        }
        EXPECT_EQ(tagsOf(facts[size_t(dropped)].userTags), (QStringList{"Beach", "Sun"}));
    }
    // The facts back for the tests that share the search.
    const ZBDocRef red = docs[dropped];
    takeFactsAgain(*red);
    engine->foldersChanged();
    engine->fileTypesChanged();
    engine->palettesChanged();
    engine->sizesChanged();
    EXPECT_TRUE(waitFor([&] { return red->tagNamesOfTypeUserEntered().size() == 2 && red->ratingFromCache() == 5; }));
}

TEST_F(BreloSearchFacetsTest, AFinishedSearchAnnouncedEveryChange)
{
    const auto engine = finishedSearch(beachSearch());
    ASSERT_TRUE(engine);
    EXPECT_EQ(notifications(*engine),
              (QStringList{"ZBNotificationFileTypesChanged", "ZBNotificationNumberOfItemsToDisplayInFoldersDidChange",
                           "ZBNotificationPaletteChanged", "ZBNotificationRatingChanged", "ZBNotificationResultsChanged",
                           "ZBNotificationSizeChanged", "ZBNotificationTagsChanged"}));
}

TEST_F(BreloSearchFacetsTest, AChangeDropsItsFacet)
{
    const auto engine = finishedSearch(beachSearch());
    ASSERT_TRUE(engine);
    // Changes the earlier tests made may still be reaching the caches, each dropping the facet.
    std::shared_ptr<const ZBTagList> before;
    EXPECT_TRUE(waitFor([&] {
        before = engine->zenTagsSorted();
        return engine->zenTagsSorted() == before;
    })) << "kept until a change";
    const double mark = engine->messages().markRead();
    engine->tagsChanged();
    const auto after = engine->zenTagsSorted();
    EXPECT_NE(after, before) << "built again";
    EXPECT_EQ(counted(*after), counted(*before));
    QStringList logged;
    for (const ZBEngineMessage& message : engine->getMessagesSince(mark))
        logged.append(message.value);
    EXPECT_TRUE(logged.contains("ZBNotificationTagsChanged"));
}

// Without a reference palette the results go by rating, then by tag count, then by pixel area,
// whatever order the half reported them in.
TEST_F(BreloSearchFacetsTest, PlainSearchesGoByRatingThenTagsThenArea)
{
    // Orderings read only facts already cached, and a write to a picture drops its facts. Only a
    // search's own caching pass takes them again, once: a search handed out again (the one the
    // last run left, when the suite's set-up wrote the pictures anew under --gtest_repeat) never
    // does. The wait takes them as a pass would, so the order is read over facts all cached.
    const QStringList expected{"red.png", "wide.png", "blue.jpg", "big.png", "notes.txt"};
    const auto first = finishedSearch(beachSearch());
    ASSERT_TRUE(first);
    ZBDocList reversed = first->currentResults();
    std::reverse(reversed.begin(), reversed.end());
    EXPECT_TRUE(waitFor([&] {
        for (const ZBDocRef& doc : reversed)
            takeFactsAgain(*doc);
        return names(ZBBreloSearchEngine::hasTagsSorted(reversed, *first->searchState())) == expected;
    })) << names(ZBBreloSearchEngine::hasTagsSorted(reversed, *first->searchState())).join(" ").toStdString();
    first->refreshSearch();
    const auto engine = finishedSearch(beachSearch());
    ASSERT_TRUE(engine);
    EXPECT_EQ(names(engine->currentResults()), expected);
}

// A similar-colour search puts the images whose palettes are most like the reference first.
TEST_F(BreloSearchFacetsTest, SimilarColoursPutTheRedImagesFirstForARedReference)
{
    const QString reference = PaletteTest::storedPalette(homePath("Facets/red.png"));
    ASSERT_FALSE(reference.isEmpty());
    const auto engine = finishedSearch(beachSearch() + "clr=" + QUrl::toPercentEncoding(reference) + "&");
    ASSERT_TRUE(engine);
    const QStringList order = names(engine->currentResults());
    ASSERT_GE(order.size(), 4) << order.join(" ").toStdString();
    QStringList reds = order.mid(0, 2);
    reds.sort();
    EXPECT_EQ(reds, (QStringList{"big.png", "red.png"})) << order.join(" ").toStdString();
    EXPECT_TRUE(order.contains("blue.jpg") && order.contains("wide.png")) << order.join(" ").toStdString();
}

// Outside the index the caches read each file's tags and rating singly: a listing of such a folder
// still counts them in its facets, and orders by the rating.
TEST_F(BreloSearchFacetsTest, AListingOutsideTheIndexCountsTagsAndRatingsReadFromTheFiles)
{
    QTemporaryDir outside;
    ASSERT_TRUE(outside.isValid());
    const QString tagged = outside.filePath("tagged.png");
    makeColouredImage(outside.filePath("plain.png"), Qt::blue, {20, 20});
    makeColouredImage(tagged, Qt::red, {20, 20});
    ASSERT_FALSE(Xelvar::setUserTags({"Far", "Away"}, tagged).has_value());
    ASSERT_FALSE(Xelvar::setRating(4, tagged).has_value());
    const auto engine = finishedSearch("con=" + QUrl::toPercentEncoding(outside.path(), "/") + "&fi=1&");
    ASSERT_TRUE(engine);
    EXPECT_EQ(names(engine->currentResults()), (QStringList{"tagged.png", "plain.png"}));
    EXPECT_EQ(counted(*engine->zenTagsSorted()), (QMap<QString, int>{{"far", 1}, {"away", 1}}));
    EXPECT_EQ(engine->numberOfDocsRatedOrHigher(4), 1);
    EXPECT_EQ(engine->numberOfDocsRatedOrHigher(0), 2);
}

// A listing with search text asks the index too, but only where some folder of it lies inside the
// index's roots; elsewhere the folder half alone answers it, testing each file itself.
TEST_F(BreloSearchFacetsTest, AListingAsksTheIndexOnlyForFoldersInsideItsRoots)
{
    QTemporaryDir outside;
    ASSERT_TRUE(outside.isValid());
    makeColouredImage(outside.filePath("sunset.png"), Qt::red, {20, 20});
    makeColouredImage(outside.filePath("plain.png"), Qt::blue, {20, 20});
    const QString outsideArg = QString::fromUtf8(QUrl::toPercentEncoding(outside.path(), "/"));
    const struct {
        const char* name;
        QString folders;
        bool asksIndex;
    } cases[] = {
        {"outside the roots", outsideArg, false},
        {"inside the roots", folderArg("Facets"), true},
        {"one folder of two inside", outsideArg + "," + folderArg("Facets"), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto engine = finishedSearch("con=" + c.folders + "&fi=1&search=sunset&");
        ASSERT_TRUE(engine);
        EXPECT_TRUE(engine->fileSearchEngine());
        EXPECT_EQ(bool(engine->mdQueryEngine()), c.asksIndex);
        if (!c.asksIndex) {
            EXPECT_EQ(names(engine->currentResults()), QStringList{"sunset.png"}) << "the folder half tests the text";
        }
        engine->refreshSearch();
    }
}

// Files of one folder and the ratings written on them through the tag store (0: none written).
struct Rated {
    const char* name;
    int rating;
};

void writeRated(const QString& folder, std::initializer_list<Rated> files)
{
    QDir().mkpath(folder);
    for (const Rated& file : files) {
        const QString path = folder + "/" + file.name;
        makeFile(path, QByteArray());
        if (file.rating > 0) {
            ASSERT_FALSE(Xelvar::setRating(file.rating, path).has_value());
        }
    }
}

// The results' names in order, each run of equal rating sorted by name (the order within a run is
// the listing's own).
QStringList byRating(const ZBDocList& results)
{
    QStringList order;
    qsizetype runStart = 0;
    float runRating = -1;
    for (const ZBDocRef& doc : results) {
        const float rating = doc->ratingFromCache();
        if (rating != runRating) {
            std::sort(order.begin() + runStart, order.end());
            runStart = order.size();
            runRating = rating;
        }
        order.append(QString::number(rating) + ":" + QFileInfo(doc->filePath()).fileName());
    }
    std::sort(order.begin() + runStart, order.end());
    return order;
}

std::vector<int> ratedOrHigher(ZBBreloSearchEngine& engine)
{
    std::vector<int> counts;
    for (int level = 0; level <= 5; ++level)
        counts.push_back(engine.numberOfDocsRatedOrHigher(level));
    return counts;
}

// How many of the results have an entry of their own in the rating cache.
int ratingEntriesOf(const ZBDocList& results)
{
    const std::lock_guard<std::recursive_mutex> guard(sRatings->lock());
    return int(std::count_if(results.begin(), results.end(),
                             [](const ZBDocRef& doc) { return sRatings->values().find(doc->mdItemAddress()); }));
}

// A first listing of a folder outside the index orders its files by the ratings written through
// the tag store and counts them in its facet, keeping nothing of them in the rating cache (the
// files' items hold them). A change to a rated file drops its document's facts: the facet counted
// again and the next listing still find its rating.
TEST_F(BreloSearchFacetsTest, AFirstListingOutsideTheIndexOrdersAndCountsTheFilesRatings)
{
    QTemporaryDir outside;
    ASSERT_TRUE(outside.isValid());
    writeRated(outside.path(), {{"a.jpg", 2}, {"b.jpg", 0}, {"c.jpg", 4}, {"d.jpg", 0}, {"e.jpg", 5}, {"f.jpg", 2}});
    const QString url = "con=" + QUrl::toPercentEncoding(outside.path(), "/") + "&fi=1&";
    const auto engine = finishedSearch(url);
    ASSERT_TRUE(engine);
    const QStringList expected{"5:e.jpg", "4:c.jpg", "2:a.jpg", "2:f.jpg", "0:b.jpg", "0:d.jpg"};
    EXPECT_EQ(byRating(engine->currentResults()), expected);
    EXPECT_EQ(ratedOrHigher(*engine), (std::vector<int>{6, 4, 4, 2, 2, 1}));
    EXPECT_EQ(ratingEntriesOf(engine->currentResults()), 0) << "the listing's items answer their ratings themselves";

    ZBDocRef top = engine->currentResults().value(0);
    ASSERT_TRUE(top);
    top->clearCachedData(true);
    EXPECT_EQ(ratedOrHigher(*engine), (std::vector<int>{6, 4, 4, 2, 2, 1}));
    engine->refreshSearch();
    const auto again = finishedSearch(url);
    ASSERT_TRUE(again);
    EXPECT_EQ(byRating(again->currentResults()), expected);
    EXPECT_EQ(ratedOrHigher(*again), (std::vector<int>{6, 4, 4, 2, 2, 1}));
}

// A listing of a folder in the index orders and counts by rating; a rating written later reaches
// the facet through the index, and the next listing's order.
TEST_F(BreloSearchFacetsTest, AListingInTheIndexFollowsARatingChange)
{
    const QString folder = homePath("Rated");
    std::vector<std::shared_ptr<ZBBreloSearchEngine>> engines;
    // The ratings written here stay on the files, and the engines' counts in the cache: both go.
    const auto restore = qScopeGuard([&] {
        for (const auto& made : engines)
            made->refreshSearch();
        for (const char* name : {"a.jpg", "b.jpg", "c.jpg", "e.jpg"})
            QFile::remove(folder + "/" + name);
    });
    writeRated(folder, {{"a.jpg", 2}, {"b.jpg", 0}, {"c.jpg", 4}, {"e.jpg", 5}});
    for (const char* name : {"a.jpg", "c.jpg", "e.jpg"}) {
        ASSERT_TRUE(waitFor([&] {
            const ZBDocRef doc = ZBDocCache::docAtPath(folder + "/" + name);
            return doc && doc->mdItemAddress() && doc->mdItemAddress()->isIndexed() && doc->ratingFromCache() > 0;
        })) << name;
    }
    const QString url = "con=" + folderArg("Rated") + "&fi=1&";
    const auto engine = finishedSearch(url);
    ASSERT_TRUE(engine);
    engines.push_back(engine);
    EXPECT_EQ(byRating(engine->currentResults()), (QStringList{"5:e.jpg", "4:c.jpg", "2:a.jpg", "0:b.jpg"}));
    EXPECT_EQ(ratedOrHigher(*engine), (std::vector<int>{4, 3, 3, 2, 2, 1}));

    ASSERT_FALSE(Xelvar::setRating(3, folder + "/b.jpg").has_value());
    ASSERT_FALSE(Xelvar::setRating(0, folder + "/e.jpg").has_value());
    EXPECT_TRUE(waitFor([&] { return ratedOrHigher(*engine) == std::vector<int>{4, 3, 3, 2, 1, 0}; }));
    engine->refreshSearch();
    const auto again = finishedSearch(url);
    ASSERT_TRUE(again);
    engines.push_back(again);
    EXPECT_EQ(byRating(again->currentResults()), (QStringList{"4:c.jpg", "3:b.jpg", "2:a.jpg", "0:e.jpg"}));
    EXPECT_EQ(ratedOrHigher(*again), (std::vector<int>{4, 3, 3, 2, 1, 0}));
}

// Results outside the index, spanning several of the spans the look-ups are spread over, their
// ratings answered by their items, a few hundred of them forgotten (their documents' facts
// dropped, as a change of the file does) so that the cache reads them singly, more than it reads
// in one go: whether the caller looks them up alone or with the helpers, each result is handed the
// rating of its own file, once, and the ordering puts them in rating order and counts each level.
TEST_F(BreloSearchFacetsTest, ResultsReadSinglyAreEachHandedTheirOwnValue)
{
    QTemporaryDir outside;
    ASSERT_TRUE(outside.isValid());
    constexpr int kResults = 2600;
    const auto path = [&](int i) { return outside.filePath(QStringLiteral("f%1.jpg").arg(i)); };
    std::vector<float> expected(kResults, 0);
    for (int i = 0; i < kResults; ++i)
        makeFile(path(i), QByteArray());
    for (const auto& [file, rating] : {std::pair{437, 5}, std::pair{337, 4}, std::pair{237, 3}, std::pair{137, 2},
                                       std::pair{37, 1}, std::pair{537, 1}, std::pair{300, 2}, std::pair{1023, 2},
                                       std::pair{1024, 4}, std::pair{1100, 5}, std::pair{1500, 3}, std::pair{2058, 4},
                                       std::pair{2599, 1}}) {
        ASSERT_FALSE(Xelvar::setRating(rating, path(file)).has_value());
        expected[size_t(file)] = float(rating);
    }
    ZBDocList docs;
    std::vector<const MDItem*> items;
    for (int i = 0; i < kResults; ++i) {
        const ZBDocRef doc = ZBDocCache::docAtPath(path(i));
        ASSERT_TRUE(doc) << i;
        docs.append(doc);
        items.push_back(doc->mdItemAddress());
    }
    for (int i = 0; i < kResults; i += 7)
        docs[i]->clearCachedData(false);

    for (const ZBLookUpThreads threads : {ZBLookUpThreads::Caller, ZBLookUpThreads::Spread}) {
        std::vector<std::atomic<int>> stores(kResults);
        std::vector<float> ratings(kResults, 0);
        readCachedValues(
            sRatings, docs, items, ZBCachedRead::OrSingly,
            [&](size_t i, const QVariant& value) {
                stores[i].fetch_add(1);
                ratings[i] = ratingOfCachedValue(value);
            },
            &noValueAhead, threads);
        for (size_t i = 0; i < size_t(kResults); ++i) {
            EXPECT_LE(stores[i].load(), 1) << i;
            EXPECT_FLOAT_EQ(ratings[i], expected[i]) << i;
        }
    }

    ZBBreloSearchEngine::RatingCounts levels{};
    const ZBDocList sorted = ZBBreloSearchEngine::hasTagsSorted(
        docs, *state("con=" + QUrl::toPercentEncoding(outside.path(), "/") + "&fi=1&"), &levels);
    ASSERT_EQ(sorted.size(), docs.size());
    std::vector<float> order;
    for (const ZBDocRef& doc : sorted)
        order.push_back(expected[size_t(docs.indexOf(doc))]);
    std::vector<float> descending = expected;
    std::sort(descending.begin(), descending.end(), std::greater<float>());
    EXPECT_EQ(order, descending);
    EXPECT_EQ(levels, (ZBBreloSearchEngine::RatingCounts{kResults - 13, 3, 3, 2, 3, 2}));
    // A list no other holds is put in order where it lies, a cycle of places at a time, to the
    // same order.
    ZBDocList own(docs.begin(), docs.end());
    const ZBDocList inPlace = ZBBreloSearchEngine::hasTagsSorted(
        std::move(own), *state("con=" + QUrl::toPercentEncoding(outside.path(), "/") + "&fi=1&"));
    EXPECT_TRUE(inPlace == sorted);
}

// An image copied into the folder of a finished search is found by the live index: once the
// index holds it, a refresh (as a window makes when told of a change) gives a new engine for the
// same state with the copy in its results and facets.
TEST_F(BreloSearchFacetsTest, ACopiedFileReachesARefreshedSearchThroughTheLiveIndex)
{
    const QString url = "con=" + folderArg("Facets") + "&wt=sun&";
    const QString copy = homePath("Facets/Sub/copy.png");
    std::shared_ptr<ZBBreloSearchEngine> second;
    const auto restore = qScopeGuard([&] {
        if (second)
            second->refreshSearch();
        QFile::remove(copy);
    });
    const auto first = finishedSearch(url);
    ASSERT_TRUE(first);
    EXPECT_EQ(names(first->currentResults()), QStringList{"red.png"});

    // A copy that keeps the tag store's attributes, as a file manager's copy does.
    ASSERT_TRUE(QFile::copy(homePath("Facets/red.png"), copy));
    ASSERT_FALSE(Xelvar::setUserTags(QStringList{"Sun", "Copied"}, copy).has_value());
    ASSERT_TRUE(waitFor([&] {
        const MDItemRef item = MDIndex::shared().indexedItemForPath(copy);
        const ZBDocRef doc = item ? ZBDocCache::docAtPath(copy) : nullptr;
        return doc && item->valueForAttribute("kMDItemXVUserTags").isValid() && doc->tagNamesOfTypeUserEntered().size() == 2;
    }));
    first->refreshSearch();
    second = finishedSearch(url);
    ASSERT_TRUE(second);
    EXPECT_NE(second, first);
    QStringList found = names(second->currentResults());
    found.sort();
    EXPECT_EQ(found, (QStringList{"copy.png", "red.png"}));
    EXPECT_EQ(counted(*second->zenTagsSorted()),
              (QMap<QString, int>{{"sun", 2}, {"beach", 1}, {"holiday", 1}, {"copied", 1}}));
    second->updateStoredFolderResults({homePath("Facets/Sub")});
    EXPECT_EQ(second->filesAtPath(homePath("Facets/Sub")), 1);
}

// A result counts a tag once however many of its names spell it (a user tag and a keyword of one
// lower-case name), and counts at most 100 of its names, user tags first: names beyond them, the
// last keywords of a result with 60 user tags and 46 keywords, count nowhere.
TEST_F(BreloSearchFacetsTest, AResultCountsATagOnceAndAHundredOfItsNamesAtMost)
{
    // Short names: a file's attributes share some 4 KB, and the tag store keeps two copies.
    QStringList userTags, keywords;
    for (int i = 0; i < 60; ++i)
        userTags.append(QStringLiteral("t%1").arg(i));
    for (int i = 60; i < 105; ++i)
        keywords.append(QStringLiteral("t%1").arg(i));
    keywords.append("Sky");
    makePictures({
        {"Twice/a.png", Qt::red, {40, 30}, {"Sky", "Tree"}, {"sky"}, 0},
        {"Twice/b.png", Qt::blue, {30, 50}, userTags, keywords, 0},
    });
    const auto engine = finishedSearch("con=" + folderArg("Twice") + "&wt=sky&");
    ASSERT_TRUE(engine);
    QStringList found = names(engine->currentResults());
    found.sort();
    ASSERT_EQ(found, (QStringList{"a.png", "b.png"}));
    const QMap<QString, int> counts = counted(*engine->zenTagsSorted());
    EXPECT_EQ(counts.value("sky"), 1) << "a.png once for its tag and keyword; b.png's keyword is its 106th name";
    EXPECT_EQ(counts.value("tree"), 1);
    int numbered = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.key().startsWith(u't') && it.key() != "tree") {
            EXPECT_EQ(it.value(), 1) << it.key().toStdString();
            ++numbered;
        }
    }
    EXPECT_EQ(numbered, 100);
}

// Every facet of the engine dropped and built again, each as lines of text, in the facet's order:
// tags with the name first seen, count and types; types; colour rows; size counts; results at
// each rating level or higher; results under each of the folders.
QStringList facetsBuiltAgain(ZBBreloSearchEngine& engine, const QStringList& folders)
{
    engine.tagsChanged();
    engine.fileTypesChanged();
    engine.palettesChanged();
    engine.sizesChanged();
    engine.ratingsChanged();
    engine.foldersChanged();
    QStringList lines;
    for (const ZBTag& tag : *engine.zenTagsSorted())
        lines.append(QString("tag %1 %2 %3").arg(tag.displayName()).arg(tag.numberOfOccurrences()).arg(tag.types()));
    for (const ZBTag& tag : *engine.fileTypeTagsSorted(kVoskClient))
        lines.append(QString("type %1 %2").arg(tag.tagName()->uti()).arg(tag.numberOfOccurrences()));
    for (const QStringList& row : *engine.paletteArray())
        lines.append("colours " + row.join(u','));
    QStringList sizes;
    for (const int32_t count : engine.sizeFilterResults())
        sizes.append(QString::number(count));
    lines.append("sizes " + sizes.join(u','));
    for (int level = 0; level < engine.numRatingLevels(); ++level)
        lines.append(QString("rated %1 %2").arg(level).arg(engine.numberOfDocsRatedOrHigher(level)));
    engine.updateStoredFolderResults(folders);
    for (const QString& folder : folders)
        lines.append(QString("folder %1 %2").arg(folder).arg(engine.filesAtPath(folder)));
    return lines;
}

// A build shared among helpers, each counting a span of the results, gives every facet exactly as
// one thread does: the counts, and the order of tags of equal count, which is the order the
// results first showed them, across spans. Results without tags, palette or size are among them.
TEST_F(BreloSearchFacetsTest, FacetsBuiltBySpansAreThoseOfOneThread)
{
    makePictures({
        {"Split/a.png", Qt::red, {40, 30}, {"Split", "Zeta"}, {}, 2},
        {"Split/b.png", Qt::blue, {30, 50}, {"Split", "alpha"}, {"zeta"}, 0},
        {"Split/c.jpg", Qt::green, {600, 600}, {"Split", "Alpha", "Mid"}, {"mid"}, 4},
        {"Split/d.png", Qt::red, {80, 30}, {"Split"}, {}, 0},
        {"Split/Sub/e.png", Qt::blue, {10, 10}, {"Split", "Mid", "zeta"}, {}, 5},
    });
    makeFile(homePath("Split/notes.txt"), "split notes");
    ASSERT_FALSE(Xelvar::setUserTags(QStringList{"Split", "alpha"}, homePath("Split/notes.txt")).has_value());
    ASSERT_TRUE(waitFor([] {
        const MDItemRef item = MDIndex::shared().indexedItemForPath(homePath("Split/notes.txt"));
        return item && item->valueForAttribute("kMDItemXVUserTags").isValid();
    }));
    ASSERT_TRUE(waitFor([] { return ZBDocCache::docAtPath(homePath("Split/notes.txt"))->tagNamesOfTypeUserEntered().size() == 2; }));
    const auto engine = finishedSearch("con=" + folderArg("Split") + "&wt=split&");
    ASSERT_TRUE(engine);
    ASSERT_EQ(engine->resultCount(), 6);
    const QStringList folders{homePath("Split"), homePath("Split/Sub")};

    const int helpers = ParallelFor::helperLimit();
    const auto restore = qScopeGuard([helpers] {
        ParallelFor::setHelperLimit(helpers);
        ZBBreloSearchEngine::setHelperSplit(ZBBreloSearchEngine::kResultsForHelpers, ZBBreloSearchEngine::kResultsPerHelperSpan);
    });
    ParallelFor::setHelperLimit(3);
    ZBBreloSearchEngine::setHelperSplit(1000, 1);
    const QStringList alone = facetsBuiltAgain(*engine, folders);
    EXPECT_EQ(counted(*engine->zenTagsSorted()), (QMap<QString, int>{{"split", 6}, {"zeta", 3}, {"alpha", 3}, {"mid", 2}}))
        << "tied counts, so their order is the results'";
    for (const qsizetype span : {1, 2, 4, 5}) {
        ZBBreloSearchEngine::setHelperSplit(1, span);
        EXPECT_EQ(facetsBuiltAgain(*engine, folders), alone) << "spans of " << span;
    }
}

// The search of a state asked for again once a fact of one of its results changed (a tag written,
// the image painted over and its palette made again, the file moved to another folder): asked
// until its facets follow, within the index's and the file events' own delays.
TEST_F(BreloSearchFacetsTest, TheNextSearchCountsAChangedFact)
{
    makePictures({
        {"Changing/x.png", Qt::red, {40, 30}, {"Kite"}, {}, 0},
        {"Changing/y.png", Qt::blue, {30, 50}, {"Kite"}, {}, 0},
    });
    const ZBDocRef green = ZBDocCache::docAtPath(homePath("Facets/untagged.png"));
    const ZBDocRef blue = ZBDocCache::docAtPath(homePath("Facets/blue.jpg"));
    ASSERT_TRUE(green && blue);
    const QString greenColour = QString::number(green->palette()->rawColors()[0]);
    const QString blueColour = QString::number(blue->palette()->rawColors()[0]);
    ASSERT_NE(greenColour, blueColour);
    const QString url = "con=" + folderArg("Changing") + "&wt=kite&";
    const QString moved = homePath("Changing/Moved/x.png");
    std::shared_ptr<ZBBreloSearchEngine> engine;
    // The folder goes, and the index forgets it, so a test run again starts as this one did.
    const auto restore = qScopeGuard([&] {
        if (engine)
            engine->refreshSearch();
        QDir(homePath("Changing")).removeRecursively();
        for (const QString& path : {homePath("Changing/x.png"), homePath("Changing/y.png"), moved})
            EXPECT_TRUE(waitUntilNotIndexed(path)) << path.toStdString();
    });
    const auto colours = [](ZBBreloSearchEngine& search) {
        QMap<QString, QString> byIndex;
        for (const QStringList& row : *search.paletteArray())
            byIndex.insert(row.value(0), row.value(1));
        return byIndex;
    };
    struct Change {
        const char* what;
        std::function<void()> make;
        std::function<bool(ZBBreloSearchEngine&)> counted;
    };
    const Change changes[] = {
        {"a tag written",
         [] { ASSERT_FALSE(Xelvar::setUserTags(QStringList{"Kite", "Moon"}, homePath("Changing/x.png")).has_value()); },
         [](ZBBreloSearchEngine& search) {
             return counted(*search.zenTagsSorted()) == QMap<QString, int>{{"kite", 2}, {"moon", 1}};
         }},
        {"a palette made",
         [] {
             makeColouredImage(homePath("Changing/y.png"), Qt::green, {30, 50});
             ASSERT_FALSE(ZBPaletteAnalyser::setXelvarPalleteInformationForPath(homePath("Changing/y.png")).isEmpty());
         },
         [&](ZBBreloSearchEngine& search) {
             const auto byIndex = colours(search);
             return byIndex.value(greenColour) == "1" && !byIndex.contains(blueColour);
         }},
        {"a file moved",
         [&] {
             ASSERT_TRUE(QDir().mkpath(QFileInfo(moved).path()));
             ASSERT_TRUE(QFile::rename(homePath("Changing/x.png"), moved));
         },
         [&](ZBBreloSearchEngine& search) {
             search.updateStoredFolderResults({homePath("Changing"), homePath("Changing/Moved")});
             return search.resultCount() == 2 && search.filesAtPath(homePath("Changing")) == 2
                    && search.filesAtPath(homePath("Changing/Moved")) == 1;
         }},
    };
    engine = finishedSearch(url);
    ASSERT_TRUE(engine);
    ASSERT_EQ(counted(*engine->zenTagsSorted()), (QMap<QString, int>{{"kite", 2}}));
    for (const Change& change : changes) {
        SCOPED_TRACE(change.what);
        change.make();
        ASSERT_FALSE(testing::Test::HasFatalFailure());
        const bool followed = waitFor([&] {
            engine->refreshSearch();
            engine = finishedSearch(url);
            return engine && change.counted(*engine);
        });
        EXPECT_TRUE(followed);
    }
}

// A cached rating reads as QVariant::toFloat reads it, whatever its type: the whole numbers the
// index keeps, whole numbers too large for a float to hold exactly, reals, and values from outside.
TEST(ResultFacts, RatingsReadAsTheirConversionReadsThem)
{
    const QVariant values[] = {QVariant(qlonglong(4)),
                               QVariant(qlonglong(-3)),
                               QVariant(qlonglong(1) << 24),
                               QVariant(-(qlonglong(1) << 24)),
                               QVariant((qlonglong(1) << 24) + 1),
                               QVariant(qlonglong(123456789012345)),
                               QVariant(4.995),
                               QVariant(5.5f),
                               QVariant(3),
                               QVariant(QStringLiteral("4.5")),
                               QVariant(true),
                               QVariant()};
    for (const QVariant& value : values)
        EXPECT_EQ(ratingOfCachedValue(value), value.toFloat())
            << (value.isValid() ? value.typeName() : "invalid") << " " << value.toString().toStdString();
}

} // namespace
