/*
 * Drives the search for query servers with a fake browser: a test calls find or lose, and the
 * handlers given to the browser carry that straight into ZBWebRequestServices. A service found
 * becomes the local queue's server or a remote queue, or is turned down for its addresses. The
 * tests then look at the queues, the server names, the observer's calls and the choice of one
 * server. One test sends real requests to two loopback servers to see which of them gets the
 * password.
 */
#include "webrequests/ZBWebRequestServices.h"

#include "requests/RequestTestSupport.h"
#include "webrequests/HttpFixture.h"
#include "webrequests/ZBWebRequest.h"

#include <gtest/gtest.h>

namespace {

// Stands in for the DNS-SD daemon: the test says what is found and what leaves.
class FakeBrowser final : public DnsSdBrowser {
public:
    FakeBrowser(QString localHostName, Handlers handlers)
        : _localHostName(std::move(localHostName))
        , _handlers(std::move(handlers))
    {
    }
    QString localHostName() const override { return _localHostName; }
    void find(const DnsSdResolved& service) const { _handlers.resolved(service); }
    void lose(const DnsSdService& service) const { _handlers.removed(service); }

private:
    const QString _localHostName;
    const Handlers _handlers;
};

const QString kType = QStringLiteral("_breloserver._tcp.");
const QHostAddress kV4(QStringLiteral("192.168.1.20"));
const QHostAddress kOtherV4(QStringLiteral("10.1.1.1"));
const QHostAddress kV6(QStringLiteral("fe80::20"));

// The type here lacks the closing dot that kType has, so the search and the found service spell it
// differently.
DnsSdResolved found(const QString& name, const QString& host, const QList<QHostAddress>& addresses,
                    quint16 port = 7070, const QString& domain = QStringLiteral("local"))
{
    return {{name, QStringLiteral("_breloserver._tcp"), domain}, host, addresses, port};
}

// Services over a fake browser for this computer "mac.local".
class ZBWebRequestServicesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The factory below runs during this call and sets browser, which the tests need before
        // they can report a service.
        services.searchForServicesOfType(kType, QStringLiteral("/vq/"));
        ASSERT_NE(browser, nullptr);
    }

    // The counter and the browser pointer are declared before services because its factory writes
    // to them: members are made in this order and destroyed in reverse.
    int browsersMade = 0;
    // Borrowed: the browser is handed over to services, so this pointer is good only while
    // services keeps it.
    FakeBrowser* browser = nullptr;
    ZBWebRequestServices services{[this](const QString& type, DnsSdBrowser::Handlers handlers) {
        EXPECT_EQ(type, kType);
        ++browsersMade;
        auto made = std::make_unique<FakeBrowser>(QStringLiteral("mac.local"), std::move(handlers));
        // The plain pointer has to be taken before the move below, which leaves made empty.
        browser = made.get();
        return std::unique_ptr<DnsSdBrowser>(std::move(made));
    }};
};

// A server with an IPv4 address is taken, wherever that address stands in the list: with IPv6
// first and IPv4 second, the URL is built from the second. A server with IPv6 alone is refused,
// while one with no address yet is kept with an empty URL.
TEST_F(ZBWebRequestServicesTest, AddressesDecideWhetherAServerIsTaken)
{
    struct Case {
        const char* name;
        QList<QHostAddress> addresses;
        bool taken;
        QString baseURL;
    };
    const Case cases[] = {
        {"v4", {kV4}, true, QStringLiteral("http://192.168.1.20:7070/vq/")},
        {"v6 then v4", {kV6, kV4}, true, QStringLiteral("http://192.168.1.20:7070/vq/")},
        {"v6 only", {kV6}, false, QString()},
        // Taken, but it waits: nothing can be launched without an address.
        {"no address", {}, true, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QString::fromLatin1(c.name);
        browser->find(found(name, QStringLiteral("studio.local"), c.addresses));
        std::shared_ptr<ZBWebRequest> queue;
        // Servers from earlier cases stay in the list, so the queue of this case is looked up by
        // its name.
        for (const auto& remote : services.remoteQueues()) {
            if (remote->netService()->service.name == name)
                queue = remote;
        }
        ASSERT_EQ(queue != nullptr, c.taken);
        if (queue) {
            EXPECT_EQ(queue->baseURL(), c.baseURL);
        }
    }
    // Three of the four servers are in the list by now, and the one found first is handed out.
    EXPECT_EQ(services.aRemoteQueue()->netService()->service.name, QStringLiteral("v4"));
}

TEST_F(ZBWebRequestServicesTest, TheSameServiceFoundTwiceMakesOneQueue)
{
    EXPECT_EQ(services.aRemoteQueue(), nullptr);
    browser->find(found(QStringLiteral("Studio"), QStringLiteral("studio.local"), {kV4}));
    // Seen again on a second interface.
    browser->find(found(QStringLiteral("Studio"), QStringLiteral("studio.local"), {kOtherV4}));
    // Name, type and domain are the same both times, so the second find adds no queue, and the
    // first address stays in use.
    ASSERT_EQ(services.remoteQueues().size(), 1u);
    EXPECT_EQ(services.aRemoteQueue()->baseURL(), QStringLiteral("http://192.168.1.20:7070/vq/"));

    // Browsing for the same type again makes no second browser.
    services.serviceBrowserOfType(kType);
    EXPECT_EQ(browsersMade, 1);
}

// Case and a closing dot make no difference, so MAC.local. is this computer, but the rest of the
// host name must match in full: neither mac-mini.local nor imac.local will do. The domain must be
// the local one as well. Each server ends up in one place, as the local queue's service or in the
// remote list, which the two checks in the loop test together.
TEST_F(ZBWebRequestServicesTest, OnlyThisComputersExactHostNameInTheLocalDomainIsTheLocalServer)
{
    struct Case {
        const char* name;
        QString host;
        QString domain;
        bool local;
    };
    const Case cases[] = {
        {"this computer", QStringLiteral("mac.local"), QStringLiteral("local"), true},
        {"this computer, other spelling", QStringLiteral("MAC.local."), QStringLiteral("local."), true},
        {"a name that begins with this one", QStringLiteral("mac-mini.local"), QStringLiteral("local"), false},
        {"a name inside which this one lies", QStringLiteral("imac.local"), QStringLiteral("local"), false},
        {"this host name in a wide-area domain", QStringLiteral("mac.local"), QStringLiteral("example.org"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QString::fromLatin1(c.name);
        browser->find(found(name, c.host, {kV4}, 7070, c.domain));
        // The second case is local too, so its service has to replace the one from the first case
        // for the names to match.
        const std::optional<DnsSdResolved> local = services.localQueue()->netService();
        EXPECT_EQ(local && local->service.name == name, c.local);
        bool remote = false;
        for (const auto& queue : services.remoteQueues())
            remote = remote || queue->netService()->service.name == name;
        EXPECT_EQ(remote, !c.local);
    }
}

TEST_F(ZBWebRequestServicesTest, AServerThatLeavesLeavesTheListButNotTheWindowsHoldingIt)
{
    const DnsSdResolved studio = found(QStringLiteral("Studio"), QStringLiteral("studio.local"), {kV4});
    const DnsSdResolved attic = found(QStringLiteral("Attic"), QStringLiteral("attic.local"), {kOtherV4});
    browser->find(studio);
    browser->find(attic);
    // Studio was found first, so this is its queue. The shared pointer keeps the queue alive and
    // usable after its service has left the list.
    const std::shared_ptr<ZBWebRequest> held = services.aRemoteQueue();

    browser->lose(studio.service);
    ASSERT_EQ(services.remoteQueues().size(), 1u);
    EXPECT_EQ(services.aRemoteQueue()->netService()->service, attic.service);
    EXPECT_EQ(held->baseURL(), QStringLiteral("http://192.168.1.20:7070/vq/"));

    // A service never found, leaving, changes nothing.
    browser->lose(found(QStringLiteral("Nowhere"), QStringLiteral("x.local"), {}).service);
    EXPECT_EQ(services.remoteQueues().size(), 1u);
}

TEST_F(ZBWebRequestServicesTest, OnlyTheChosenServerIsAnsweredWithThePassword)
{
    // Lets in a request that carries an authorization header and answers one without it with 401
    // and a Basic challenge, which tells the client to send credentials.
    const auto guard = [](const WebTest::Asked& asked) {
        if (asked.headers.contains("authorization"))
            return WebTest::Answer{WebTest::response(200, "in")};
        return WebTest::Answer{WebTest::response(401, "", {"WWW-Authenticate: Basic realm=\"q\""})};
    };
    WebTest::HttpFixture chosen(guard);
    WebTest::HttpFixture other(guard);
    const QHostAddress loopback(QHostAddress::LocalHost);
    // The choice goes by service name and is made before either server is found, so it has to take
    // effect when the server turns up.
    services.setChosenServer(QStringLiteral("Chosen"), QStringLiteral("secret"));
    browser->find(found(QStringLiteral("Other"), QStringLiteral("other.local"), {loopback}, other.port()));
    browser->find(found(QStringLiteral("Chosen"), QStringLiteral("chosen.local"), {loopback}, chosen.port()));

    auto client = std::make_shared<RequestTest::Recorder>();
    for (const auto& queue : services.remoteQueues())
        queue->submitRequest(QStringLiteral("q?cmd=tagsList"), client, 20.0, true, {}, false);
    // Both queues report to the same recorder, so two replies mean that both requests have ended
    // and the servers' records can be read.
    ASSERT_TRUE(client->waitForCount(2));
    // The last request is examined because an earlier one may have gone out without the header and
    // met the 401. Basic credentials are the user name and the password joined by a colon, in
    // base64; the user name is me.
    EXPECT_EQ(chosen.asked().back().headers.value("authorization"), "Basic " + QByteArray("me:secret").toBase64());
    for (const WebTest::Asked& asked : other.asked())
        EXPECT_FALSE(asked.headers.contains("authorization"));
}

TEST_F(ZBWebRequestServicesTest, TheServersFoundAreListedAndTheChosenOneIsFoundWhereverItIs)
{
    int told = 0;
    const auto observer = services.addServersObserver([&] { ++told; });
    const DnsSdResolved studio = found(QStringLiteral("Studio"), QStringLiteral("studio.local"), {kV4});
    const DnsSdResolved own = found(QStringLiteral("Mine"), QStringLiteral("mac.local"), {kOtherV4});
    const DnsSdResolved attic = found(QStringLiteral("Attic"), QStringLiteral("attic.local"), {kOtherV4});
    services.setChosenServer(QStringLiteral("Attic"), QStringLiteral("secret"));
    EXPECT_EQ(services.chosenQueue(), nullptr);   // not found yet

    for (const DnsSdResolved& service : {studio, own, attic})
        browser->find(service);
    // One call for each find: this computer's own server counts like the two remote ones.
    EXPECT_EQ(told, 3);
    // This computer's own server first.
    EXPECT_EQ(services.serverNames(), (QStringList{"Mine", "Studio", "Attic"}));
    ASSERT_NE(services.chosenQueue(), nullptr);
    EXPECT_EQ(services.chosenQueue()->netService()->service, attic.service);
    services.setChosenServer(QStringLiteral("Mine"), QStringLiteral("secret"));
    // Choosing this computer's own server yields the local queue itself, although that queue is
    // not among the remote ones.
    EXPECT_EQ(services.chosenQueue(), services.localQueue());

    services.setChosenServer(QStringLiteral("Attic"), QStringLiteral("secret"));
    browser->lose(attic.service);
    // A server that leaves is reported to the observer as well, which makes the fourth call.
    EXPECT_EQ(told, 4);
    EXPECT_EQ(services.serverNames(), (QStringList{"Mine", "Studio"}));
    EXPECT_EQ(services.chosenQueue(), nullptr);
    EXPECT_EQ(services.chosenServer(), QStringLiteral("Attic"));   // still chosen, for when it comes back

    services.removeServersObserver(observer);
    // Attic comes back after the observer was removed, so the count stays at 4. The choice made
    // before it left still holds and picks up the new queue without another setChosenServer.
    browser->find(attic);
    EXPECT_EQ(told, 4);
    EXPECT_EQ(services.chosenQueue()->netService()->service, attic.service);
}

TEST(ZBWebRequestServicesNoDaemonTest, WithoutABrowserNothingIsFound)
{
    int made = 0;
    ZBWebRequestServices services([&](const QString&, DnsSdBrowser::Handlers) {
        ++made;
        // An empty pointer stands for a missing daemon, and the search has to cope with having no
        // browser.
        return std::unique_ptr<DnsSdBrowser>();
    });
    services.searchForServicesOfType(kType, QStringLiteral("/vq/"));
    services.searchForServicesOfType(kType, QStringLiteral("/vq/"));
    EXPECT_EQ(made, 1);   // the missing daemon is tried, and logged, once
    EXPECT_EQ(services.aRemoteQueue(), nullptr);
    // The local queue exists even though no server was found; its base URL is empty.
    ASSERT_NE(services.localQueue(), nullptr);
    EXPECT_EQ(services.localQueue()->baseURL(), QString());
}

} // namespace
