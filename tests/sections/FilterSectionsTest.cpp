/*
 * Drives two filter sections with replies delivered by hand, so that no server or real delay is
 * involved. The text search tests type into a line edit, move a hand-driven clock to the edge of
 * the typing pause and read the window's state and history to see whether a search began. The
 * colours tests post progress texts through the notification centre and compare counts, visibility
 * and heights with those of the idle section. In both fixtures the section is named before it is
 * added to the controller, and a state is set before any reply is delivered.
 */
#include "SectionsTestSupport.h"

#include "clouds/VKPaletteView.h"
#include "sections/VKPaletteSectionViewController.h"
#include "sections/VKSpotlightSectionViewController.h"

#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>

// The text search's typing pause and the replies that arrive during it, and the colours section's
// progress and colour look-up.

namespace {

using namespace SearchClientTest;
using namespace SectionsTest;

// The middle word is a placeholder for the typed text, which goes in percent-encoded: typing "s&="
// turns "ss=xxxSearchStringxxx&" into "ss=s%26%3D&".
const QString kSearchTemplate = QStringLiteral("con=~&ss=xxxSearchStringxxx&");

class TextSearchTest : public SearchClientFixture {
protected:
    // Declaration order matters here: the timer is built on the clock, and the section, declared
    // last, is destroyed first, while the field it points to still exists.
    double clock = 0;
    // The section owns the timer through the unique_ptr below; this plain pointer only lets the
    // tests move time and must not be deleted.
    ClockTimer* timer = new ClockTimer(clock);
    QLineEdit field;
    VKSpotlightSectionViewController search{&field, nullptr, nullptr, std::unique_ptr<VKOneShotTimer>(timer)};

    void SetUp() override
    {
        search.section()->setSectionName("spotlightList");
        controller->addSection(search.sectionRef());
        controller->setSearchStateURL("con=~&", true);
        // This reply hands the section its search template. Without one, typing would start no
        // search, as the last test of this fixture shows.
        deliver(search, reply({item("search", "0", kSearchTemplate)}, {{"searchString", ""}}));
    }

    // Types text into the field at time t, as the user does.
    void typeAt(double t, const char* text)
    {
        // Time moves first, so a pause that ends before t is over by the time the new keys arrive.
        timer->advanceTo(t);
        QTest::keyClicks(&field, text);
    }
};

TEST_F(TextSearchTest, ThePauseAfterTheLastKeyStartsOneSearch)
{
    struct Case {
        const char* name;
        std::vector<std::pair<double, const char*>> keys;
        // Counted in seconds from the first key. The single key is searched 1.2 after it, the
        // three keys at 2.0, which is 1.0 after the last of them.
        double searchAt;
        const char* state;
    };
    const std::vector<Case> cases{
        {"one key", {{0.0, "x"}}, 1.2, "con=~&ss=x&uti=tree_public.image&"},
        {"three keys half a second apart", {{0.0, "s"}, {0.5, "&"}, {1.0, "="}}, 2.0, "con=~&ss=s%26%3D&uti=tree_public.image&"},
    };
    for (const Case& c : cases) {
        field.clear();
        // The clock runs on from case to case, so each start is relative to it: the first case
        // starts at 10 and searches at 11.2, the second starts at 21.2 and searches at 23.2.
        const double start = clock + 10.0;
        const int historyBefore = controller->history().count();
        for (const auto& [at, key] : c.keys)
            typeAt(start + at, key);
        // One hundredth before the deadline the pause must still be pending; together with the
        // next step this pins the deadline from both sides.
        timer->advanceTo(start + c.searchAt - 0.01);
        EXPECT_EQ(controller->history().count(), historyBefore) << c.name << ": no search before the pause ends";
        EXPECT_TRUE(search.typingTimerPending()) << c.name;
        timer->advanceTo(start + c.searchAt);
        EXPECT_EQ(controller->history().count(), historyBefore + 1) << c.name << ": one search";
        EXPECT_EQ(controller->searchStateURL(), c.state) << c.name;
        EXPECT_FALSE(search.typingTimerPending()) << c.name;
    }
}

TEST_F(TextSearchTest, AReplyDuringThePauseLeavesTheUsersTextAlone)
{
    typeAt(0.0, "sea");
    // The answer to the search before this one arrives while the user types on.
    deliver(search, reply({item("search", "0", kSearchTemplate)}, {{"searchString", "old"}}));
    EXPECT_EQ(field.text(), "sea");
    // The added key restarts the pause, so the search is due at 0.5 + 1.0 = 1.5 and carries all
    // four letters.
    typeAt(0.5, "l");
    timer->advanceTo(1.5);
    EXPECT_EQ(controller->searchStateURL(), "con=~&ss=seal&uti=tree_public.image&") << "what the user typed is searched";

    // With no pause pending the field shows the reply's text, or nothing without one.
    deliver(search, reply({item("search", "0", kSearchTemplate)}, {{"searchString", "seal"}}));
    EXPECT_EQ(field.text(), "seal");
    deliver(search, reply({item("search", "0", kSearchTemplate)}));
    EXPECT_EQ(field.text(), "");
    EXPECT_FALSE(search.typingTimerPending()) << "a text the reply sets is not typing";
}

TEST_F(TextSearchTest, WithoutATemplateThePauseSearchesNothing)
{
    // A reply without items replaces the one from SetUp, and the template goes with it.
    deliver(search, reply({}));
    const QString before = controller->searchStateURL();
    typeAt(0.0, "x");
    timer->advanceTo(1.2);
    EXPECT_EQ(controller->searchStateURL(), before);
}

class PaletteSectionTest : public SearchClientFixture {
protected:
    // Declared before the section, which holds a pointer to it, so that it outlives the section.
    RecordingSectionWindow window;
    VKPaletteSectionViewController palette{&window};

    void SetUp() override
    {
        palette.section()->setSectionName("paletteList");
        palette.resize(300, 200);
        controller->addSection(palette.sectionRef());
        controller->setSearchStateURL("con=~&", true);
    }
};

TEST_F(PaletteSectionTest, ProgressCountsShowTheProgressViewWhileWorkIsLeft)
{
    deliver(palette, reply({item("totalDocs", "4"), item("3", "2"), item("40", "1")}, {{"numberOfResults", 4}}));
    EXPECT_EQ(window.paletteUpdates, 1) << "the selections panel redraws its colours";
    // The height without the progress view is the base for every case below.
    const int closedHeight = palette.height();
    ASSERT_TRUE(palette.progressView()->isHidden()) << "nothing to do at start";

    struct Case {
        const char* progress;
        int done, toDo;
        // Progress is shown only while the two counts differ: "4_5" shows it, "5_5" and "0_0" hide
        // it. The order of the cases matters, since each "x" is judged by the counts left by the
        // case before it.
        bool shown;
    };
    // A text without "_" keeps the counts it had.
    for (const Case& c : {Case{"4_5", 4, 5, true}, Case{"x", 4, 5, true}, Case{"5_5", 5, 5, false}, Case{"x", 5, 5, false},
                          Case{"0_0", 0, 0, false}}) {
        NotificationCenter::defaultCenter().postNotification("ZBNotificationPaletteInfo", QString::fromLatin1(c.progress));
        EXPECT_EQ(palette.numCalculated(), c.done) << c.progress;
        EXPECT_EQ(palette.numToDo(), c.toDo) << c.progress;
        EXPECT_EQ(!palette.progressView()->isHidden(), c.shown) << c.progress;
        EXPECT_EQ(palette.height(), closedHeight + (c.shown ? VKPaletteSectionViewController::kProgressViewHeight : 0)) << c.progress;
        EXPECT_FLOAT_EQ(palette.disclosedHeight(), float(palette.height())) << c.progress;
        // QRect::bottom() is y + height - 1, hence the + 1. The cloud must reach the section's
        // lower edge whether or not the progress view takes room above it.
        EXPECT_EQ(palette.paletteView()->geometry().bottom() + 1, palette.height()) << c.progress;
    }
    // The loop ended with the progress hidden at "0_0", so work is announced again before the
    // indicator and its text are read.
    NotificationCenter::defaultCenter().postNotification("ZBNotificationPaletteInfo", QStringLiteral("4_5"));
    EXPECT_EQ(palette.progressIndicator()->maximum(), 5);
    EXPECT_EQ(palette.progressIndicator()->value(), 4);
    EXPECT_TRUE(palette.numToDoTextField()->text().contains("4 of 5")) << palette.numToDoTextField()->text().toStdString();
    EXPECT_EQ(palette.paletteView()->y(), 37 + VKPaletteSectionViewController::kProgressViewHeight) << "the cloud below the progress";
}

TEST_F(PaletteSectionTest, ColourIndexFindsOnlyShortNumberTitles)
{
    // "007" stands before "7" and would also read as the number 7, so a look-up by value alone
    // would stop at the wrong item. Likewise "x" and "alpha" convert to 0 in a failed number
    // conversion, yet index 0 must find nothing. Index 3 matches only the count of "12", which is
    // not a title.
    deliver(palette, reply({item("totalDocs", "9"), item("007", "1"), item("x", "1"), item("7", "2"), item("12", "3"),
                            item("alpha", "1")}));
    struct Case {
        int index;
        const char* title;
    };
    for (const Case& c : {Case{7, "7"}, Case{12, "12"}, Case{0, nullptr}, Case{3, nullptr}}) {
        const QVariantMap found = palette.dictionaryForRawColourIndex(c.index);
        if (c.title)
            EXPECT_EQ(found.value("title").toString(), c.title) << c.index;
        else
            EXPECT_TRUE(found.isEmpty()) << c.index << " found " << found.value("title").toString().toStdString();
    }
}

} // namespace
