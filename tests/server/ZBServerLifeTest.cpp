#include "documents/DocumentsFixture.h"
#include "engines/ZBBreloSearchEngine.h"
#include "engines/ZBMDSearchEngine.h"
#include "engines/ZBSearchEngineCache.h"
#include "platform/mdindex/index/MDIndex.h"
#include "platform/threads/PerformOnThread.h"
#include "platform/threads/ProcessState.h"
#include "search/ZBMasterQuery.h"
#include "server/ZBServer.h"
#include "support/SpawnedChild.h"
#include "support/WiredLibraries.h"

#include <QFileInfo>
#include <QThread>
#include <QUrl>

#include <gtest/gtest.h>

// The server started as the program starts it, over the real index of the test home, and shut
// down while a request is still being answered. A shut-down is for good (the server thread, the
// request queue and the master query do not come back), so it runs in a process of its own:
// every other test of this executable shares one server.

namespace {

using namespace DocumentsTest;

QStringList fileNames(const QStringList& paths)
{
    QStringList names;
    for (const QString& path : paths) {
        if (path.contains(u"/Life/"))
            names.append(QFileInfo(path).fileName());
    }
    names.sort();
    return names;
}

// Run only as the child of the test below.
TEST(ZBServerLifeChild, DISABLED_StartsOnceOverTheRealIndexAndShutsDownWithARequestInFlight)
{
    makeImage(homePath("Life/a.png"));
    makeImage(homePath("Life/sub/b.jpg"));
    makeFile(homePath("Life/notes.txt"), "not an image");

    WiredLibraries::wireServer();
    ZBServer::initialzeServerState();
    ZBMasterQuery* master = ZBMasterQuery::instance();
    ASSERT_NE(master, nullptr);
    ZBServer::initialzeServerState();
    EXPECT_EQ(ZBMasterQuery::instance(), master);
    EXPECT_TRUE(master->queryText().contains(QLatin1String("MDSystemFile")));
    ASSERT_TRUE(waitFor([&] { return master->ready(); }, std::chrono::seconds(120)));
    EXPECT_EQ(fileNames(master->resultPaths()), (QStringList{"a.png", "b.jpg"}));

    ZBServer::runServerOnThread();
    QThread* serverThread = ZBServer::serverThread();
    ASSERT_NE(serverThread, nullptr);

    // A request that is still running when the shut-down begins: it holds an engine of a search
    // and only returns once the program is terminating.
    const QString query = QStringLiteral("cmd=resultsList&con=")
                          + QString::fromUtf8(QUrl::toPercentEncoding(homePath("Life")));
    std::atomic<bool> started{false};
    std::atomic<bool> answered{false};
    ZBSearchEngineRef engine;
    ASSERT_TRUE(performOnThread(ZBServer::getServer(), [&] {
        engine = ZBServer::searchEngine({{"query", query}, {"clientType", qint64(2)}});
        started = true;
        while (!gIsTerminating.load())
            QThread::msleep(10);
        ZBServer::dataForURI(QStringLiteral("/vq/q?cmd=ping"));
        answered = true;
    }, Wait::No));
    ASSERT_TRUE(waitFor([&] { return started.load(); }));
    ASSERT_NE(engine, nullptr);
    EXPECT_EQ(ZBServer::searchEngine({{"query", query}, {"clientType", qint64(2)}}), engine)
        << "one engine per search and client type";

    ZBServer::shutDownServer();
    EXPECT_TRUE(answered.load());
    EXPECT_EQ(gThreadCount.load(), 0);
    EXPECT_TRUE(serverThread->wait(QDeadlineTimer(60000)));
    EXPECT_FALSE(engine->queryRunning());
    EXPECT_EQ(ZBMDSearchEngine::currentSearches().count(), 0);
    EXPECT_EQ(ZBMasterQuery::masterQuery(), nullptr);
}

TEST(ZBServerLife, StartsOnceOverTheRealIndexAndShutsDownWithARequestInFlight)
{
    expectChildTestPasses("ZBServerLifeChild.DISABLED_StartsOnceOverTheRealIndexAndShutsDownWithARequestInFlight");
}

} // namespace
