/*
 * Checks the three texts made from a search state: one line for the browser, one line for other
 * clients, and the items of the summary category. Small helpers build states from a blank one,
 * since each setter returns a state that the next can be called on. Tables pair such states with
 * the expected text, and a loop compares each pair.
 */
#include "server/ZBServerReplies.h"

#include "search/SearchStateFixture.h"
#include "support/TestSupport.h"

#include <QDir>

#include <gtest/gtest.h>

// The texts that describe a search to the browser, to other clients, and as the summary category.

namespace {

using namespace ZBServerReplies;

ZBSearchStateRef blank()
{
    return ZBSearchState::blankSearchState();
}

ZBSearchStateRef tagged(const QStringList& tags)
{
    return blank()->searchStateWithNewTags(tags);
}

ZBSearchStateRef typed(const QString& type)
{
    return blank()->searchStateWithNewUTIs(ZBTagName::arrayOfUTIsToZBTagNames({type}));
}

// Expected is QString for a one-line description and QStringList for summary titles. Rows are
// filled by position, so the order of the fields matters.
template <typename Expected>
struct StateCase {
    const char* what;
    ZBSearchStateRef state;
    Expected expected;
};

class SearchSummaryTest : public SearchStateTest {};

TEST_F(SearchSummaryTest, TheBrowsersDescriptionNamesThePlaceThenEachPartInOrder)
{
    const QString folder = QDir::homePath() + "/Summary/Beach";
    QDir().mkpath(folder);
    // Text searched in contents and text searched in file names read alike here, as with "...";
    // only the summary tells them apart. For colours, one longer entry among them turns the count
    // into "similar colours".
    const StateCase<QString> cases[] = {
        {"nothing but the place", blank(), "Home"},
        {"the generic image type says nothing", typed("public.image"), "Home"},
        {"a file type", typed("public.jpeg"), "Home: JPEG"},
        {"tags", tagged({"sea", "sand"}), "Home: tagged sea, sand"},
        {"text", blank()->searchStateWithNewSearchString("wave", false, false, true), "Home: with \"wave\""},
        {"single colours", blank()->searchStateWithColours({"12", "30"}), "Home: with 2 colours"},
        {"a whole palette", blank()->searchStateWithColours({"12", "0a1b2c3d"}), "Home: with similar colours"},
        {"sizes", blank()->searchStateWithSizeAndShapeFilters({"s0.0t0.02", "a0.9t1.15"}), "Home: tiny, square"},
        {"rating", blank()->searchStateWithNewRating(">=3"), "Home: rated >=3"},
        {"all parts in their order",
         typed("public.png")->searchStateWithNewTags({"x"})->searchStateWithNewSearchString("w", true, false, false)
             ->searchStateWithNewRating(">=1"),
         "Home: PNG tagged x with \"w\" rated >=1"},
        {"a folder", blank()->searchStateWithNewContstraintFolders({folder})->searchStateWithNewTags({"x"}),
         "Beach: tagged x"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(voskSearchStateDescription(*c.state), c.expected) << c.what;
}

TEST_F(SearchSummaryTest, OtherClientsGetTheCrumbTrailWithTypesTagsAndText)
{
    EXPECT_EQ(searchStateDescription(*blank()), "Source item here in Home");
    const ZBSearchStateRef state =
        typed("public.jpeg")->searchStateWithNewTags({"x", "y"})->searchStateWithNewSearchString("w", true, false, false);
    // The spacing is part of the text: four spaces before the type and before the tags, three
    // before "With text:". A blank search ends right after the place.
    EXPECT_EQ(searchStateDescription(*state), "Source item here in Home    JPEG    tagged x, y   With text:w");
}

QStringList summaryTitles(const ZBSearchStateRef& state, const QDateTime& now = QDateTime::currentDateTime())
{
    ZBServerReply reply{{"categoriesDict", QVariantMap()}};
    addSearchState(reply, *state, now);
    QStringList titles;
    for (const QVariant& item : categoryDict("s_searchC", reply).value("items").toList()) {
        const QVariantMap map = item.toMap();
        // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value.
        EXPECT_EQ(map.value("url").toString(), "disabled") << map.value("title").toString().toStdString();
        titles.append(map.value("title").toString());
    }
    return titles;
}

TEST_F(SearchSummaryTest, TheSummaryListsEachPartOfTheSearchAsADisabledItem)
{
    const QString home = QDir::homePath();
    // The home location is one path: shown as it is, or as "~" when that is shorter than 25.
    const QString where = "Where: " + (home.size() > 25 ? QString("~") : home);
    // The part after the home path is 34 characters long, so the whole is over 25 wherever the
    // home lies.
    const QString deep = home + "/Summary/a folder with a long name";
    QDir().mkpath(deep);
    // The order of the titles is the summary's own, not that of the setters: text set last still
    // comes before the place, type and tags. Tags keep the order given, b before a.
    const StateCase<QStringList> cases[] = {
        {"only the place", blank(), {where}},
        {"tagged only, text in contents, tags and types in order",
         typed("public.png")->searchStateWithNewTaggedFiles(true)->searchStateWithNewTags({"b", "a"})
             ->searchStateWithNewSearchString("sea", true, false, false),
         {"User Tagged Documents Only", "Index: \"sea\"", where, "File Type: PNG", "tag: b", "tag: a"}},
        {"file-name text", blank()->searchStateWithNewSearchString("sea", false, false, true),
         {"File name: \"sea\"", where}},
        {"days back from now", blank()->searchStateWithNewDateRange(7.0, std::nullopt), {"Last 7 Days", where}},
        {"a range with an end", blank()->searchStateWithNewDateRange(2.0, 1.0), {"Yesterday", where}},
        {"a short folder as it is", blank()->searchStateWithNewContstraintFolders({"/tmp"}), {"Where: /tmp"}},
        {"a long folder with a tilde", blank()->searchStateWithNewContstraintFolders({deep}),
         {"Where: ~/Summary/a folder with a long name"}},
    };
    // An absent list of items would give no titles and skip the "disabled" check, but still fail
    // here, as each row expects at least its "Where" line.
    for (const auto& c : cases)
        EXPECT_EQ(summaryTitles(c.state), c.expected) << c.what;
}

} // namespace
