// The query server reached as the windows reach it: through the in-process request queue, answered
// on the server thread, the reply a property list in the client's hands.

#include "requests/RequestTestSupport.h"

#include "foundation/ClientCodes.h"
#include "platform/plist/PropertyList.h"
#include "requests/ZBThreadQueue.h"
#include "server/ZBServer.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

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

// The first window's queries arrive while the index still loads its store: they are held until
// the load is done and answered then, neither refused nor answered from a half-loaded index; one
// still held when the program ends is handed back empty, so nothing waits on it.
TEST(ZBServerTransport, AQueryThatArrivesWhileTheIndexLoadsIsAnsweredOnceItHasLoaded)
{
    ZBServer::runServerOnThread();
    const auto queue = ZBThreadQueue::inProcessQueue();
    ASSERT_TRUE(queue);
    std::mutex lock;
    std::condition_variable changed;
    bool held = false;
    bool loaded = false;
    ZBServer::setAnswersWaitFor([&] {
        std::unique_lock guard(lock);
        held = true;
        changed.notify_all();
        changed.wait(guard, [&] { return loaded; });
        return true;
    });
    const auto client = std::make_shared<Recorder>();
    queue->submitRequest(QStringLiteral("q?cmd=ping"), client, 20, true, {}, false);
    {
        std::unique_lock guard(lock);
        ASSERT_TRUE(changed.wait_for(guard, std::chrono::seconds(20), [&] { return held; }))
            << "answered without the load";
    }
    EXPECT_EQ(client->count(), 0u) << "answered while the index loads";
    {
        const std::lock_guard guard(lock);
        loaded = true;
        changed.notify_all();
    }
    ASSERT_TRUE(client->waitForCount(1));
    EXPECT_TRUE(client->heard().front().succeeded);
    EXPECT_EQ(replyOf(client->heard().front()).value("query"), QStringLiteral("cmd=ping"));

    ZBServer::setAnswersWaitFor([] { return false; });
    const auto late = std::make_shared<Recorder>();
    queue->submitRequest(QStringLiteral("q?cmd=ping&con=%2Fhome"), late, 20, true, {}, false);
    ASSERT_TRUE(late->waitForCount(1));
    EXPECT_TRUE(late->heard().front().data.isEmpty());
    ZBServer::setAnswersWaitFor(nullptr);
}

} // namespace
