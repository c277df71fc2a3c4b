/*
 * Asks a running server for its filter lists and checks both what each row shows and what its
 * click would do. The suite's setup makes the files, starts the server and waits until the lists
 * report them; the tests then share that server. A test builds a search state, sends it with
 * list() and turns the urls in the reply back into states with stateOf. Several send such a state
 * again, to see the chosen row turn into one that removes its filter. The counts rest on the
 * setup's files, and a test that changes a user default has to put it back.
 */
#include "ServerTestSupport.h"

#include "documents/DocumentsFixture.h"
#include "documents/palettes/ZBPaletteCache.h"
#include "search/SearchStateFixture.h"
#include "server/ZBServer.h"
#include "xelvar/Xelvar.h"

#include <gtest/gtest.h>

// The tag, keyword-search, palette, size and rating lists through the running server: tags and
// ratings written to the files, the index and the engines' facets, each item's url read back as
// the state a click would make.

namespace {

using namespace DocumentsTest;
using namespace ServerTest;

// The expected count is text, as the reply is read, so a row without results has to say "0" and
// cannot leave the count out.
struct CountCase {
    const char* title;
    const char* count;
    const char* status;
};

// Checks only the rows named in cases, so a test can pick the telling ones; the full set and order
// of rows is checked apart with titlesOf.
void expectCounts(const QVariantMap& reply, const QString& categoryID, std::initializer_list<CountCase> cases)
{
    for (const CountCase& c : cases) {
        const QVariantMap item = itemTitled(reply, categoryID, QString::fromUtf8(c.title));
        EXPECT_EQ(item.value("count").toString(), c.count) << c.title;
        EXPECT_EQ(item.value("status").toString(), c.status) << c.title;
    }
}

// Lists/a.png 30x20 {sea, sand} rated 4; Lists/b.jpg 20x20 {sea} rated 2; Lists/c.png 8x6 {rock};
// Lists/notes.txt; Lists/Sub/d.png 8x6 {sea}; TagLimits/m.png with 25 tags (a folder no other suite
// lists: a search of it made before m.png existed would keep its results).
class FilterListsTest : public SearchStateTest {
protected:
    // Runs once for the whole suite, so the tests must not alter these files or their tags.
    static void SetUpTestSuite()
    {
        // Registered defaults answer only for keys that have no value of their own. Removing a
        // key, as the tag limit test does, therefore brings the registered value back.
        UserDefaults::standardUserDefaults().registerDefaults(ZBServer::defaultServerPrefs());
        makeImage(homePath("Lists/a.png"), QSize(30, 20));
        makeImage(homePath("Lists/b.jpg"), QSize(20, 20));
        makeImage(homePath("Lists/c.png"));
        makeFile(homePath("Lists/notes.txt"), "not an image");
        makeImage(homePath("Lists/Sub/d.png"));
        makeImage(homePath("TagLimits/m.png"));
        // The names are padded to two digits, t01 to t25.
        QStringList many;
        for (int i = 1; i <= 25; ++i)
            many.append(QString("t%1").arg(i, 2, 10, QChar('0')));
        ASSERT_FALSE(Xelvar::setUserTags(QStringList{"sea", "sand"}, homePath("Lists/a.png")).has_value());
        ASSERT_FALSE(Xelvar::setUserTags(QStringList{"sea"}, homePath("Lists/b.jpg")).has_value());
        ASSERT_FALSE(Xelvar::setUserTags(QStringList{"rock"}, homePath("Lists/c.png")).has_value());
        ASSERT_FALSE(Xelvar::setUserTags(QStringList{"sea"}, homePath("Lists/Sub/d.png")).has_value());
        ASSERT_FALSE(Xelvar::setUserTags(many, homePath("TagLimits/m.png")).has_value());
        ASSERT_FALSE(Xelvar::setRating(4, homePath("Lists/a.png")).has_value());
        ASSERT_FALSE(Xelvar::setRating(2, homePath("Lists/b.jpg")).has_value());
        ASSERT_TRUE(startServer(homePath("TagLimits/m.png")));
        // The tags too, when the server ran before these files were made.
        const QVariantMap sea = resultsOnceSeen(stateArg(seaSearch()),
                                                [](const QVariantMap& reply) { return reply.value("numberOfResults").toLongLong() == 3; });
        // The three are a.png, b.jpg and Sub/d.png: a search in the folder reaches its subfolder
        // too.
        ASSERT_EQ(sea.value("numberOfResults").toLongLong(), 3);
        // The tag, rating and size facts reach the caches the lists read some time after the
        // index took the files. No refresh here: a list must pick them up by itself once they come.
        const auto countOf = [](const char* command, const char* category, const char* title) {
            return itemTitled(list(command, seaSearch()), category, QString::fromUtf8(title)).value("count").toString();
        };
        // Kept outside the lambda so that a timeout can report the last values seen.
        QStringList seen;
        // Asks again until all seven values fit in the same round. After the four tag rows come 2
        // files with at least one star (rated 4 and 2), 3 tiny images and the 25 tags of m.png.
        ASSERT_TRUE(waitFor([&] {
            seen = titlesOf(list("tagsList", listing()), "s_tag_user")
                   << countOf("ratingList", "s_imageRating", "★") << countOf("sizeList", "s_imageSize", "tiny")
                   << list("tagsList", state(folderArg("TagLimits"))).value("totalTags").toString();
            return seen == QStringList{" tagged ", "rock", "sand", "sea", "2", "3", "25"};
        }, std::chrono::seconds(60))) << "the lists took the fixture's tags, ratings and sizes: " << seen.join(u',').toStdString();
    }

    // The two searches most tests start from: everything in Lists, and the three files there
    // tagged sea.
    static ZBSearchStateRef listing() { return state(folderArg("Lists")); }
    static ZBSearchStateRef seaSearch() { return state(folderArg("Lists") + "wt=sea&"); }

    // Sends one list command for a search and returns the finished reply. Whatever is passed in
    // more is put straight after the state, so each part has to end with its own "&".
    static QVariantMap list(const char* command, const ZBSearchStateRef& search, const QString& more = QString())
    {
        return finishedReply(QString("cmd=%1&").arg(command) + stateArg(search) + more);
    }
};

// With sea in the search, that tag appears twice: as a selected item and as a row of the tag list.
// Clicking either removes it, while clicking another tag adds to the search.
TEST_F(FilterListsTest, TagsOfASearchWithATag)
{
    const QVariantMap reply = list("tagsList", seaSearch());
    EXPECT_EQ(reply.value("tabName").toString(), "tagsList");
    EXPECT_EQ(reply.value("mainCategoryID").toString(), "s_tag_user");
    // Only the tags of the three results count, sea and sand; rock belongs to c.png, which is not
    // among them.
    EXPECT_EQ(reply.value("totalTags").toString(), "2");
    EXPECT_EQ(reply.value("sectionSummary").toString(), "sea");
    EXPECT_TRUE(stateOf(reply.value("clearSection"))->searchTags().isEmpty());

    const QVariantMap selected = itemTitled(reply, "s_selected", "sea");
    EXPECT_EQ(selected.value("iURL").toString(), "images/tag.png");
    EXPECT_EQ(selected.value("count").toString(), "x");
    EXPECT_EQ(selected.value("clickRemoves").toString(), "yes");
    EXPECT_TRUE(stateOf(selected.value("url"))->searchTags().isEmpty());
    // Removing the tag drops nothing else: the search stays in its folder.
    EXPECT_EQ(stateOf(selected.value("url"))->constraintFolders(), QStringList{homePath("Lists")});

    EXPECT_EQ(titlesOf(reply, "s_tag_user"), (QStringList{"sand", "sea"})) << "no show-tagged item with search tags";
    const QVariantMap sea = itemTitled(reply, "s_tag_user", "sea");
    // All three results carry sea, but only a.png carries sand as well, which gives 3 and 1.
    EXPECT_EQ(sea.value("count").toString(), "3");
    EXPECT_EQ(sea.value("clickRemoves").toString(), "yes");
    EXPECT_TRUE(stateOf(sea.value("url"))->searchTags().isEmpty());
    const QVariantMap sand = itemTitled(reply, "s_tag_user", "sand");
    EXPECT_EQ(sand.value("count").toString(), "1");
    EXPECT_FALSE(sand.contains("clickRemoves"));
    // The order of tags in a state is not part of the contract, so they are sorted before
    // comparing.
    QStringList added = stateOf(sand.value("url"))->searchTags();
    added.sort();
    EXPECT_EQ(added, (QStringList{"sand", "sea"}));
}

// The " tagged " row is a switch: its click limits the search to tagged files, and in that search
// the same row switches the limit off. It also stays in the list under each filter tried here,
// even one that no tag matches.
TEST_F(FilterListsTest, ShowTaggedItemAndFilter)
{
    const QVariantMap reply = list("tagsList", listing());
    EXPECT_EQ(reply.value("sectionSummary").toString(), "");
    // With no tag in the search there is nothing to clear, so the key is absent, whereas the
    // summary is still read as empty text.
    EXPECT_FALSE(reply.contains("clearSection"));
    const QVariantMap tagged = itemTitled(reply, "s_tag_user", " tagged ");
    EXPECT_EQ(tagged.value("count").toString(), "1");
    EXPECT_FALSE(tagged.contains("clickRemoves"));
    EXPECT_EQ(tagged.value("status").toString(), "Show only files with tags or keywords");
    const ZBSearchStateRef taggedOnly = stateOf(tagged.value("url"));
    EXPECT_TRUE(taggedOnly->isShowingTaggedDocuments());

    // Sends the state the click would make, to see the row from the other side.
    const QVariantMap again = list("tagsList", taggedOnly);
    const QVariantMap clear = itemTitled(again, "s_tag_user", " tagged ");
    EXPECT_EQ(clear.value("clickRemoves").toString(), "yes");
    EXPECT_EQ(clear.value("status").toString(), "Show all files, tagged or not");
    EXPECT_FALSE(stateOf(clear.value("url"))->isShowingTaggedDocuments());

    struct Case {
        const char* filter;
        QStringList titles;
    };
    const Case cases[] = {
        {"", {" tagged ", "rock", "sand", "sea"}},
        {"s", {" tagged ", "sand", "sea"}},           // one letter begins the name
        {"S", {" tagged ", "sand", "sea"}},           // the filter is lower-cased
        {"ea", {" tagged ", "sea"}},                  // longer ones occur in it
        {"xxxFILTERxxx", {" tagged ", "rock", "sand", "sea"}},   // the client's unfilled placeholder
        {"zz", {" tagged "}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(titlesOf(list("tagsList", listing(), QString("filter=") + c.filter + "&"), "s_tag_user"), c.titles)
            << c.filter;

    // A tag of the search stays listed whatever the filter.
    EXPECT_EQ(titlesOf(list("tagsList", seaSearch(), "filter=sa&"), "s_tag_user"), (QStringList{"sand", "sea"}));
    // The tag sea stays although it does not begin with r, and rock is missing although it does,
    // because no result of this search has it.
    EXPECT_EQ(titlesOf(list("tagsList", seaSearch(), "filter=r&"), "s_tag_user"), QStringList{"sea"});
}

// A limit of n lists n - 1 tags: a limit of 22 lists 21 and a client limit of 5 lists 4, while 1
// and 0 both list none. When the client sends a limit it wins over the user default, and below
// zero or above 3000 it means the most, enough here for all 25 tags.
TEST_F(FilterListsTest, TagLimitsListOneFewer)
{
    const ZBSearchStateRef many = state(folderArg("TagLimits"));
    // An empty userDefault removes the stored value, and a null clientLimit leaves the limit out
    // of the search state.
    struct Case {
        const char* what;
        std::optional<qint64> userDefault;
        const char* clientLimit;
        qsizetype listed;
    };
    const Case cases[] = {
        {"the registered default of 100", std::nullopt, nullptr, 25},
        {"a default below 20 counts as 20", 5, nullptr, 19},
        {"a default of 22", 22, nullptr, 21},
        {"the client's own limit", 22, "5", 4},
        {"a client limit of 1", std::nullopt, "1", 0},
        {"a client limit of 0", std::nullopt, "0", 0},
        {"a negative client limit is the most", 5, "-2", 25},
        {"a client limit above 3000 is the most", 5, "9999", 25},
    };
    for (const Case& c : cases) {
        if (c.userDefault)
            UserDefaults::standardUserDefaults().setInteger(*c.userDefault, "ZBMaximumNumberOfTags");
        else
            UserDefaults::standardUserDefaults().removeObjectForKey("ZBMaximumNumberOfTags");
        // The client's limit travels inside the search state as a metadata value, not as an
        // argument of the command.
        const ZBSearchStateRef search = c.clientLimit ? many->searchStateWithNewMetaData(c.clientLimit, "m_numU") : many;
        const QVariantMap reply = list("tagsList", search);
        // The total counts the tags found, so the limit does not change it.
        EXPECT_EQ(reply.value("totalTags").toString(), "25") << c.what;
        QStringList tags = titlesOf(reply, "s_tag_user");
        // The switch row is no tag and does not count towards the limit.
        tags.removeAll(" tagged ");
        EXPECT_EQ(tags.size(), c.listed) << c.what;
    }
    // The defaults are shared by the whole process, and the last case leaves 5 behind, which would
    // shorten the tag lists of later tests.
    UserDefaults::standardUserDefaults().removeObjectForKey("ZBMaximumNumberOfTags");
}

// The list offers one field for names and contents and one for file names only. The text typed so
// far shows in the field that matches the search's flags, and the other field stays empty.
TEST_F(FilterListsTest, KeywordSearchFieldsAndRecentSearches)
{
    // With all three flags set the text belongs to the names and contents field; further down, the
    // last flag alone makes it a file-name search.
    const ZBSearchStateRef search = listing()->searchStateWithNewSearchString("dune", true, true, true);
    const QVariantMap reply = list("spotlightList", search);
    EXPECT_EQ(reply.value("tabName").toString(), "resultsList");
    EXPECT_EQ(reply.value("mainCategoryID").toString(), "s_spotlight");
    EXPECT_TRUE(stateOf(reply.value("noSearchStringURL"))->searchString().isEmpty());
    // Dropping the text keeps the folder.
    EXPECT_EQ(stateOf(reply.value("noSearchStringURL"))->constraintFolders(), QStringList{homePath("Lists")});

    // Each category becomes one ID:cellID:title string, so a single comparison covers the order,
    // the kind of cell and any extra category.
    QStringList cells;
    for (const QVariant& category : reply.value("categoriesList").toList())
        cells.append(category.toMap().value("ID").toString() + ":" + category.toMap().value("cellID").toString() + ":"
                     + category.toMap().value("title").toString());
    // Nobody searched in this profile: no recent searches are offered, and their categories,
    // empty, are left out. The titles are this system's words.
    EXPECT_EQ(cells, (QStringList{"s_spotlight:search:Index Search", "s_fileName:search:File name Search"}));

    const QVariantMap spotlight = itemsOf(reply, "s_spotlight").value(0).toMap();
    EXPECT_EQ(spotlight.value("title").toString(), "dune");
    EXPECT_EQ(spotlight.value("count").toString(), "Search names and contents");
    const ZBSearchStateRef typed = stateOf(spotlight.value("url"));
    // The row's title shows the current text, but its url holds a placeholder where the client
    // puts what the user types next.
    EXPECT_EQ(typed->searchString(), "xxxSearchStringxxx");
    EXPECT_TRUE(typed->searchContents() && typed->searchMetaData() && typed->searchFileNames());

    // If the row were missing, value(0) would give an empty map and the title check would pass all
    // the same; the url checks below are what prove that the row is there.
    const QVariantMap fileName = itemsOf(reply, "s_fileName").value(0).toMap();
    EXPECT_EQ(fileName.value("title").toString(), "") << "the text went to the contents field";
    const ZBSearchStateRef names = stateOf(fileName.value("url"));
    EXPECT_EQ(names->searchString(), "xxxSearchStringxxx");
    EXPECT_FALSE(names->searchContents() || names->searchMetaData());
    EXPECT_TRUE(names->searchFileNames());


    // A file-name search shows its text in the file-name field.
    const QVariantMap byName =
        list("spotlightList", listing()->searchStateWithNewSearchString("dune", false, false, true));
    EXPECT_EQ(itemsOf(byName, "s_fileName").value(0).toMap().value("title").toString(), "dune");
    EXPECT_EQ(itemsOf(byName, "s_spotlight").value(0).toMap().value("title").toString(), "");
}

// Follows the palette rows from an unfiltered folder to a chosen colour and back. Besides colours,
// the list holds the rows totalDocs and alpha, whose clicks have to be treated differently.
TEST_F(FilterListsTest, PaletteRowsAndTheirUrls)
{
    // A listing, so that a colour added to the state still lists the same images.
    const ZBSearchStateRef folder = listing()->searchStateWithNewFinderListing(true, false);
    // New images get their palettes from the palette passes, the first of which the program runs
    // only half a minute after start: the test runs them itself (a pass leaves alone the palettes
    // that are up to date).
    QVariantMap reply;
    // Runs a pass in each round and asks again, until the listing's own three images, a.png, b.jpg
    // and c.png, are counted. The image in Sub is not among them.
    ASSERT_TRUE(waitFor([&] {
        ZBPaletteCache::runPalettePass();
        reply = list("paletteList", folder);
        return itemTitled(reply, "s_palette", "totalDocs").value("count").toString() == "3";
    }, std::chrono::seconds(60))) << "every image's palette was computed";
    EXPECT_EQ(reply.value("tabName").toString(), "paletteList");
    EXPECT_FALSE(reply.contains("clearSection"));
    EXPECT_FALSE(reply.contains("sectionSummary"));
    EXPECT_FALSE(reply.contains("removeGeniusSearch"));

    const QString templateURL = reply.value("colorMatchFromCurrentURL").toString();
    EXPECT_TRUE(templateURL.contains("xxxColorsxxx")) << "the client replaces the placeholder literally";
    // Before it is filled in, the placeholder is read back as an ordinary colour, so the template
    // has to survive parsing as a state.
    EXPECT_EQ(stateOf(templateURL)->colours(), QStringList{"xxxColorsxxx"});
    EXPECT_TRUE(stateOf(templateURL)->isFinderListing());
    const ZBSearchStateRef allDocs = stateOf(reply.value("colorMatchAllDocsURL"));
    EXPECT_EQ(allDocs->colours(), QStringList{"xxxColorsxxx"});
    // The template for all documents leaves the folder and the listing behind and searches the
    // preferred locations instead.
    EXPECT_EQ(allDocs->constraintFolders(), QStringList{"ZBPrefLoc"});
    EXPECT_FALSE(allDocs->isFinderListing());

    // The count of documents is no colour: its click leaves the search unchanged, where it would
    // otherwise have become a similar-colour search for the palette "totalDocs".
    const QVariantMap total = itemTitled(reply, "s_palette", "totalDocs");
    EXPECT_EQ(total.value("url").toString(), reply.value("searchURL").toString());
    EXPECT_TRUE(stateOf(total.value("url"))->colours().isEmpty());
    EXPECT_TRUE(stateOf(total.value("url"))->entirePaletteToMatch().isNull());
    // "alpha" asks for images with transparency, never for a colour or a palette.
    const ZBSearchStateRef alpha = stateOf(itemTitled(reply, "s_palette", "alpha").value("url"));
    EXPECT_EQ(alpha->colours(), QStringList{"alpha"});
    EXPECT_FALSE(alpha->isNonGeniusColorSearch());
    EXPECT_TRUE(alpha->entirePaletteToMatch().isNull());
    // The listing is switched off and a tag added to turn the state into an index search, whose
    // query then has to carry the transparency condition.
    EXPECT_TRUE(alpha->searchStateWithNewFinderListing(false, false)->searchStateByAddingTag("sea")->mdQueryString().contains(
        "(kNembicPalette == \"a*\")"));

    // Which colour the test images yield is not fixed here: any row other than the two special
    // ones will do, and the last one found is used.
    QString colour;
    for (const QString& title : titlesOf(reply, "s_palette")) {
        if (title != "totalDocs" && title != "alpha")
            colour = title;
    }
    // Without a colour row the rest would have nothing to click, so the test stops here.
    ASSERT_FALSE(colour.isEmpty()) << "the images' colour";
    const QVariantMap colourItem = itemTitled(reply, "s_palette", colour);
    EXPECT_FALSE(colourItem.contains("clickRemoves"));
    const ZBSearchStateRef withColour = stateOf(colourItem.value("url"));
    EXPECT_EQ(withColour->colours(), QStringList{colour});
    // The row's title is the colour's number as text, and the state has to give back the same
    // number.
    EXPECT_EQ(withColour->firstNonGeniusColor(), colour.toInt());

    // A new engine: its images' palettes are gathered again.
    QVariantMap chosen;
    // The reply may come before the chosen colour's row is filled, so the test asks again until
    // that row has a url.
    ASSERT_TRUE(waitFor([&] {
        chosen = list("paletteList", withColour);
        return itemTitled(chosen, "s_palette", colour).contains("url");
    }, std::chrono::seconds(60)));
    EXPECT_EQ(chosen.value("sectionSummary").toString(), "Colours chosen");
    EXPECT_TRUE(stateOf(chosen.value("clearSection"))->colours().isEmpty());
    const QVariantMap remove = itemTitled(chosen, "s_palette", colour);
    EXPECT_EQ(remove.value("clickRemoves").toString(), "yes");
    EXPECT_TRUE(stateOf(remove.value("url"))->colours().isEmpty());
}

// A search can hold a whole palette next to a plain colour. Dropping the similar-colour search
// takes away the palette and keeps 12.
TEST_F(FilterListsTest, SimilarColourSearchCanBeDropped)
{
    const QString palette = "xs.12.40.7.txxxb";
    const QVariantMap reply = list("paletteList", seaSearch()->searchStateWithColours({palette, "12"}));
    const ZBSearchStateRef dropped = stateOf(reply.value("removeGeniusSearch"));
    EXPECT_EQ(dropped->colours(), QStringList{"12"});
    const QVariantMap item = itemTitled(reply, "s_palette", "removeGeniusSearch");
    // The same url is offered twice, as a key of the reply and as a row of the list, and the two
    // must not drift apart.
    EXPECT_EQ(item.value("url"), reply.value("removeGeniusSearch"));
    EXPECT_EQ(item.value("clickRemoves").toString(), "yes");
    EXPECT_EQ(item.value("count").toString(), "");
    const ZBSearchStateRef genius = stateOf(reply.value("colorMatchFromCurrentURLGenius"));
    // In this template the placeholder takes the palette's place and 12 stays, so another image's
    // palette can be put in without losing the chosen colour.
    EXPECT_EQ(genius->colours(), (QStringList{"xxxColorsxxx", "12"}));
}

// Sizes and shapes share one category, so an image counts once under each: b.jpg is both tiny and
// square. Rows without results are listed too, with a count of 0.
TEST_F(FilterListsTest, SizesCountTheResultsWithTheirStatus)
{
    // a 30x20 (35mm), b 20x20 (square), d 8x6 (4:3), all tiny.
    const QVariantMap reply = list("sizeList", seaSearch());
    EXPECT_EQ(reply.value("tabName").toString(), "sizeList");
    EXPECT_EQ(reply.value("mainCategoryID").toString(), "s_imageSize");
    EXPECT_EQ(reply.value("sectionSummary").toString(), "");
    EXPECT_FALSE(reply.contains("clearSection"));
    EXPECT_EQ(titlesOf(reply, "s_imageSize"), (QStringList{"tiny", "small", "medium", "medium+", "large", "xlarge",
                                                           "narrow", "tall", "square", "4:3", "35mm", "16:9", "wide"}));
    // The status has separate wordings for none, one and all of the results; these rows bring up
    // each of them.
    expectCounts(reply, "s_imageSize", {
        {"tiny", "3", "All 3 images are tiny"},
        {"small", "0", "No images are small"},
        {"square", "1", "One image is square in shape"},
        {"wide", "0", "No images are wide in shape"},
    });
    const ZBSearchStateRef square = stateOf(itemTitled(reply, "s_imageSize", "square").value("url"));
    // The filter's bounds take in b.jpg, whose ratio is 20/20 = 1. They leave out d.png at 8/6,
    // about 1.33, and a.png at 30/20 = 1.5.
    EXPECT_EQ(square->sizeAndShapeFilters(), QStringList{"a0.9t1.15"});

    const QVariantMap chosen = list("sizeList", square);
    // The summary shows the upper bound 1.15 as 1.1, so it is text for display and cannot stand in
    // for the filter itself.
    EXPECT_EQ(chosen.value("sectionSummary").toString(), "square (aspect ratio 0.9 to 1.1)");
    EXPECT_TRUE(stateOf(chosen.value("clearSection"))->sizeAndShapeFilters().isEmpty());
    const QVariantMap item = itemTitled(chosen, "s_imageSize", "square");
    EXPECT_EQ(item.value("clickRemoves").toString(), "yes");
    EXPECT_TRUE(stateOf(item.value("url"))->sizeAndShapeFilters().isEmpty());
    // One result, and the filter that holds it holds them all.
    EXPECT_EQ(item.value("status").toString(), "All 1 images are square in shape");
}

// Each row counts the images with at least that many stars. The 4 of a.png counts in the first
// four rows and the 2 of b.jpg in the first two, so one star gives 2, three give 1 and five give
// 0. The unrated d.png counts in none.
TEST_F(FilterListsTest, RatingsFromOneToFiveStars)
{
    // a rated 4, b rated 2, d unrated.
    const QVariantMap reply = list("ratingList", seaSearch());
    EXPECT_EQ(reply.value("tabName").toString(), "ratingList");
    EXPECT_EQ(titlesOf(reply, "s_imageRating"), (QStringList{"★", "★★", "★★★", "★★★★", "★★★★★"}));
    expectCounts(reply, "s_imageRating", {
        {"★", "2", "2 images are rated 1 or higher"},
        {"★★★", "1", "One image is rated 3 or higher"},
        {"★★★★★", "0", "No images are rated 5 or higher"},
    });
    // Without a rating in the search this list leaves the summary out.
    EXPECT_FALSE(reply.contains("sectionSummary"));
    const ZBSearchStateRef two = stateOf(itemTitled(reply, "s_imageRating", "★★").value("url"));
    EXPECT_EQ(two->ratingString(), ">=2");

    const QVariantMap chosen = list("ratingList", two);
    EXPECT_EQ(chosen.value("sectionSummary").toString(), ">=2");
    EXPECT_TRUE(stateOf(chosen.value("clearSection"))->ratingString().isEmpty());
    const QVariantMap item = itemTitled(chosen, "s_imageRating", "★★");
    EXPECT_EQ(item.value("clickRemoves").toString(), "yes");
    EXPECT_TRUE(stateOf(item.value("url"))->ratingString().isEmpty());
    // Both remaining images reach two stars, so the chosen row reports all of them.
    EXPECT_EQ(item.value("status").toString(), "All 2 images are rated 2 or higher");
    const QVariantMap three = itemTitled(chosen, "s_imageRating", "★★★");
    EXPECT_FALSE(three.contains("clickRemoves"));
    // Clicking another rating replaces the chosen one; the state does not collect both conditions.
    EXPECT_EQ(stateOf(three.value("url"))->ratingString(), ">=3");
}

} // namespace
