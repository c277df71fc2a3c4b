// Windows on a network server: which server a new one goes to, and what it says when the server
// refuses its password.

#include "app/VKAppDelegate.h"
#include "app/VKBrowserWindowController.h"
#include "app/VKServerManager.h"
#include "clientimages/VKImageCache.h"
#include "platform/defaults/UserDefaults.h"
#include "webrequests/HttpFixture.h"
#include "webrequests/ZBWebRequest.h"
#include "webrequests/ZBWebRequestServices.h"

#include <QLabel>
#include <QPointer>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace {

DnsSdResolved serverOn(const QString& name, quint16 port)
{
    return {{name, QStringLiteral("_breloserver._tcp"), QStringLiteral("local")}, name.toLower() + ".local",
            {QHostAddress(QHostAddress::LocalHost)}, port};
}

// Servers put on the process's network for one test and taken off again.
class NetworkWindow : public ::testing::Test {
protected:
    // The network object is shared by the whole process, so whatever a test adds or chooses would
    // leak into the next one. Each service recorded in found is withdrawn, then the choice is
    // cleared.
    void TearDown() override
    {
        // A window stores the results pane's height as it closes; other tests read the registered one.
        UserDefaults::standardUserDefaults().removeObjectForKey("VKResultsHeight");
        for (const DnsSdResolved& server : found)
            network.didRemoveService(server.service);
        network.setChosenServer(QString(), QString());
    }

    // Announces a server and returns the request queue the network holds for it, matched by
    // service name, or null if none appeared. The service is recorded first so that TearDown can
    // withdraw it.
    std::shared_ptr<ZBWebRequest> find(const QString& name, quint16 port)
    {
        found.push_back(serverOn(name, port));
        network.addService(found.back());
        for (const auto& queue : network.remoteQueues()) {
            if (queue->netService()->service.name == name)
                return queue;
        }
        return nullptr;
    }

    ZBWebRequestServices& network = ZBWebRequestServices::shared();
    std::vector<DnsSdResolved> found;
};

// The order of the two find calls matters: Studio is announced first, so it is the fallback.
TEST_F(NetworkWindow, GoesToTheChosenServerWhileItIsFoundElseToTheFirstFound)
{
    const std::shared_ptr<ZBWebRequest> studio = find(QStringLiteral("Studio"), 7070);
    const std::shared_ptr<ZBWebRequest> attic = find(QStringLiteral("Attic"), 7071);
    VKServerManager servers;
    struct Case {
        const char* chosen;
        std::shared_ptr<ZBWebRequest> expected;
    };
    // An empty choice and an unknown name both fall back to Studio. The second "Attic" comes after
    // a switch away, to show that returning finds the same cache.
    const Case cases[] = {{"", studio}, {"Attic", attic}, {"Not Here", studio}, {"Studio", studio}, {"Attic", attic}};
    std::map<ZBRequestQueue*, std::shared_ptr<VKImageCache>> caches;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chosen);
        network.setChosenServer(QString::fromLatin1(c.chosen), QString());
        const VKSearchController::Servers window = servers.serversForWindow(true);
        EXPECT_EQ(window.server, c.expected);
        EXPECT_EQ(servers.remoteServer(), c.expected);
        // One cache per server, kept: a second window on it shares the first one's thumbnails.
        ASSERT_NE(window.imageCache, nullptr);
        // emplace keeps an entry that already exists. The first visit to a server stores its
        // cache, and later visits compare against that stored one.
        auto [held, made] = caches.emplace(window.server.get(), window.imageCache);
        EXPECT_EQ(held->second, window.imageCache);
        EXPECT_EQ(servers.remoteImageCache(), window.imageCache);
    }
    // Five choices reach two distinct queues, hence two entries.
    EXPECT_EQ(caches.size(), 2u);
}

TEST_F(NetworkWindow, SaysSoWhenTheServerRefusesThePasswordAndNoLongerOnceItAnswers)
{
    if (!gAppDelegate)
        new VKAppDelegate;   // the application's defaults; one per process, never freed
    // The handler reads this by reference at each request, so flipping it changes the answers of
    // the running server.
    bool letIn = false;
    WebTest::HttpFixture server([&](const WebTest::Asked&) {
        if (letIn)
            return WebTest::Answer{WebTest::response(200, "")};
        return WebTest::Answer{WebTest::response(401, "who?", {"WWW-Authenticate: Basic realm=\"q\""})};
    });
    ZBRequestQueue::setClientSupportPath(QStringLiteral("/vq/"));
    find(QStringLiteral("Studio"), server.port());
    // The handler never looks at the password: the refusal comes from letIn alone.
    network.setChosenServer(QStringLiteral("Studio"), QStringLiteral("a wrong one"));
    VKServerManager servers;
    // The QPointer turns null when the window is destroyed, which is how the last check sees that
    // closing deletes it.
    QPointer<VKBrowserWindowController> window = new VKBrowserWindowController(servers.serversForWindow(true), nullptr, 1280);
    window->createViewControllersWithURL(QStringLiteral("con=%2Ftmp&"));
    window->show();

    QLabel* failure = window->serverFailureField();
    QTRY_VERIFY_WITH_TIMEOUT(failure->isVisible(), 20000);
    EXPECT_EQ(failure->text(), QStringLiteral("The network server did not accept the password. Choose the server and "
                                              "its password in Preferences, Advanced."));
    // The test asks for nothing itself here, so the message has to go through a later request made
    // without its help.
    letIn = true;
    QTRY_VERIFY_WITH_TIMEOUT(!failure->isVisible(), 20000);
    window->close();
    QTRY_VERIFY(window.isNull());
}

} // namespace
