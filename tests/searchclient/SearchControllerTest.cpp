/*
 * Setting a state puts it into normal form, starts the message clock one second back and makes the
 * registered sections send their requests. A poll asks for messages since that clock, and a reply
 * that holds messages moves the clock on and is relayed as notifications. The tests follow this
 * path by hand: set a state, poll, answer, then look. Replies and server news are queued to the
 * main thread, so posted events must be sent before anything is checked. Time comes from the
 * fixture's "now", which stands still unless a test moves it.
 */
#include "SearchClientTestSupport.h"

#include "changelog/ZBEngineMessage.h"

// A window's search controller over a transport the test answers by hand: states, history, the
// change-message poll and its relay, and what a closed window still sends (nothing).

namespace {

using namespace SearchClientTest;

// A section's request is its name as "cmd" followed by the state in normal form. A state set as
// "con=~" gains the closing "&" and, having no type of its own, the image type.
const QString kTagsQuery = QStringLiteral("q?cmd=tagsList&con=~&uti=tree_public.image&");

class SearchControllerTest : public SearchClientFixture {};

TEST_F(SearchControllerTest, SameStateTwicePostsNothingAndSendsNothing)
{
    auto tags = addSection("tagsList");
    PostedNotifications posts({ZBEntirelyNewURL});

    controller->setSearchStateURL("con=~", true);
    EXPECT_EQ(posts.posted, QStringList{"ZBEntirelyNewURL controller"});
    EXPECT_EQ(controller->searchStateURL(), "con=~&uti=tree_public.image&");
    // The clock starts at 799999999, so the first poll also covers the second before the state was
    // set.
    EXPECT_EQ(controller->lastMessageTime(), now - 1.0);
    EXPECT_EQ(launched(), QStringList{kTagsQuery});

    now += 50;
    // This text differs from the first one but has the same normal form, which is what gets
    // compared.
    controller->setSearchStateURL("con=~&uti=tree_public.image&", true);
    EXPECT_EQ(posts.posted.size(), 1);
    // "now" has moved on by 50, so this is still 799999999: the clock was not restarted.
    EXPECT_EQ(controller->lastMessageTime(), now - 51.0);
    // launched() lists everything sent so far, so an unchanged list means no second request.
    EXPECT_EQ(launched(), QStringList{kTagsQuery});
    // Asked for, the same state is a second history item.
    EXPECT_EQ(controller->history().count(), 2);

    // An empty state is ignored.
    controller->setSearchStateURL(QString(), true);
    EXPECT_EQ(controller->history().count(), 2);
}

TEST_F(SearchControllerTest, BackAndForwardSetStatesWithoutNewHistory)
{
    auto tags = addSection("tagsList");
    for (const char* state : {"con=a&", "con=b&", "con=c&"})
        controller->setSearchStateURL(QString::fromLatin1(state), true);
    // Counting starts after the three states are set, so only the steps through the history are
    // seen.
    int changes = 0;
    QObject::connect(controller.get(), &VKSearchController::historyChanged, [&] { ++changes; });

    controller->backAction();
    controller->backAction();
    controller->backAction();   // at the first: nothing
    EXPECT_EQ(controller->searchStateURL(), "con=a&uti=tree_public.image&");
    // The steps from c to b and from b to a each signal once, and the third call signals nothing.
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(tags->section()->sectionURLString(), "q?cmd=tagsList&con=a&uti=tree_public.image&");

    controller->setSearchStateURL("con=d&", true);
    // From a, a new state cuts off b and c ahead of it, which leaves a and d.
    EXPECT_EQ(controller->history().count(), 2);
    controller->forwardAction();   // nothing ahead any more
    EXPECT_EQ(controller->searchStateURL(), "con=d&uti=tree_public.image&");
}

TEST_F(SearchControllerTest, PollIntervalIsBoundedAndSlowsOnEmptyMessageLists)
{
    EXPECT_TRUE(controller->isPolling());
    EXPECT_EQ(controller->pollingInterval(), 1.0);
    controller->setPollingInterval(20.0);
    // Values outside 0.25 to 10 seconds are moved to the nearer bound, not refused.
    EXPECT_EQ(controller->pollingInterval(), 10.0);
    controller->setPollingInterval(0.1);
    EXPECT_EQ(controller->pollingInterval(), 0.25);
    controller->setPollingInterval(1.0);

    // Empty lists (a remote server's "nothing new") slow the poll; messages bring it back.
    double expected[] = {1.5, 2.25, 3.375, 5.0625, 7.59375, 10.0, 10.0};
    // Each empty list multiplies the interval by 1.5. After 7.59375 that would give 11.390625,
    // which is held at 10.
    for (double interval : expected) {
        controller->messagesRecieved(QVariantMap{{"messages", QVariantList{}}});
        EXPECT_DOUBLE_EQ(controller->pollingInterval(), interval);
    }
    controller->messagesRecieved(QVariantMap{{"messages", QVariantList{QVariantMap{{"docMetaChanged", "/a.jpg"}}}}});
    // One message is enough to go from 10 straight back to 1, without passing through the steps
    // between.
    EXPECT_EQ(controller->pollingInterval(), 1.0);
}

TEST_F(SearchControllerTest, PollAsksSinceTheClockAndRepliesMoveItOnlyWithMessages)
{
    controller->pollForMessages();   // no state yet: nothing
    EXPECT_TRUE(launched().isEmpty());

    // Set before the state, because the clock is taken from it: one second less is 699999999.25,
    // which the URL writes with six decimals.
    now = 700000000.25;
    controller->setSearchStateURL("con=~&", false);
    controller->pollForMessages();
    const QString expected = QStringLiteral("q?cmd=messages&since=699999999.250000&con=~&uti=tree_public.image&");
    ASSERT_EQ(launched(), QStringList{expected});
    EXPECT_TRUE(queue->lastLaunched()->isDiscardable());
    EXPECT_EQ(queue->lastLaunched()->priority(), 0.0);

    // The in-process server leaves "messages" out when nothing is new: nothing moves.
    controller->setPollingInterval(2.0);
    answer(expected, QVariantMap{{"messagesTill", 700000005.0}});
    // The reply's "messagesTill" is ignored when it brings no messages, so the next poll asks the
    // same URL again.
    EXPECT_EQ(controller->lastMessageTime(), 699999999.25);
    EXPECT_EQ(controller->pollingInterval(), 2.0);

    controller->pollForMessages();
    answer(expected, QVariantMap{{"messagesTill", 700000006.5},
                                 {"messages", QVariantList{QVariantMap{{"docMetaChanged", "/a.jpg"}}}}});
    EXPECT_EQ(controller->lastMessageTime(), 700000006.5);
    EXPECT_EQ(controller->pollingInterval(), 1.0);

    // Unreadable bytes are dropped.
    controller->pollForMessages();
    // This URL carries the clock moved by the reply before. Since the bad bytes leave it there, a
    // later poll covers the same span and no message is skipped.
    answerBytes("q?cmd=messages&since=700000006.500000&con=~&uti=tree_public.image&", "not a property list");
    EXPECT_EQ(controller->lastMessageTime(), 700000006.5);
}

TEST_F(SearchControllerTest, NewsFromTheServerPollsAtOnceAndAgainAfterAPollInFlight)
{
    // The announcement reaches the controller as a queued event, so it has to be delivered before
    // the launches are listed.
    const auto heardNews = [this] {
        queue->serverNews().announce();
        QCoreApplication::sendPostedEvents();
        return launched();
    };
    EXPECT_TRUE(heardNews().isEmpty()) << "no state, nothing to ask about";

    now = 700000000.25;
    controller->setSearchStateURL("con=~&", false);
    const QString first = QStringLiteral("q?cmd=messages&since=699999999.250000&con=~&uti=tree_public.image&");
    ASSERT_EQ(heardNews(), QStringList{first});

    // News while that poll is out: its answer may be older than the news, so one more poll follows
    // the answer, not before it.
    EXPECT_EQ(heardNews(), QStringList{first});
    answer(first, QVariantMap{{"messagesTill", 700000003.0},
                              {"messages", QVariantList{QVariantMap{{"notification", "ZBNotificationTagsChanged"}}}}});
    const QString second = QStringLiteral("q?cmd=messages&since=700000003.000000&con=~&uti=tree_public.image&");
    // The second poll asks since the clock the first answer set, so it does not fetch the same
    // messages again.
    ASSERT_EQ(launched(), (QStringList{first, second}));
    answer(second, QVariantMap{{"messagesTill", 700000004.0}});
    EXPECT_EQ(launched(), (QStringList{first, second})) << "no news since: no poll";

    // The timer's poll goes on for servers that give no news.
    EXPECT_TRUE(controller->isPolling());
    // An answer without a "messages" list does not count as an empty one, so the interval has not
    // grown.
    EXPECT_EQ(controller->pollingInterval(), 1.0);
}

TEST_F(SearchControllerTest, RelayPostsEachEntryInOrder)
{
    PostedNotifications posts({ZBNotificationTagsChanged, ZBNotificationDocFileChanged,
                               ZBNotificationDocFileFinishedChanging, ZBNotificationDocMetaChanged,
                               ZBNotificationDocMetaFinishedChanging, ZBNotificationPaletteInfo});
    // The first entry says two things at once. QVariantMap orders its keys, which puts
    // "docFileChanged" before "notification", yet the named notification is posted first.
    const QVariantList messages{
        QVariantMap{{"docFileChanged", "/t/a b.jpg"}, {"notification", "ZBNotificationTagsChanged"}, {"time", 1.0}},
        QVariantMap{{"docMetaChanged", "/t/c.png"}, {"time", 2.0}},
        QVariantMap{{"paletteProgress", "4_5"}, {"time", 3.0}},
    };
    controller->messagesRecieved(QVariantMap{{"messages", messages}, {"messagesTill", 3.0}});
    // Three entries make six posts: a changed file or its metadata gives a pair, changed and then
    // finished. Named notifications carry the controller as object, and the others carry the path
    // or progress text unaltered.
    EXPECT_EQ(posts.posted, (QStringList{
                                "ZBNotificationTagsChanged controller",
                                "ZBNotificationDocFileChanged /t/a b.jpg",
                                "ZBNotificationDocFileFinishedChanging /t/a b.jpg",
                                "ZBNotificationDocMetaChanged /t/c.png",
                                "ZBNotificationDocMetaFinishedChanging /t/c.png",
                                "ZBNotificationPaletteInfo 4_5",
                            }));
}

TEST_F(SearchControllerTest, RefreshAskedOfEveryWindowIsSentAndItsAnswerSpeedsThePoll)
{
    controller->setSearchStateURL("con=~&", false);
    // A slower interval than the usual 1 second, so that the speed-up after the answer can be
    // seen.
    controller->setPollingInterval(5.0);
    NotificationCenter::defaultCenter().postNotification(QLatin1String(ZBNotificationRefreshAllSearches));
    const QString refresh = "q?cmd=refreshSearch&con=~&uti=tree_public.image&";
    ASSERT_TRUE(launched().contains(refresh));
    // Polls may be discarded, as another may follow, but a refresh that was asked for has to be
    // sent.
    EXPECT_FALSE(queue->launchedFor(refresh)->isDiscardable());
    answer(refresh, QVariantMap{{"refreshSearch", "done"}});
    EXPECT_EQ(controller->pollingInterval(), 1.0);
}

TEST_F(SearchControllerTest, AClosedWindowSendsNothingMore)
{
    // The section's request and the poll are then still waiting when the window closes, so closing
    // has to withdraw them as well as stop new ones.
    queue->reachable = false;   // everything waits in the queue
    auto tags = addSection("tagsList");
    controller->setSearchStateURL("con=~&", true);
    controller->pollForMessages();

    controller->windowWillClose();
    EXPECT_FALSE(controller->isPolling());
    // Each way to make the controller send is tried once more, including a new interval, which
    // must not start the timer again.
    controller->pollForMessages();
    controller->refreshSearch();
    controller->setPollingInterval(1.0);
    controller->setSearchStateURL("con=/elsewhere&", true);
    NotificationCenter::defaultCenter().postNotification(QLatin1String(ZBNotificationRefreshAllSearches));
    queue->serverNews().announce();
    QCoreApplication::sendPostedEvents();
    EXPECT_FALSE(controller->isPolling());

    queue->reachable = true;
    // Anything left in the queue would be launched by this pass, so the empty list covers both the
    // old requests and the later calls.
    queue->pass();
    EXPECT_TRUE(launched().isEmpty());
}

TEST_F(SearchControllerTest, AReplyForADeletedWindowReachesNobody)
{
    auto tags = addSection("tagsList");
    controller->setSearchStateURL("con=~&", true);
    controller->pollForMessages();
    const QStringList urls = launched();
    ASSERT_EQ(urls.size(), 2);
    // Both requests are held here, since they must outlive the controller to be answered after it
    // is gone.
    const auto request = queue->launchedFor(kTagsQuery);
    const auto poll = queue->launchedFor(urls.at(1));
    tags.reset();
    controller.reset();
    // Each reply holds something a living window would act on: a search URL for the section and a
    // message to relay.
    queue->answer(request, PropertyList::encode(QVariantMap{{"searchURL", "con=/x&"}}));
    queue->answer(poll, PropertyList::encode(QVariantMap{{"messages", QVariantList{QVariantMap{{"docMetaChanged", "/a"}}}}}));
    QCoreApplication::sendPostedEvents();
    // Getting here is the whole check, as a reply delivered to a deleted object would be undefined
    // behaviour.
    SUCCEED();
}

} // namespace
