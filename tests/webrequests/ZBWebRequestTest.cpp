/*
 * Drives queues over real loopback connections and checks both ends of the exchange: what the
 * client heard and what the server was asked. Most tests start an HttpFixture with a lambda that
 * picks the answer for a request, aim a queue at its port, and go through ask(), which submits one
 * request and waits for its reply. The client support path is static state of ZBRequestQueue, so
 * it must be set before a queue is asked for an address. Password tests share guarded(), which
 * challenges, and passwordsSent(), which counts the answers.
 */
#include "webrequests/ZBWebRequest.h"

#include "requests/RequestTestSupport.h"
#include "webrequests/HttpFixture.h"

#include <gtest/gtest.h>

using RequestTest::Recorder;
using WebTest::Answer;
using WebTest::Asked;
using WebTest::HttpFixture;
using WebTest::response;

namespace {

// Only the addresses, port and service name vary. The host name is fixed at studio.local and the
// base address is expected to be built from the numeric address instead, so no test depends on
// name lookup.
DnsSdResolved serverAt(const QList<QHostAddress>& addresses, quint16 port, const QString& name = QStringLiteral("Studio"))
{
    return {{name, QStringLiteral("_breloserver._tcp"), QStringLiteral("local")}, QStringLiteral("studio.local"),
            addresses, port};
}

DnsSdResolved localServer(quint16 port)
{
    return serverAt({QHostAddress(QHostAddress::LocalHost)}, port);
}

// The header line guarded() adds to its 401. A Basic challenge is what invites a client to send
// credentials; a 401 without one leaves nothing to answer.
const QByteArray kChallenge = "WWW-Authenticate: Basic realm=\"query server\"";

class ZBWebRequestTest : public ::testing::Test {
protected:
    // The path is shared by all queues in the process and becomes the front of the requested path:
    // "q?cmd=x" is asked for as "/vq/q?cmd=x".
    void SetUp() override { ZBRequestQueue::setClientSupportPath(QStringLiteral("/vq/")); }

    // The one reply a client hears for url from a queue reaching port.
    RequestTest::Heard ask(const std::shared_ptr<ZBWebRequest>& queue, const QString& url)
    {
        // A fresh recorder for each call, so a count of 1 means this request's reply and not one
        // left from an earlier call on the same queue.
        auto client = std::make_shared<Recorder>();
        queue->submitRequest(url, client, 20.0, true, {}, false);
        // EXPECT and not ASSERT, because the fatal macros need a function returning void. The next
        // line therefore has to cope with a reply that did not come, since front() on an empty
        // container is undefined.
        EXPECT_TRUE(client->waitForCount(1));
        return client->heard().empty() ? RequestTest::Heard{} : client->heard().front();
    }
};

TEST_F(ZBWebRequestTest, RepliesSucceedOnlyWithASuccessStatus)
{
    struct Case {
        const char* name;
        QByteArray answer;
        bool succeeded;
        // Compared only in rows that succeed; the failing rows check for a non-empty error text
        // instead.
        QByteArray data;
    };
    const Case cases[] = {
        {"200 with a body", response(200, "bplist00-reply"), true, "bplist00-reply"},
        {"200 empty", response(200, ""), true, ""},
        {"404 page", response(404, "<html>not here</html>"), false, ""},
        {"500 page", response(500, "<html>broken</html>"), false, ""},
        {"401 without a challenge", response(401, "no"), false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The server is declared before the queue, so at the end of each pass the test drops its
        // queue first, while the server still stands.
        HttpFixture server([&](const Asked&) { return Answer{c.answer}; });
        const auto queue = ZBWebRequest::initWithNetService(localServer(server.port()));
        const RequestTest::Heard heard = ask(queue, QStringLiteral("q?cmd=tagsList&filter=a%20b&"));
        EXPECT_EQ(heard.succeeded, c.succeeded);
        if (c.succeeded) {
            EXPECT_EQ(heard.data, c.data);
        } else {
            EXPECT_FALSE(heard.error.isEmpty());
        }
        // Fatal, because the next lines index the first request. Exactly one also means that no
        // error status is tried again, not even the 401.
        ASSERT_EQ(server.asked().size(), 1u);
        EXPECT_EQ(server.asked()[0].method, "GET");
        // The percent escape and the trailing & must arrive as written: encoding again would turn
        // %20 into %2520, and decoding would leave a bare space in the request.
        EXPECT_EQ(server.asked()[0].path, "/vq/q?cmd=tagsList&filter=a%20b&");
    }
}

TEST_F(ZBWebRequestTest, RefusedConnectionsFailAndFreeTheirSlots)
{
    quint16 closedPort = 0;
    {
        // Listening without naming a port lets the system pick a free one. The probe closes at the
        // end of the block, so the number is then that of a port it no longer listens on, and
        // connecting is refused.
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
        closedPort = probe.serverPort();
    }
    const auto queue = ZBWebRequest::initWithNetService(localServer(closedPort));
    auto client = std::make_shared<Recorder>();
    // More than the four slots: the later ones launch only once failures have freed slots.
    const int requests = ZBRequestQueue::kMaxRequestsOut * 2 + 1;
    for (int i = 0; i < requests; ++i)
        queue->submitRequest(QStringLiteral("q?cmd=page&n=%1").arg(i), client, 20.0, true, {}, false);
    // With four slots this waits for 9 replies. If a failed request kept its slot, only the first
    // 4 would be heard of and the count would not be reached.
    ASSERT_TRUE(client->waitForCount(size_t(requests)));
    for (const RequestTest::Heard& heard : client->heard())
        EXPECT_FALSE(heard.succeeded);
    // Asked by the client's raw pointer: after the last failure nothing may still be booked to it.
    EXPECT_FALSE(queue->isActuallyLoadingSomethingNowFor(client.get()));
}

TEST_F(ZBWebRequestTest, ASlowServerTimesOutAndTheNextRequestStillRuns)
{
    HttpFixture server([](const Asked& asked) {
        // The match is on the end of the whole request target, so "/vq/q?cmd=slow" is caught by
        // its query. That answer has no bytes and sets the second field; other paths get a prompt
        // 200.
        if (asked.path.endsWith("slow"))
            return Answer{{}, true};
        return Answer{response(200, "quick")};
    });
    const auto queue = ZBWebRequest::initWithNetService(localServer(server.port()));
    // Shortens the wait to 300 ms and leaves the size limit at its normal value, so that only time
    // can fail the slow request.
    queue->setLimitsForTesting(std::chrono::milliseconds(300), ZBWebRequest::kMaxReplyBytes);

    const RequestTest::Heard slow = ask(queue, QStringLiteral("q?cmd=slow"));
    EXPECT_FALSE(slow.succeeded);
    EXPECT_EQ(slow.error, QStringLiteral("the server did not answer in time"));
    // Sent on the same queue on purpose: a timeout must end one request without blocking those
    // after it.
    const RequestTest::Heard quick = ask(queue, QStringLiteral("q?cmd=quick"));
    EXPECT_TRUE(quick.succeeded);
    EXPECT_EQ(quick.data, "quick");
}

TEST_F(ZBWebRequestTest, RepliesBeyondTheLimitFail)
{
    constexpr qint64 kLimit = 4096;
    struct Case {
        const char* name;
        qint64 size;
        bool withLength;
        bool succeeded;
    };
    // The limit is inclusive: 4096 bytes pass and 32768 fail. Without an announced length the
    // excess can only be noticed by counting bytes as they arrive; the last row, 1048576 bytes,
    // makes such a reply long.
    const Case cases[] = {
        {"at the limit", kLimit, true, true},
        {"over, announced", kLimit * 8, true, false},
        {"over, unannounced", kLimit * 8, false, false},
        {"far over, unannounced", kLimit * 256, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray body(c.size, 'x');
        HttpFixture server([&](const Asked&) { return Answer{response(200, body, {}, c.withLength)}; });
        const auto queue = ZBWebRequest::initWithNetService(localServer(server.port()));
        // The time limit keeps its normal value here, so that a failure comes from the size.
        queue->setLimitsForTesting(ZBWebRequest::kTransferTimeout, kLimit);
        const RequestTest::Heard heard = ask(queue, QStringLiteral("di/doc/big.jpg"));
        EXPECT_EQ(heard.succeeded, c.succeeded) << qPrintable(heard.error);
        if (c.succeeded) {
            EXPECT_EQ(heard.data.size(), c.size);
        }
    }
}

// A server that lets in only "me" with the right password, counting the passwords it was sent.
Answer guarded(const Asked& asked, const QByteArray& password)
{
    // Basic credentials are the base64 of user, colon and password. setPassword() takes no user
    // name, so a welcome also shows that the queue supplies "me" by itself.
    if (asked.headers.value("authorization") == "Basic " + ("me:" + password).toBase64())
        return {response(200, "welcome")};
    return {response(401, "who?", {kChallenge})};
}

int passwordsSent(const HttpFixture& server)
{
    // Counts requests that carry the header, whether the password was right or wrong; each true
    // adds 1.
    int sent = 0;
    for (const Asked& asked : server.asked())
        sent += asked.headers.contains("authorization");
    return sent;
}

TEST_F(ZBWebRequestTest, ThePasswordAnswersOneChallengeOfTheChosenServer)
{
    struct Case {
        const char* name;
        QString password;   // what the user gave; null: this server was not chosen
        bool succeeded;
        int passwordsSent;
        const char* error;   // what the window is told
    };
    // A right password takes two exchanges, a bare request met by 401 and a second one with the
    // header, hence 1 sent. A wrong one must stop at the second 401 instead of trying again, so it
    // is also 1. A null password sends none and yields a different error, which lets the window
    // tell "refused" from "wanted".
    const Case cases[] = {
        {"right password", QStringLiteral("secret"), true, 1, ""},
        {"wrong password: 401 then 401", QStringLiteral("guess"), false, 1, ZBWebRequest::kPasswordRefused},
        {"not the chosen server", QString(), false, 0, ZBWebRequest::kPasswordWanted},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HttpFixture server([](const Asked& asked) { return guarded(asked, "secret"); });
        const auto queue = ZBWebRequest::initWithNetService(localServer(server.port()));
        queue->setPassword(c.password);
        const RequestTest::Heard heard = ask(queue, QStringLiteral("q?cmd=tagsList"));
        EXPECT_EQ(heard.succeeded, c.succeeded);
        EXPECT_EQ(passwordsSent(server), c.passwordsSent);
        EXPECT_EQ(heard.error, QString::fromLatin1(c.error));
        if (c.succeeded) {
            EXPECT_EQ(heard.data, "welcome");
        }
    }
}

TEST_F(ZBWebRequestTest, ThePasswordIsLentToOneRequestOnly)
{
    HttpFixture server([](const Asked& asked) { return guarded(asked, "secret"); });
    const auto queue = ZBWebRequest::initWithNetService(localServer(server.port()));
    queue->setPassword(QStringLiteral("secret"));
    ASSERT_TRUE(ask(queue, QStringLiteral("q?cmd=one")).succeeded);
    queue->setPassword(QString());
    // Had the manager kept it, the second request would carry the password unasked.
    EXPECT_FALSE(ask(queue, QStringLiteral("q?cmd=two")).succeeded);
    // The total over both requests: the one password belongs to the first, and the second was
    // challenged without answering.
    EXPECT_EQ(passwordsSent(server), 1);
}

TEST_F(ZBWebRequestTest, AServerRedirectedToNeverGetsThePassword)
{
    HttpFixture elsewhere([](const Asked& asked) { return guarded(asked, "secret"); });
    const QByteArray location = "Location: http://127.0.0.1:" + QByteArray::number(elsewhere.port()) + "/vq/q?cmd=x";
    HttpFixture chosen([&](const Asked&) { return Answer{response(302, "", {location})}; });
    const auto queue = ZBWebRequest::initWithNetService(localServer(chosen.port()));
    queue->setPassword(QStringLiteral("secret"));

    EXPECT_FALSE(ask(queue, QStringLiteral("q?cmd=x")).succeeded);
    // Proves that the redirect was followed. Without this, the count of 0 passwords below would
    // also hold if the second server had never been reached.
    EXPECT_EQ(elsewhere.asked().size(), 1u);
    EXPECT_EQ(passwordsSent(elsewhere), 0);
}

TEST(ZBWebRequestAddressTest, TheBaseAddressIsTheFirstIPv4AddressAndPort)
{
    // This test does not use the fixture class, so it sets the shared path itself.
    ZBRequestQueue::setClientSupportPath(QStringLiteral("/vq/"));
    const QHostAddress v4(QStringLiteral("10.0.0.5"));
    const QHostAddress v6(QStringLiteral("fe80::1"));
    struct Case {
        const char* name;
        QList<QHostAddress> addresses;
        quint16 port;
        QString addressText;
        QString baseURL;
    };
    // IPv4 wins even when listed second; an IPv6 address is used only when alone, written in full,
    // in upper case and in the brackets a URL needs. Port 0 still gives an address text but no
    // base address, since that text does not depend on the port.
    const Case cases[] = {
        {"v4", {v4}, 8080, QStringLiteral("10.0.0.5"), QStringLiteral("http://10.0.0.5:8080/vq/")},
        {"v6 then v4", {v6, v4}, 8080, QStringLiteral("10.0.0.5"), QStringLiteral("http://10.0.0.5:8080/vq/")},
        {"v6 only", {v6}, 8080, QStringLiteral("[FE80:0000:0000:0000:0000:0000:0000:0001]"),
         QStringLiteral("http://[FE80:0000:0000:0000:0000:0000:0000:0001]:8080/vq/")},
        {"no address", {}, 8080, QString(), QString()},
        {"port 0", {v4}, 0, QStringLiteral("10.0.0.5"), QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IPAddressesToString(c.addresses), c.addressText);
        const auto queue = ZBWebRequest::initWithNetService(serverAt(c.addresses, c.port));
        EXPECT_EQ(queue->baseURL(), c.baseURL);
    }
    // No service at all must give an empty base address, as an empty address list does.
    EXPECT_EQ(ZBWebRequest::initWithNetService(std::nullopt)->baseURL(), QString());
}

} // namespace
