#include "app/VKBrowserWindowController.h"

#include "changelog/ZBEngineMessage.h"
#include "controls/VKPathBar.h"
#include "platform/notifications/NotificationCenter.h"
#include "selections/VKSelectionsViewController.h"
#include "platform/defaults/UserDefaults.h"
#include "chooser/VKLaunchController.h"
#include "requests/RequestTestSupport.h"
#include "results/ResultsTestSupport.h"
#include "results/VKResultsSectionViewController.h"
#include "searchclient/VKSection.h"
#include "searchclient/VKSectionCloud.h"
#include "searchclient/VKSectionViewController.h"
#include "support/TestSupport.h"

#include <QAction>
#include <QLabel>
#include <QMimeData>
#include <QUrl>
#include <QScrollArea>
#include <QtTest/QTest>

#include <gtest/gtest.h>

// The browser window's own rules over a transport the test answers by hand (nothing is answered
// unless a test says so): the columns' geometry, the results pane's height, the sections'
// registration, the defaults that refresh, validation and the path bar.

namespace {

class BrowserWindowLayout : public testing::Test {
protected:
    void TearDown() override { UserDefaults::standardUserDefaults().removeObjectForKey("VKResultsHeight"); }

    std::unique_ptr<VKBrowserWindowController> makeWindow(const QString& state = QStringLiteral("con=/nowhere&"))
    {
        auto window = std::make_unique<VKBrowserWindowController>(VKSearchController::Servers{queue, nullptr}, nullptr, 1000);
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        window->resize(900, 800);
        window->createViewControllersWithURL(state);
        window->show();
        return window;
    }
    // The URLs launched so far.
    QStringList launched()
    {
        queue->drain();
        return queue->launchedURLs();
    }

    RequestTest::FakeClock clock;
    std::shared_ptr<RequestTest::ManualTransport> queue = RequestTest::ManualTransport::make(clock, 16);
};

TEST_F(BrowserWindowLayout, EightSectionsAreRegisteredBeforeTheFirstRequest)
{
    auto window = makeWindow();
    QStringList names;
    for (VKSectionViewController* controller : window->viewControllers())
        names.append(controller->section()->sectionName());
    EXPECT_EQ(names, (QStringList{"tagsList", "paletteList", "locationsList", "fileTypesList", "sizeList", "ratingList",
                                  "spotlightList", "resultsList"}));
    QStringList commands;
    for (const QString& url : launched())
        commands.append(url.section(QLatin1Char('&'), 0, 0));
    // Every section sent its first query: none was registered after the state was set.
    for (const QString& name : names) {
        // The text search asks only when something is typed.
        if (name != "spotlightList") {
            EXPECT_TRUE(commands.contains("q?cmd=" + name)) << name.toStdString();
        }
    }
}

TEST_F(BrowserWindowLayout, ColumnsTakeTheirWidthsAndStackAtTheirHeights)
{
    auto window = makeWindow();
    QWidget* filters = window->filtersView();
    filters->resize(600, filters->height());
    QApplication::processEvents();
    QList<VKSectionViewController*> left;
    QList<VKSectionViewController*> right;
    for (VKSectionViewController* controller : window->viewControllers()) {
        if (controller->parentWidget() != filters)
            continue;
        (controller->x() == 0 ? left : right).append(controller);
    }
    ASSERT_EQ(left.size(), 2);
    ASSERT_EQ(right.size(), 4);
    for (VKSectionViewController* controller : left)
        EXPECT_EQ(controller->width(), 300);
    for (VKSectionViewController* controller : right) {
        EXPECT_EQ(controller->x(), 300);
        EXPECT_EQ(controller->width(), 280);
    }

    // A closed section takes 30 and hides its cloud; the sections below it follow.
    right[0]->setSectionDisclosed(false);
    window->layoutViewControllers();
    EXPECT_EQ(right[0]->height(), 30);
    EXPECT_FALSE(right[0]->cloudView()->cloudWidget()->isVisible());
    EXPECT_EQ(right[1]->y(), 30);
    right[0]->setSectionDisclosed(true);
    right[0]->setDisclosedHeight(120);
    window->layoutViewControllers();
    EXPECT_EQ(right[0]->height(), 120);
    EXPECT_TRUE(right[0]->cloudView()->cloudWidget()->isVisible());
    EXPECT_EQ(right[1]->y(), 120);

    // A section taken out of the filters view is skipped; the view is the taller column + 10.
    double rightEnd = 0;
    for (VKSectionViewController* controller : right)
        rightEnd = controller->y() + controller->height();
    double leftEnd = left.last()->y() + left.last()->height();
    EXPECT_EQ(filters->height(), int(std::max(leftEnd, rightEnd)) + 10);
    right[1]->setParent(window.get());
    window->layoutViewControllers();
    EXPECT_EQ(right[2]->y(), 120);
    right[1]->setParent(filters);

    // A click on a section's title closes it, and the sections below move up; another opens it.
    const int below = right[1]->y();
    QTest::mouseClick(right[0]->titleTextField(), Qt::LeftButton);
    EXPECT_FALSE(right[0]->sectionDisclosed());
    EXPECT_EQ(right[0]->height(), 30);
    EXPECT_EQ(right[1]->y(), 30);
    QTest::mouseClick(right[0]->titleTextField(), Qt::LeftButton);
    EXPECT_TRUE(right[0]->sectionDisclosed());
    EXPECT_EQ(right[1]->y(), below);

    // One layout per change of width, however many sections resize meanwhile.
    const int before = window->layoutCount();
    filters->resize(700, filters->height());
    QApplication::processEvents();
    EXPECT_EQ(window->layoutCount() - before, 1);
}

TEST_F(BrowserWindowLayout, ResultsPaneHeightFromTheDefaultsAndTheTopPaneGivesWay)
{
    const struct {
        QVariant stored;
        int results;
    } cases[] = {{QVariant(), 267}, {200.0, 267}, {400.0, 400}};
    for (const auto& c : cases) {
        UserDefaults::standardUserDefaults().setObject(c.stored, "VKResultsHeight");
        auto window = makeWindow();
        QApplication::processEvents();
        QWidget* results = window->resultsSectionViewController();
        QWidget* top = window->topViewContainer();
        EXPECT_EQ(results->height(), c.results) << c.stored.toDouble();
        // The upper pane ends where the results pane begins.
        EXPECT_EQ(top->y() + top->height(), results->y());
    }
}

TEST_F(BrowserWindowLayout, EachRefreshingDefaultRefreshesTheSearchOnce)
{
    auto window = makeWindow("con=/a&");
    const auto refreshes = [&] { return launched().filter("q?cmd=refreshSearch&").size(); };
    // A refresh of one URL joins the one still in flight, so each is answered before the next.
    const auto answerRefreshes = [&] {
        queue->drain();
        for (const ZBQueueRequestRef& request : queue->launched()) {
            if (request->url().startsWith("q?cmd=refreshSearch&") && request->conn())
                queue->answer(request, QByteArray());
        }
    };
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    for (const char* key : {"ZBSearchFolders", "ZBSearchStateAlwaysSearchSystemFiles", "ZBCloudKeywords", "ZBMaximumNumberOfTags"}) {
        const qsizetype before = refreshes();
        const QVariant was = defaults.objectForKey(QLatin1String(key));
        defaults.setObject(QStringLiteral("changed"), QLatin1String(key));
        EXPECT_EQ(refreshes(), before + 1) << key;
        answerRefreshes();
        defaults.setObject(was, QLatin1String(key));
        answerRefreshes();
    }
    // Other defaults leave the search alone.
    const qsizetype before = refreshes();
    defaults.setObject(QStringLiteral("x"), QStringLiteral("VKSomethingElse"));
    EXPECT_EQ(refreshes(), before);
    defaults.removeObjectForKey(QStringLiteral("VKSomethingElse"));
}

TEST_F(BrowserWindowLayout, ValidationFollowsSelectionHistoryAndFolders)
{
    auto window = makeWindow("con=/a&");
    using Action = VKBrowserWindowController::Action;
    EXPECT_FALSE(window->validateAction(Action::OpenImage));
    EXPECT_FALSE(window->validateAction(Action::VoskMatch));
    EXPECT_FALSE(window->validateAction(Action::Back));
    EXPECT_FALSE(window->validateAction(Action::Forward));
    // No folders reply yet: nothing to go up to.
    EXPECT_FALSE(window->validateAction(Action::ParentFolder));

    window->searchController()->setSearchStateURL("con=/b&", true);
    EXPECT_TRUE(window->validateAction(Action::Back));
    EXPECT_TRUE(window->toolbarAction("VKBack")->isEnabled());
    window->backAction();
    EXPECT_TRUE(window->validateAction(Action::Forward));
    EXPECT_FALSE(window->validateAction(Action::Back));
    EXPECT_FALSE(window->toolbarAction("VKBack")->isEnabled());
}

TEST_F(BrowserWindowLayout, PathBarShowsTheRequestedPathElseTheFolder)
{
    auto window = makeWindow();
    const QString home = VoskTest::homeFolder();
    window->showPathStatus("~/Pictures");
    window->setPathControl();
    EXPECT_EQ(window->pathControl()->path(), home + "/Pictures");
    // A relative path or none clears the request: nothing selected and no folder yet, so nothing.
    window->showPathStatus("Pictures");
    window->setPathControl();
    EXPECT_TRUE(window->pathControl()->path().isEmpty());
    EXPECT_TRUE(window->pathControl()->isHidden());
    window->showPathStatus("/srv/photos");
    window->setPathControl();
    EXPECT_EQ(window->pathControl()->path(), "/srv/photos");
    window->showPathStatus(QString());
    window->setPathControl();
    EXPECT_TRUE(window->pathControl()->path().isEmpty());
}

TEST_F(BrowserWindowLayout, OpeningTheSelectedImageAndDragsFromTheWindowItself)
{
    ResultsTest::registerResultsDefaults();
    ResultsTest::RecordingDesktop desktop;
    auto window = makeWindow("con=/photos&");
    VKResultsSectionViewController* results = window->resultsSectionViewController();
    const QString query = results->section()->sectionURLString();
    queue->drain();
    for (const ZBQueueRequestRef& request : queue->launched()) {
        if (request->url().startsWith("q?cmd=resultsList&"))
            queue->answer(request, PropertyList::encode(ResultsTest::resultsReply(window->searchController()->searchStateURL(), 0, 3, 3)));
    }
    QCoreApplication::sendPostedEvents();
    ZBCAController* wheel = results->caController();
    ASSERT_EQ(wheel->numResultsShowing(), 3);

    // No applications offered for images: the file opens with its own default application.
    wheel->setSelections({wheel->resultsArray().at(1)}, true);
    window->openImageAction();
    EXPECT_EQ(desktop.calls, QStringList{"open /photos/1.jpg"});
    EXPECT_FALSE(VKLaunchController::hasInstance() && VKLaunchController::singleInstance().isShown());

    // Files dragged from the window's own results or panel are refused; from elsewhere, taken.
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(VoskTest::homeFolder())});
    EXPECT_FALSE(window->acceptsDrag(results->resultsView(), files));
    EXPECT_FALSE(window->acceptsDrag(window->selectionsView(), files));
    EXPECT_TRUE(window->acceptsDrag(nullptr, files));
    QWidget elsewhere;
    EXPECT_TRUE(window->acceptsDrag(&elsewhere, files));
}

TEST_F(BrowserWindowLayout, AClosedWindowIsDeletedWithItsPanes)
{
    auto* window = new VKBrowserWindowController(VKSearchController::Servers{queue, nullptr}, nullptr, 1000);
    window->createViewControllersWithURL("con=/nowhere&");
    window->show();
    const QPointer<QObject> results = window->resultsSectionViewController();
    const QPointer<QObject> wheel = window->resultsSectionViewController()->caController();
    const QPointer<QObject> controller = window->searchController();
    window->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(results.isNull());
    EXPECT_TRUE(wheel.isNull());
    EXPECT_TRUE(controller.isNull());
}

TEST_F(BrowserWindowLayout, AClosedWindowLeavesNothingRunning)
{
    auto window = makeWindow();
    EXPECT_TRUE(window->isPathBarTimerRunning());
    EXPECT_TRUE(window->searchController()->isPolling());
    window->close();
    EXPECT_FALSE(window->isPathBarTimerRunning());
    EXPECT_FALSE(window->searchController()->isPolling());
    // Once deleted, nothing of it is left to hear the notifications a window's panes follow.
    const QPointer<QObject> panel = window->selectionsViewController();
    window.reset();
    EXPECT_TRUE(panel.isNull()) << "the selections panel outlived its window";
    for (const char* name : {ZBNotificationDocMetaFinishedChanging, ZBNotificationDocFileFinishedChanging,
                             ZBNotificationSelectionDataChanged, ZBNotificationDocFileChanged})
        NotificationCenter::defaultCenter().postNotification(QLatin1String(name), QStringLiteral("/nowhere/a.jpg"));
    NotificationCenter::defaultCenter().postNotification(QLatin1String(ZBNotificationRefreshAllSearches));
    QCoreApplication::sendPostedEvents();
}

} // namespace
