#include "SearchClientTestSupport.h"

#include "changelog/ZBEngineMessage.h"
#include "documents/DocumentsFixture.h"
#include "requests/ZBThreadQueue.h"
#include "search/SearchStateFixture.h"
#include "server/ServerTestSupport.h"
#include "xelvar/Xelvar.h"

// A window's search controller and two of its sections through the real request queue and the
// in-process server over the test home: the replies arrive, and a tag written on a file comes back
// to them through the change-message poll.

namespace {

using namespace DocumentsTest;

// A section that reloads when its window hears of a change of its list, as the panes do.
class RefreshingSection : public VKSectionViewController {
public:
    RefreshingSection(VKSearchController* controller, const QString& name, const QString& change)
    {
        section()->setSectionName(name);
        NotificationCenter::defaultCenter().addObserver(
            change, QVariant::fromValue<QObject*>(controller),
            [this](const Notification&) { section()->refreshDataFromServer(); }, this);
    }
};

class TagsRefreshingSection : public RefreshingSection {
public:
    explicit TagsRefreshingSection(VKSearchController* controller)
        : RefreshingSection(controller, QStringLiteral("tagsList"), ZBNotificationTagsChanged)
    {
    }
};

QStringList mainTitles(const VKSection& section)
{
    QStringList titles;
    for (const QVariant& item : section.itemArray())
        titles.append(item.toMap().value("title").toString());
    titles.sort();
    return titles;
}

class SearchClientEndToEnd : public SearchStateTest {
protected:
    static void SetUpTestSuite()
    {
        makeImage(homePath("Client/harbour.png"), QSize(40, 30));
        makeImage(homePath("Client/pier.jpg"));
        makeImage(homePath("Client/quay.png"));
        ASSERT_FALSE(Xelvar::setUserTags(QStringList{"sea"}, homePath("Client/harbour.png")).has_value());
        ASSERT_FALSE(Xelvar::setUserTags(QStringList{"sea", "boat"}, homePath("Client/pier.jpg")).has_value());
        ASSERT_TRUE(ServerTest::startServer(homePath("Client/quay.png")));
        // A search that ran before the tags reached the caches would list no "sea" until its
        // change came through a poll.
        ASSERT_TRUE(waitUntilUserTagsCached(homePath("Client/harbour.png"), 1));
        ASSERT_TRUE(waitUntilUserTagsCached(homePath("Client/pier.jpg"), 2));
    }
};

TEST_F(SearchClientEndToEnd, SectionsGetTheirRepliesAndATagWrittenComesBackThroughThePoll)
{
    const auto queue = ZBThreadQueue::inProcessQueue();
    ASSERT_TRUE(queue);
    VKSearchController controller(VKSearchController::Servers{queue, nullptr});
    TagsRefreshingSection tags(&controller);
    VKSectionViewController results;
    results.section()->setSectionName("resultsList");
    controller.addSection(tags.sectionRef());
    controller.addSection(results.sectionRef());
    SearchClientTest::PostedNotifications posts({ZBNotificationDocMetaChanged});

    controller.setSearchStateURL(ServerTest::folderArg("Client"), true);
    // A section asks again while the server's search is still running, as its change messages say.
    const auto finished = [](VKSection& section) {
        return waitFor([&] {
            if (section.completeDictionaryCount() > 0)
                return true;
            if (section.hasSectionDictionary() && !section.requestInProgress())
                section.refreshDataFromServer();
            return false;
        });
    };
    ASSERT_TRUE(finished(*results.section()));
    ASSERT_TRUE(finished(*tags.section()));
    EXPECT_EQ(results.section()->sectionDictionary().value("numberOfResults").toLongLong(), 3);
    EXPECT_TRUE(mainTitles(*tags.section()).contains("sea"));
    // A tag no earlier run of the test wrote.
    static int run = 0;
    const QString kelp = QStringLiteral("kelp%1").arg(++run);
    EXPECT_FALSE(mainTitles(*tags.section()).contains(kelp));

    ASSERT_FALSE(Xelvar::setUserTags(QStringList{kelp}, homePath("Client/quay.png")).has_value());
    EXPECT_TRUE(waitFor([&] { return posts.posted.contains("ZBNotificationDocMetaChanged " + homePath("Client/quay.png")); },
                        std::chrono::seconds(30)))
        << posts.posted.join(", ").toStdString();
    EXPECT_TRUE(waitFor([&] { return mainTitles(*tags.section()).contains(kelp); }, std::chrono::seconds(30)))
        << mainTitles(*tags.section()).join(", ").toStdString();
    controller.windowWillClose();
}

TEST_F(SearchClientEndToEnd, AWindowHearsItsSearchFinishWithoutWaitingForItsPoll)
{
    const auto queue = ZBThreadQueue::inProcessQueue();
    ASSERT_TRUE(queue);
    VKSearchController controller(VKSearchController::Servers{queue, nullptr});
    // The timer's first poll would come long after the wait below gives up.
    controller.setPollingInterval(VKSearchController::kMaxPollingInterval);
    RefreshingSection tags(&controller, "tagsList", ZBNotificationTagsChanged);
    RefreshingSection results(&controller, "resultsList", ZBNotificationResultsChanged);
    controller.addSection(tags.sectionRef());
    controller.addSection(results.sectionRef());

    // A state no earlier run asked for, so that its search starts now.
    static int run = 0;
    controller.setSearchStateURL(ServerTest::folderArg("Client") + QStringLiteral("m_run=%1&").arg(++run), true);
    const double clockAtStart = controller.lastMessageTime();
    const auto complete = [](const VKSection& section) { return section.completeDictionaryCount() > 0; };
    EXPECT_TRUE(waitFor([&] { return complete(*tags.section()) && complete(*results.section()); }, std::chrono::seconds(5)))
        << tags.section()->partialDictionaryCount() << " " << results.section()->partialDictionaryCount();
    EXPECT_GT(controller.lastMessageTime(), clockAtStart) << "the window asked for the search's messages";
    EXPECT_EQ(results.section()->sectionDictionary().value("numberOfResults").toLongLong(), 3);
    controller.windowWillClose();
}

} // namespace
