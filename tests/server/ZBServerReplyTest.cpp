/*
 * Feeds query URIs to ZBServer and checks the property list that comes back: a map of query and
 * clientType, with an error entry added when the query is refused. Most tests call the static
 * functions directly on the test thread. The last one starts the server thread, posts work to it
 * with performOnThread, and finally runs the application's event loop until a quit request stops
 * it.
 */
#include "foundation/ClientCodes.h"
#include "platform/plist/PropertyList.h"
#include "platform/threads/PerformOnThread.h"
#include "server/ZBServer.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <future>

// What a client gets back for a URI: the reply's framing, the command table, the refusals of
// malformed queries and the server thread that answers them.

namespace {

QVariantMap decodedReply(const QByteArray& bytes)
{
    // A failed decode is recorded but does not end the test; the caller goes on with whatever map
    // the value converts to.
    const PropertyList::DecodeResult decoded = PropertyList::decode(bytes);
    EXPECT_TRUE(decoded.ok()) << decoded.error.toStdString();
    return decoded.value.toMap();
}

bool isBinaryPlist(const QByteArray& bytes)
{
    return bytes.startsWith("bplist00");
}

TEST(ZBServerReply, PingAnswersABinaryPlistOfExactlyQueryAndClientType)
{
    const QByteArray bytes = ZBServer::dataForURI(QStringLiteral("/vq/q?cmd=ping&con=%2Fhome"));
    ASSERT_TRUE(isBinaryPlist(bytes));
    // The query is everything after the question mark, still escaped: %2F is not turned into a
    // slash. Comparing whole maps also catches any extra key.
    const QVariantMap expected{{"query", QStringLiteral("cmd=ping&con=%2Fhome")}, {"clientType", qint64(kVoskClient)}};
    EXPECT_EQ(decodedReply(bytes), expected);
    // The first part of the URI selects the client type: /vq gives kVoskClient, /ip gives
    // kIPhoneClient.
    EXPECT_EQ(decodedReply(ZBServer::dataForURI(QStringLiteral("/ip/q?cmd=ping"))).value("clientType"),
              qint64(kIPhoneClient));
}

TEST(ZBServerReply, URIsOutsideTheGrammarGiveEmptyData)
{
    for (const char* uri : {"/", "/bq/elsewhere", "/vq/nothing", "/bq/index.html"})
        EXPECT_TRUE(ZBServer::dataForURI(QString::fromUtf8(uri)).isEmpty()) << uri;
}

TEST(ZBServerReply, MalformedQueriesGetAnErrorReplyAndRunNothing)
{
    // The command itself is valid, so only the length can cause the refusal: 1,048,576 characters
    // plus the 16 before them.
    const QString huge = QStringLiteral("cmd=ping&search=") + QString(1024 * 1024, u'x');
    const struct {
        QString query;
        const char* errorHolds;
    } cases[] = {
        {QStringLiteral("cmd=Ping"), "unknown command"},
        {QStringLiteral("cmd=noSuchCommand"), "unknown command"},
        {QStringLiteral("con=%2Fhome"), "no command"},
        {QStringLiteral(""), "no command"},
        {QStringLiteral("cmd=ping&con=%2"), "escapes"},
        {QStringLiteral("cmd=ping&con=%FF"), "UTF-8"},
        {QStringLiteral("cmd=%C3"), "UTF-8"},
        {huge, "longer than"},
        {QStringLiteral("cmd=ping%00quit"), "NUL"},
        {QStringLiteral("cmd=ping&search=sea%00"), "NUL"},
        {QStringLiteral("cmd=ping&se%00arch=sea"), "NUL"},
        {QStringLiteral("cmd=ping&search=sea") + QChar(0), "NUL"},
        {QStringLiteral("cmd=resultsList&search=") + QString(100 * 1024, u'x'), "search text is longer"},
    };
    for (const auto& c : cases) {
        const QByteArray bytes = ZBServer::dataForURI(QStringLiteral("/vq/q?") + c.query);
        ASSERT_TRUE(isBinaryPlist(bytes)) << c.errorHolds;
        const QVariantMap reply = decodedReply(bytes);
        EXPECT_TRUE(reply.value("error").toString().contains(QLatin1String(c.errorHolds)))
            << reply.value("error").toString().toStdString();
        EXPECT_EQ(reply.value("clientType"), qint64(kVoskClient));
        // An error reply echoes only the start of the query, at most 1024 characters, so the query
        // of over a million characters does not come back whole.
        EXPECT_TRUE(c.query.startsWith(reply.value("query").toString()));
        EXPECT_LE(reply.value("query").toString().size(), 1024);
        EXPECT_EQ(reply.size(), 3);
    }
    // And the server goes on with the next request.
    EXPECT_FALSE(decodedReply(ZBServer::dataForURI(QStringLiteral("/vq/q?cmd=ping"))).contains("error"));
}

TEST(ZBServerReply, DoServerRequestRunsOnlyExactNamesAndLeavesOthersUnchanged)
{
    for (const char* query : {"cmd=ping", "cmd=PING", "cmd=unknown", "junk", "cmd=ping&cmd=quit"}) {
        QVariantMap reply{{"query", QString::fromUtf8(query)}, {"clientType", qint64(kVoskClient)}};
        const QVariantMap before = reply;
        // The map is edited in place, so the copy taken beforehand shows whether anything was
        // added, an error included. ping adds nothing itself, which is why the valid query passes
        // too.
        ZBServer::doServerRequest(reply);
        EXPECT_EQ(reply, before) << query;
    }
    EXPECT_NE(ZBServer::commandNamed(QStringLiteral("ping")), nullptr);
    EXPECT_EQ(ZBServer::commandNamed(QStringLiteral("Ping")), nullptr);
    EXPECT_EQ(ZBServer::commandNamed(QString()), nullptr);
}

TEST(ZBServerReply, MissingOrZeroClientTypeIsThisProgram)
{
    EXPECT_EQ(ZBServer::clientType({}), kVoskClient);
    EXPECT_EQ(ZBServer::clientType({{"clientType", qint64(0)}}), kVoskClient);
    // A client type that is text rather than a number counts as missing.
    EXPECT_EQ(ZBServer::clientType({{"clientType", QStringLiteral("web")}}), kVoskClient);
    EXPECT_EQ(ZBServer::clientType({{"clientType", qint64(kWebClient)}}), kWebClient);
}

TEST(ZBServerReply, NumberArgumentsReportTheirErrorInTheReply)
{
    // Three outcomes in one query: Start holds no number yet raises no error, since parses to
    // 12.5, and NumD is too large for a double. NumD is read last because its error stays in the
    // reply and would break the two checks that none is present.
    QVariantMap reply{{"query", QStringLiteral("cmd=resultsList&NumD=1e9999&Start=xxxStartxxx&since=12.5")}};
    EXPECT_EQ(ZBServer::integerArg(reply, QStringLiteral("Start"), 0, 1000), std::nullopt);
    EXPECT_FALSE(reply.contains("error"));
    EXPECT_EQ(ZBServer::realArg(reply, QStringLiteral("since"), 0, 1e12), 12.5);
    EXPECT_FALSE(reply.contains("error"));
    EXPECT_EQ(ZBServer::integerArg(reply, QStringLiteral("NumD"), 0, 1000), std::nullopt);
    EXPECT_TRUE(reply.value("error").toString().contains(QLatin1String("NumD")));
    // The reply still serialises: the client hears the error.
    EXPECT_TRUE(isBinaryPlist(PropertyList::encode(reply)));
}

TEST(ZBServerThread, OneThreadAnswersOnItsOwnLoopAndQuitEndsTheApplicationLoop)
{
    ZBServer::runServerOnThread();
    QThread* thread = ZBServer::serverThread();
    ZBServer* server = ZBServer::getServer();
    ASSERT_NE(thread, nullptr);
    ASSERT_NE(server, nullptr);
    // A second call must leave the running thread and the server object in place.
    ZBServer::runServerOnThread();
    EXPECT_EQ(ZBServer::serverThread(), thread);
    EXPECT_EQ(ZBServer::getServer(), server);
    EXPECT_EQ(server->thread(), thread);

    QByteArray answer;
    QThread* answeredOn = nullptr;
    // Wait::UntilDone holds this thread until the lambda has finished, so the locals it captures
    // by reference can be read straight afterwards.
    ASSERT_TRUE(performOnThread(server, [&] {
        answeredOn = QThread::currentThread();
        answer = ZBServer::dataForURI(QStringLiteral("/vq/q?cmd=ping"));
    }, Wait::UntilDone));
    EXPECT_EQ(answeredOn, thread);
    EXPECT_TRUE(isBinaryPlist(answer));

    // "quit" asks the application to terminate; its reply is the plain one.
    // The reply is written on the server thread after the quit is posted, so the loop can end
    // before it is: wait for it rather than read it as the loop returns.
    std::promise<QByteArray> quitReply;
    // The zero timer fires only once exec() below is running, as Qt ignores an exit requested
    // while no event loop runs. Wait::No lets the main thread return to its loop instead of
    // blocking on the reply.
    QTimer::singleShot(0, [&] {
        performOnThread(server, [&] { quitReply.set_value(ZBServer::dataForURI(QStringLiteral("/vq/q?cmd=quit"))); },
                        Wait::No);
    });
    // A quit that never came would leave the loop to this guard, and the exit code would say so.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(7); });
    guard.start(120000);
    EXPECT_EQ(QCoreApplication::exec(), 0);
    const QVariantMap expected{{"query", QStringLiteral("cmd=quit")}, {"clientType", qint64(kVoskClient)}};
    std::future<QByteArray> reply = quitReply.get_future();
    ASSERT_EQ(reply.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    EXPECT_EQ(decodedReply(reply.get()), expected);
}

} // namespace
