// The results section against a transport answered by hand: its query with paging, which replies
// it takes, and the texts it shows over the wheel.

#include "ResultsTestSupport.h"

#include "additions/NSColorRusksAdditions.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/layers/FakeClock.h"
#include "platform/layers/TextLayer.h"
#include "platform/plist/PlistView.h"
#include "platform/plist/PropertyList.h"
#include "searchclient/VKSectionViewController.h"

namespace {

using namespace ResultsTest;

// Feeds the section replies made by hand and checks the queries it sends, the replies it lets in
// and the texts over the wheel. A test sets a search state, derives the expected query from the
// range the wheel asks for, and answers exactly that query. Motion runs on a fake clock, so a
// position counts as reached once restAt() has moved the time on. The two states differ just in
// their folder, which lets a reply to one arrive while the other is current.
const QString kStateA = QStringLiteral("con=%2Fa&uti=tree_public.image&");
const QString kStateB = QStringLiteral("con=%2Fb&uti=tree_public.image&");

class ResultsSectionTest : public ResultsPaneFixture {
protected:
    FakeClock clock;

    // The range is read at the moment of the call, so a query that is needed later must be stored
    // before the wheel moves or the state changes.
    QString resultsQuery(const QString& state) const
    {
        const ZBCAController::Range range = wheel()->rangeRequired();
        // The state is added after the arg() calls because it contains "%2F", whose "%2" would
        // otherwise be taken for the place of the start number.
        return QStringLiteral("q?cmd=resultsList&NumD=%1&Start=%2&").arg(range.length).arg(range.location) + state;
    }
    // Sets the state and answers the results query with a page of the search.
    void showResults(const QString& state, int first, int count, int total, bool done = true)
    {
        // The state comes first, as the query to answer exists once it is set. With done false the
        // reply leaves the search running.
        controller->setSearchStateURL(state, true);
        answer(resultsQuery(state), resultsReply(state, first, count, total, done));
    }
    void restAt(double position)
    {
        wheel()->updateCentralDoc(position, false);
        // Ten units of fake time let the wheel settle at the position before anything is checked.
        clock.advance(10.0);
    }
};

// A reply as the transport brings it.
PropertyList::PlistView sent(const QVariantMap& reply)
{
    return PropertyList::PlistView::open(PropertyList::encode(reply));
}

QVariantMap withSearchURL(QVariantMap reply, const QVariant& searchURL)
{
    // An invalid variant removes the key altogether, which is a different case from a reply naming
    // another search. The map is a copy, so the caller's reply is left as it was.
    if (searchURL.isValid())
        reply.insert("searchURL", searchURL);
    else
        reply.remove("searchURL");
    return reply;
}

TEST_F(ResultsSectionTest, StaleRepliesAreRefusedFirstAndPagesOnlyWhenTheWheelGainsByThem)
{
    // A query of the same search at another place: its replies are not answers to the current
    // query and must be judged by their contents.
    const QString elsewhere = "q?cmd=resultsList&NumD=10&Start=500&" + kStateA;
    controller->setSearchStateURL(kStateA, true);
    const QString current = pane->section()->sectionURLString();
    ASSERT_EQ(current, resultsQuery(kStateA));

    // Nothing held yet.
    const auto page = [](int first, int count) { return resultsReply(kStateA, first, count, 1000); };
    EXPECT_FALSE(pane->proposedDataOK(sent(withSearchURL(page(0, 30), kStateB)), elsewhere))
        << "a late answer to another search never replaces the newer one, even over nothing";
    EXPECT_TRUE(pane->proposedDataOK(sent(withSearchURL(page(0, 30), kStateB)), current)) << "the current query's answer";
    EXPECT_TRUE(pane->proposedDataOK(sent(withSearchURL(page(0, 30), QVariant())), elsewhere));
    // With nothing held, a page of this search is welcome however far it lies from the wheel.
    EXPECT_TRUE(pane->proposedDataOK(sent(page(500, 10)), elsewhere));

    // A page of this search held.
    answer(current, page(0, 30));
    ASSERT_EQ(wheel()->numResultsShowing(), 30);
    // Five results naming another search are taken over the thirty held, because the query itself
    // is the current one.
    EXPECT_TRUE(pane->proposedDataOK(sent(withSearchURL(page(0, 5), kStateB)), current));
    EXPECT_FALSE(pane->proposedDataOK(sent(withSearchURL(page(0, 60), kStateB)), elsewhere));
    QVariantMap noCategory = page(0, 60);
    // The search matches and the page is larger, yet another category is enough to refuse it.
    noCategory.insert("mainCategoryID", "other");
    EXPECT_FALSE(pane->proposedDataOK(sent(noCategory), elsewhere));
    // Thirty results from 0 are held and the wheel stands at the start. Ten from 20 lie further
    // off than what is there, while ten from 0 lie nearer and are accepted although they are
    // fewer.
    EXPECT_FALSE(pane->proposedDataOK(sent(page(20, 10)), elsewhere)) << "fewer results, further from the wheel's centre";
    EXPECT_TRUE(pane->proposedDataOK(sent(page(0, 10)), elsewhere)) << "fewer results, nearer the wheel's centre";
    EXPECT_TRUE(pane->proposedDataOK(sent(page(0, 60)), elsewhere)) << "more results where the wheel stands";

    // What is shown belongs to an older search: anything not itself stale is taken.
    controller->setSearchStateURL(kStateB, true);
    // One result at 900 would lose against the thirty held, but those belong to the first search
    // and no longer count. The larger page of the first search is now the stale one.
    EXPECT_TRUE(pane->proposedDataOK(sent(withSearchURL(page(900, 1), kStateB)), elsewhere));
    EXPECT_FALSE(pane->proposedDataOK(sent(page(0, 60)), elsewhere));
}

TEST_F(ResultsSectionTest, ALateReplyToTheOldSearchLeavesTheNewOneAlone)
{
    controller->setSearchStateURL(kStateA, true);
    // Stored now, because the late answer must go to exactly this query after the state has
    // changed.
    const QString first = resultsQuery(kStateA);
    launched();
    controller->setSearchStateURL(kStateB, true);   // the first query is in flight: its answer still comes
    ASSERT_EQ(launched().filter("resultsList"), (QStringList{first, resultsQuery(kStateB)}));
    answer(first, resultsReply(kStateA, 0, 30, 100));
    EXPECT_EQ(wheel()->numResultsShowing(), 0);
    EXPECT_EQ(controller->currentSearchStateURL(), kStateB) << "the window stays on the newer search";
    answer(resultsQuery(kStateB), resultsReply(kStateB, 0, 20, 20));
    EXPECT_EQ(wheel()->numResultsShowing(), 20);
    // The total is 20 and not 100, so the late reply has left no trace in the count either.
    EXPECT_EQ(wheel()->totalResultCount(), 20);
}

TEST_F(ResultsSectionTest, PagingResendsOnlyTheResultsQuery)
{
    // A second section under the same controller shows whether paging disturbs its neighbours. It
    // joins before the search is set, so it sends a query too and has a reply to lose.
    auto tags = std::make_unique<VKSectionViewController>();
    tags->section()->setSectionName("tagsList");
    controller->addSection(tags->sectionRef());
    showResults(kStateA, 0, 200, 5000);
    answer("q?cmd=tagsList&" + kStateA, QVariantMap{{"searchURL", kStateA}});
    const QStringList before = launched();
    const int history = controller->history().count();

    pane->needNewDataNotification();
    EXPECT_EQ(launched(), before) << "the wheel's range has not moved: nothing is sent";

    // Position 1500 lies far beyond the 200 results held of 5000, so the wheel needs another
    // range.
    restAt(1500);
    pane->needNewDataNotification();
    // launched() still contains the earlier requests, so those are cut off by count, and the
    // filter leaves just the commands.
    const QStringList after = launched().mid(before.size()).filter("cmd=");
    ASSERT_EQ(after.size(), 1) << after.join(" ").toStdString();
    EXPECT_EQ(after.first(), resultsQuery(kStateA));
    EXPECT_NE(after.first(), before.filter("resultsList").last()) << "a new range";
    EXPECT_EQ(controller->history().count(), history) << "no history entry";
    EXPECT_TRUE(tags->section()->hasSectionDictionary()) << "the filter sections keep their replies";
}

TEST_F(ResultsSectionTest, StartEndAndStatusTextsFollowTheWheel)
{
    // While the search runs and finds nothing yet; then nothing found.
    showResults(kStateA, 0, 0, 0, false);
    EXPECT_FALSE(wheel()->statusLayer()->isHidden());
    EXPECT_EQ(wheel()->statusLayer()->string(), "Searching");
    controller->setSearchStateURL(kStateB, true);
    answer(resultsQuery(kStateB), resultsReply(kStateB, 0, 0, 0, true));
    EXPECT_EQ(wheel()->statusLayer()->string(), "No images found");

    // The start texts show at 0.0 and 0.9 but not at 2.0. With four results the end texts are
    // hidden at 2.0 and shown at 2.1, while three results do not show them even at 2.0, their last
    // place.
    const struct {
        int total;
        double position;
        bool start, end;
    } cases[] = {
        {3, 0.0, true, false},  {3, 2.0, false, false}, {4, 0.9, true, false},
        {4, 2.0, false, false}, {4, 2.1, false, true},  {50, 48.5, false, true},
    };
    for (const auto& c : cases) {
        // arg() fills the lowest numbered marker, which is %1, and leaves the "%2" of "%2F" alone:
        // a total of 3 gives "con=%2Ft3&". Each total is thus a search of its own.
        const QString state = QStringLiteral("con=%2Ft%1&uti=tree_public.image&").arg(c.total);
        showResults(state, 0, c.total, c.total);
        restAt(c.position);
        pane->showStatusTimer();
        EXPECT_EQ(!wheel()->startLayer()->isHidden(), c.start) << c.total << " at " << c.position;
        EXPECT_EQ(!wheel()->endLayer()->isHidden(), c.end) << c.total << " at " << c.position;
        EXPECT_TRUE(wheel()->statusLayer()->isHidden());
        EXPECT_EQ(wheel()->startTitleLayer()->string(), "Results");
        EXPECT_EQ(wheel()->startDescriptionLayer()->string(), "all photos");
    }
}

TEST_F(ResultsSectionTest, EndTextsFollowAWheelThatMovesAfterResting)
{
    showResults(kStateA, 0, 50, 50);
    restAt(0.0);
    // The wheel must really have gone to rest first; otherwise its updates would still be running
    // and the move below would wake nothing.
    QTRY_VERIFY(wheel()->slotUpdatesResting());
    EXPECT_FALSE(wheel()->startLayer()->isHidden());
    // Nobody calls the status texts by hand here: their timer must have woken with the wheel.
    restAt(49.0);
    QTRY_VERIFY(!wheel()->endLayer()->isHidden());
    EXPECT_TRUE(wheel()->startLayer()->isHidden());
}

TEST_F(ResultsSectionTest, TextsAreDarkOnALightBackgroundAndLightOnADarkOne)
{
    // The greys 140 and 120 sit close on either side of the point where the text changes from
    // black to white, and the other two rows lie well away from it.
    const struct {
        QColor background;
        int grey;
    } cases[] = {{QColor(255, 255, 255), 0}, {QColor(140, 140, 140), 0}, {QColor(120, 120, 120), 255}, {QColor(20, 30, 60), 255}};
    for (const auto& c : cases) {
        UserDefaults::standardUserDefaults().setObject(zbUserDefaultsDataForColor(c.background), "VKResultsBackgroundColour");
        // The next check follows without an event loop, so the change of the setting must reach
        // the wheel's root layer at once.
        EXPECT_EQ(wheel()->rootLayer()->backgroundColor().rgb(), c.background.rgb());
        for (TextLayer* title : {wheel()->statusLayer(), wheel()->startTitleLayer(), wheel()->endTitleLayer()}) {
            EXPECT_EQ(title->foregroundColor().red(), c.grey) << c.background.name().toStdString();
            // Titles are much fainter than descriptions, 0.1 against 0.3 opacity. The tolerance
            // allows for the rounding of stored alpha values.
            EXPECT_NEAR(title->foregroundColor().alphaF(), 0.1, 0.01);
        }
        EXPECT_EQ(wheel()->endDescriptionLayer()->foregroundColor().red(), c.grey);
        EXPECT_NEAR(wheel()->startDescriptionLayer()->foregroundColor().alphaF(), 0.3, 0.01);
    }
    // The setting is shared through the standard defaults, so it is removed to give later tests
    // the usual background.
    UserDefaults::standardUserDefaults().removeObjectForKey("VKResultsBackgroundColour");
}

} // namespace
