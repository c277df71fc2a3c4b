/*
 * Checks what the filter sections have in common by building small ones over a recording window
 * and delivering replies by hand. A section is made, named, sized, shown and registered with the
 * search controller; replies, key strokes, notifications or changed defaults then act on it. The
 * results are read from widget geometry, from the window's counters of layouts and frame changes,
 * and from the controller's state and history. Many checks compare with a value taken just before
 * the action, so the order of steps within a test matters.
 */
#include "SectionsTestSupport.h"

#include "clouds/VKTextCloudView.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/strings/StringTables.h"
#include "sections/VKSizeSectionViewController.h"
#include "sections/VKTagSectionViewController.h"
#include "sections/VKTypeSectionViewController.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

// A filter section's title row, its height after a reply, its summary, and Return in its filter
// field: the section controller base through the small filter sections.

namespace {

using namespace SearchClientTest;
using namespace SectionsTest;

class SectionControllerTest : public SearchClientFixture {
protected:
    RecordingSectionWindow window;

    // The caller owns the section and keeps it as a local, so it is gone before the fixture's
    // window, to which it holds a pointer, is destroyed.
    template <class Controller>
    std::unique_ptr<Controller> make(const QString& name)
    {
        auto section = std::make_unique<Controller>(&window);
        section->section()->setSectionName(name);
        section->resize(300, 200);
        // Shown, so that sizes reach the view at once, as in a window.
        section->show();
        controller->addSection(section->sectionRef());
        return section;
    }
};

TEST_F(SectionControllerTest, ClosingWidensSummaryAndLineToTheFilterFieldsRightEdge)
{
    // The field starts at 300 - 8 - 110 = 182 and ends at 292. While the section is open, summary
    // and line stop 10 short of the field, at 172; closed, they run to 292.
    auto sizes = make<VKSizeSectionViewController>("sizeList");
    // The field sits at the right edge of the 300-wide view, 8 in, 110 wide.
    ASSERT_EQ(sizes->filterTextField()->geometry(), QRect(182, 4, 110, 22));
    // QRect::right() is x + width - 1, so one is added to get the true edge: 182 + 110 - 1 + 1 =
    // 292.
    const auto rightEdge = [](QWidget* widget) { return widget->geometry().right() + 1; };
    ASSERT_TRUE(sizes->sectionDisclosed());
    EXPECT_EQ(rightEdge(sizes->summaryControl()), 172);
    EXPECT_EQ(rightEdge(sizes->lineView()), 172);
    EXPECT_EQ(window.layouts, 0);

    sizes->setSectionDisclosed(false);
    EXPECT_TRUE(sizes->filterTextField()->isHidden());
    EXPECT_EQ(rightEdge(sizes->summaryControl()), 292);
    EXPECT_EQ(rightEdge(sizes->lineView()), 292);
    // Each real change of the disclosed state asks the window for one new layout.
    EXPECT_EQ(window.layouts, 1);
    sizes->setSectionDisclosed(false);
    EXPECT_EQ(window.layouts, 1) << "the same value changes nothing";

    sizes->setSectionDisclosed(true);
    EXPECT_FALSE(sizes->filterTextField()->isHidden());
    EXPECT_EQ(rightEdge(sizes->summaryControl()), 172);
    EXPECT_EQ(rightEdge(sizes->lineView()), 172);
    EXPECT_EQ(window.layouts, 2);

    // A wider column moves the field and keeps the rule.
    sizes->resize(400, sizes->height());
    // The right margin stays 8: 400 - 8 - 110 = 282, and the line again ends 10 before the field,
    // at 272.
    EXPECT_EQ(sizes->filterTextField()->x(), 282);
    EXPECT_EQ(rightEdge(sizes->lineView()), 272);
}

TEST_F(SectionControllerTest, HeightIsTheCloudsHeightPlusTheTitleRow)
{
    auto sizes = make<VKSizeSectionViewController>("sizeList");
    controller->setSearchStateURL("con=~&", true);
    // Building the section and setting the state may already have changed frames, so only a rise
    // from here on counts.
    const int frameChangesBefore = window.frameChanges;
    QVariantList items;
    for (const char* title : {"tiny", "small", "medium", "large", "huge", "portrait", "landscape", "square", "panorama"})
        items.append(item(title, "3"));
    deliver(*sizes, reply(items));

    QWidget* cloud = sizes->cloudView()->cloudWidget();
    const float required = sizes->textCloudView()->requiredHeightToFitAllTags();
    // A cloud that needs almost no height would let the sums below pass without proving that the
    // section grew.
    ASSERT_GT(required, 20.0f);
    EXPECT_FLOAT_EQ(sizes->disclosedHeight(), required + 37.0f);
    // Widget heights are whole numbers, so fractions round up and no tag is cut off. If the tags
    // needed 60.5, the section would be 98 high and the cloud 61, which leaves exactly 37 for the
    // title row.
    EXPECT_EQ(sizes->height(), int(std::ceil(required + 37.0f)));
    EXPECT_EQ(cloud->geometry().bottom() + 1, sizes->height()) << "the cloud sits on the bottom edge";
    EXPECT_EQ(cloud->height(), int(std::ceil(required)));
    EXPECT_GT(window.frameChanges, frameChangesBefore) << "the window hears that the section grew";
}

TEST_F(SectionControllerTest, ReturnAppliesTheBestMatchAndEmptiesTheFilter)
{
    auto tags = make<VKTagSectionViewController>("tagsList");
    controller->setSearchStateURL("con=~&", true);
    QLineEdit* field = tags->filterTextField();

    // A text the program sets is not the user's filter.
    field->setText("ignored");
    EXPECT_TRUE(tags->section()->filterString().isEmpty());
    field->clear();

    // Typed keys, unlike setText, count as the user's filter and reach the section's query, which
    // then carries "filter=be&".
    QTest::keyClicks(field, "be");
    EXPECT_EQ(tags->section()->filterString(), "be");
    EXPECT_TRUE(launched().contains("q?cmd=tagsList&con=~&uti=tree_public.image&filter=be&"));
    // All three titles hold "be" when case is ignored. "beach" must win over "Abbey", which comes
    // first but has the letters inside the word, and over "Bern", which has the smaller count.
    deliver(*tags, reply({item("Abbey", "3"), item("beach", "5"), item("Bern", "2")}));

    const int historyBefore = controller->history().count();
    QTest::keyClick(field, Qt::Key_Return);
    // The item's own state replaces the window's, so "con=~" is gone, and the missing type pair is
    // added.
    EXPECT_EQ(controller->searchStateURL(), "tag=beach&uti=tree_public.image&");
    EXPECT_EQ(controller->history().count(), historyBefore + 1);
    EXPECT_TRUE(field->text().isEmpty());
    EXPECT_TRUE(tags->section()->filterString().isEmpty());

    // Nothing left to match: nothing is applied, and the filter still empties.
    QTest::keyClicks(field, "zz");
    deliver(*tags, reply({}));
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(controller->searchStateURL(), "tag=beach&uti=tree_public.image&");
    EXPECT_TRUE(field->text().isEmpty());
    EXPECT_TRUE(tags->section()->filterString().isEmpty());
}

TEST_F(SectionControllerTest, SummaryShowsTheRepliesSummaryButNotTheTypeSectionsAllImages)
{
    const QString allImages = StringTables::localizedString("public.image", "ServerStrings");
    // If the look-up gave back its own key, the "all images" case would compare the raw key
    // instead of the title that the server sends.
    ASSERT_NE(allImages, "public.image") << "the server's table names all images";
    struct Case {
        const char* name;
        QVariant summary;
        bool shownBySizes;
        bool shownByTypes;
    };
    auto sizes = make<VKSizeSectionViewController>("sizeList");
    auto types = make<VKTypeSectionViewController>("fileTypesList");
    // The first two cases differ in the reply: in "none" the summary key is absent, in "empty" it
    // is there with no text. Both must hide the summary in both sections.
    for (const Case& c : {Case{"none", QVariant(), false, false}, Case{"empty", QString(), false, false},
                          Case{"all images", allImages, true, false}, Case{"JPEG", QStringLiteral("JPEG images"), true, true}}) {
        const QVariantMap more = c.summary.isValid() ? QVariantMap{{"sectionSummary", c.summary}} : QVariantMap{};
        deliver(*sizes, reply({item("tiny", "1")}, more));
        deliver(*types, reply({item("JPEG", "1")}, more));
        EXPECT_EQ(!sizes->summaryControl()->isHidden(), c.shownBySizes) << c.name;
        EXPECT_EQ(!types->summaryControl()->isHidden(), c.shownByTypes) << c.name;
        if (c.shownByTypes) {
            EXPECT_EQ(types->summaryControl()->text(), c.summary.toString());
        }
    }
}

// A type button stands for the item at its index: that item's state becomes the window's, with a
// history entry; an index past the items does nothing.
TEST_F(SectionControllerTest, ATypeButtonAppliesTheItemAtItsIndex)
{
    auto types = make<VKTypeSectionViewController>("fileTypesList");
    controller->setSearchStateURL("con=~&", true);
    // Each item carries a state with its own type pair, so the state applied is exactly the item's
    // and no default pair is appended.
    deliver(*types, reply({item("JPEG", "4", "uti=public.jpeg&"), item("PNG", "2", "uti=public.png&")}));
    EXPECT_TRUE(types->buttonArray().isEmpty()) << "no buttons until a view offers them";

    const int historyBefore = controller->history().count();
    types->buttonAction(1);
    EXPECT_EQ(controller->searchStateURL(), "uti=public.png&");
    EXPECT_EQ(controller->history().count(), historyBefore + 1);
    // These are the nearest indexes outside the two items, one past the end and one before the
    // start; neither state nor history may move.
    for (int outside : {2, -1}) {
        types->buttonAction(outside);
        EXPECT_EQ(controller->searchStateURL(), "uti=public.png&") << outside;
        EXPECT_EQ(controller->history().count(), historyBefore + 1) << outside;
    }
}

TEST_F(SectionControllerTest, TagTitleFollowsTheKeywordsDefaultWithTheSummaryBesideIt)
{
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    // Set before the section is made, so that its first title is known whatever an earlier test
    // left in the shared defaults.
    defaults.setBool(false, "ZBCloudKeywords");
    auto tags = make<VKTagSectionViewController>("tagsList");
    QLabel* title = tags->titleTextField();
    QPushButton* summary = tags->summaryControl();
    EXPECT_EQ(title->text(), StringTables::localizedString("VKTagsSectionTitle"));
    const int gap = summary->x() - (title->geometry().right() + 1);
    const int summaryRight = summary->geometry().right();

    // Starting with true makes both rounds a real change. The titles differ in width, so the
    // summary's left edge moves with the title while its right edge stays, and its width takes up
    // the difference.
    for (const bool keywords : {true, false}) {
        defaults.setBool(keywords, "ZBCloudKeywords");
        EXPECT_EQ(title->text(), StringTables::localizedString(keywords ? "VKTagsAndKeywordsSectionTitle" : "VKTagsSectionTitle"));
        EXPECT_EQ(summary->x() - (title->geometry().right() + 1), gap) << keywords;
        EXPECT_EQ(summary->geometry().right(), summaryRight) << keywords;
    }
}

TEST_F(SectionControllerTest, ReloadsOnItsOwnWindowsChangeOnly)
{
    auto sizes = make<VKSizeSectionViewController>("sizeList");
    controller->setSearchStateURL("con=~&", true);
    const QString query = "q?cmd=sizeList&con=~&uti=tree_public.image&";
    ASSERT_EQ(launched(), QStringList{query});
    // The first request has to be answered first: an equal query would join one still in flight,
    // and the reload below would not show as a second launch.
    answer(query, reply({item("tiny", "1")}));

    // This controller serves only as a foreign sender. The first notification has the right name
    // but the wrong window, the second the right window but another section's name, so neither may
    // cause a request.
    VKSearchController otherWindow(VKSearchController::Servers{});
    NotificationCenter& center = NotificationCenter::defaultCenter();
    center.postNotification("ZBNotificationSizeChanged", QVariant::fromValue<QObject*>(&otherWindow));
    center.postNotification("ZBNotificationRatingChanged", QVariant::fromValue<QObject*>(controller.get()));
    EXPECT_EQ(launched().size(), 1);
    center.postNotification("ZBNotificationSizeChanged", QVariant::fromValue<QObject*>(controller.get()));
    EXPECT_EQ(launched(), (QStringList{query, query}));
}

} // namespace
