// The query server reached as the windows reach it: through the in-process request queue, answered
// on the server thread, the reply a property list in the client's hands.

#include "requests/RequestTestSupport.h"

#include "foundation/ClientCodes.h"
#include "platform/plist/PropertyList.h"
#include "requests/ZBThreadQueue.h"
#include "server/ZBServer.h"

#include <gtest/gtest.h>

using namespace RequestTest;

namespace {

// Submits every URL at once and returns what each client heard, in the same order.
std::vector<Heard> ask(ZBRequestQueue& queue, const QStringList& urls)
{
    std::vector<std::shared_ptr<Recorder>> clients;
    for (const QString& url : urls) {
        clients.push_back(std::make_shared<Recorder>());
        queue.submitRequest(url, clients.back(), 20, true, {}, false);
    }
    std::vector<Heard> heard;
    for (const auto& client : clients) {
        if (!client->waitForCount(1))
            return {};
        heard.push_back(client->heard().front());
    }
    return heard;
}

QVariantMap replyOf(const Heard& heard)
{
    const PropertyList::DecodeResult decoded = PropertyList::decode(heard.data);
    EXPECT_TRUE(decoded.ok()) << decoded.error.toStdString();
    return decoded.value.toMap();
}

TEST(ZBServerTransport, QueriesTravelThroughTheInProcessQueueAndTheServerThread)
{
    ZBServer::runServerOnThread();
    const auto queue = ZBThreadQueue::inProcessQueue();
    ASSERT_TRUE(queue);
    ZBServer::runServerOnThread();
    EXPECT_EQ(ZBThreadQueue::inProcessQueue(), queue) << "one server thread, one in-process queue";

    // Refused and unknown requests are answered too: one never handed back would hold up every
    // request behind it, since one request at a time is in flight.
    const std::vector<Heard> heard =
        ask(*queue, {"q?cmd=ping", "q?cmd=ping&con=%2", "nothing/known", "q?cmd=nosuch", "q?cmd=ping&con=%2Fhome"});
    ASSERT_EQ(heard.size(), 5u);
    for (const Heard& each : heard)
        EXPECT_TRUE(each.succeeded);
    EXPECT_EQ(replyOf(heard[0]), (QVariantMap{{"query", QStringLiteral("cmd=ping")}, {"clientType", qint64(kVoskClient)}}));
    EXPECT_TRUE(replyOf(heard[1]).contains("error"));
    EXPECT_TRUE(heard[2].data.isEmpty()) << "a URI nobody knows gets empty data";
    EXPECT_EQ(replyOf(heard[4]).value("query"), QStringLiteral("cmd=ping&con=%2Fhome"));
}

} // namespace
