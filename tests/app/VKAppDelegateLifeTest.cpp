#include "app/VKAppDelegate.h"

#include "app/VKServerManager.h"
#include "documents/DocumentsFixture.h"
#include "documents/palettes/ZBPaletteMatchingFiles.h"
#include "foundation/NSStringRusksAdditions.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/notifications/NotificationCenter.h"
#include "platform/threads/PerformOnThread.h"
#include "platform/threads/ProcessState.h"
#include "requests/RequestTestSupport.h"
#include "search/ZBMasterQuery.h"
#include "searchclient/VKSearchController.h"
#include "server/ServerTestSupport.h"
#include "server/ZBServer.h"
#include "support/SpawnedChild.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

// The application's life around its windows: the state of a window for files it is asked to open,
// what a change of the photo-library switch does, and the shut-down with a request in flight.

namespace {

using namespace DocumentsTest;

class VKAppDelegateOpenFiles : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        makeFile(homePath("Opened/notes.txt"), "no colours in here");
        QImage red(64, 48, QImage::Format_RGB32);
        red.fill(QColor(220, 20, 30));
        ASSERT_TRUE(red.save(homePath("Opened/red.png")));
        ASSERT_TRUE(ServerTest::startServer(homePath("Opened/red.png")));
    }
};

TEST_F(VKAppDelegateOpenFiles, StateOfTheWindowForTheFilesGiven)
{
    const QString red = homePath("Opened/red.png");
    const QString palette = ZBPaletteMatching::calculateXelvarPalleteInformationForPaths({red});
    ASSERT_FALSE(palette.isEmpty());
    const struct {
        QStringList paths;
        std::optional<QString> state;
    } cases[] = {
        {{}, std::nullopt},
        {{homePath("Opened/missing.jpg")}, std::nullopt},
        {{red, homePath("Opened/missing.jpg")}, std::nullopt},
        {{homePath("Opened")}, "con=" + stringByAddingPercentEscapesURLArgument(homePath("Opened"))},
        // Searching the home folder for images coloured like the one opened.
        {{red}, "clr=" + palette + "&con=~&"},
        // A file without colours opens nothing.
        {{homePath("Opened/notes.txt")}, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VKAppDelegate::searchStateForOpenedFiles(c.paths), c.state) << c.paths.join(", ").toStdString();
}

TEST_F(VKAppDelegateOpenFiles, ThePhotoLibrarySwitchRefreshesEverySearch)
{
    VKAppDelegate* delegate = gAppDelegate ? gAppDelegate : new VKAppDelegate;   // one per process, never freed
    (void)delegate;
    int refreshes = 0;
    QObject context;
    NotificationCenter::defaultCenter().addObserver(QLatin1String(ZBNotificationRefreshAllSearches), {},
                                                    [&](const Notification&) { ++refreshes; }, &context);
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    const bool was = defaults.boolForKey("VKIncludeIPhotoImages");
    defaults.setObject(!was, "VKIncludeIPhotoImages");
    EXPECT_EQ(refreshes, 1);
    defaults.setObject(was, "VKIncludeIPhotoImages");
    EXPECT_EQ(refreshes, 2);
}

// Run only as the child of the test below: a shut-down is for good.
TEST(VKAppDelegateLifeChild, DISABLED_ShutsDownInOrderWithAWindowsRequestInFlight)
{
    makeImage(homePath("Life/a.png"));
    VKAppDelegate delegate;
    delegate.applicationWillFinishLaunching();
    ASSERT_TRUE(waitFor([] { return ZBMasterQuery::instance() && ZBMasterQuery::instance()->ready(); },
                        std::chrono::seconds(120)));
    const auto queue = delegate.servers().inProcessServer();
    ASSERT_TRUE(queue);
    EXPECT_EQ(delegate.servers().inProcessImageCache(), delegate.servers().inProcessImageCache());

    // The server is kept busy until the shut-down begins, so the window's request is still in
    // flight when it does.
    std::atomic<bool> busy{false};
    ASSERT_TRUE(performOnThread(ZBServer::getServer(), [&] {
        busy = true;
        while (!gIsTerminating.load())
            QThread::msleep(10);
    }, Wait::No));
    ASSERT_TRUE(waitFor([&] { return busy.load(); }));
    auto client = std::make_shared<RequestTest::Recorder>();
    queue->submitRequest("q?cmd=resultsList&con=~&uti=tree_public.image&", client, 20.0, true, {}, false);

    QElapsedTimer shutDown;
    shutDown.start();
    delegate.applicationWillTerminate();
    // The bound the server's shut-down gives its workers, with room for a loaded machine.
    EXPECT_LT(shutDown.elapsed(), 25000);
    EXPECT_EQ(gThreadCount.load(), 0);
    QCoreApplication::processEvents();
    for (const auto& heard : client->heard())
        EXPECT_FALSE(heard.succeeded) << "a request answered after its queue was shut down";
}

TEST(VKAppDelegateLife, ShutsDownInOrderWithAWindowsRequestInFlight)
{
    expectChildTestPasses("VKAppDelegateLifeChild.DISABLED_ShutsDownInOrderWithAWindowsRequestInFlight");
}

} // namespace
