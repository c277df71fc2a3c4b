#include "server/ZBServerResults.h"

#include "documents/DocumentsFixture.h"
#include "engines/ZBBreloSearchEngine.h"
#include "foundation/ClientCodes.h"
#include "search/SearchStateFixture.h"

#include <QUrl>

#include <thread>

#include <gtest/gtest.h>

// Change messages as a window polls them: each reply says up to when it answered, and the next
// poll from that time must neither miss nor repeat an entry.

namespace {

using namespace DocumentsTest;
using namespace ZBServerResults;

class Nobody : public ZBSearchEngineClient {};

// The values of this kind in a reply's messages that begin with prefix (the document layer may log
// entries of its own meanwhile).
QStringList values(const ZBServerReply& reply, const QString& key, const QString& prefix)
{
    QStringList found;
    for (const QVariant& message : reply.value("messages").toList()) {
        const QString value = message.toMap().value(key).toString();
        if (value.startsWith(prefix))
            found.append(value);
    }
    return found;
}

class MessagesTest : public SearchStateTest {
protected:
    void SetUp() override
    {
        SearchStateTest::SetUp();
        ASSERT_TRUE(startDocuments());
        makeFile(homePath("Messages/a.txt"), "a");
        const QString url = "con=" + QString::fromUtf8(QUrl::toPercentEncoding(homePath("Messages"), "/")) + "&fi=1&";
        _engine = std::static_pointer_cast<ZBBreloSearchEngine>(ZBBreloSearchEngine::doSearch(
            ZBSearchState::searchStateWithURLQuery(url), std::make_shared<Nobody>(), kVoskClient));
        ASSERT_TRUE(_engine);
        // A search still walking when the test ends would go on working while the process exits.
        ASSERT_TRUE(waitFor([&] { return _engine->searchFinished(); }, std::chrono::seconds(60)));
    }

    std::shared_ptr<ZBBreloSearchEngine> _engine;
};

TEST_F(MessagesTest, APollWithoutSinceLooksBackAMinuteAndOnlyNewsCarriesMessages)
{
    ZBMessageLog::globalMessages().addMessage(kEngineMessageDocMetaChanged, "/recent/one");
    ZBServerReply first;
    messages(first, *_engine, std::nullopt);
    EXPECT_EQ(values(first, kEngineMessageDocMetaChanged, "/recent/"), QStringList{"/recent/one"});
    const double till = first.value("messagesTill").toDouble();
    EXPECT_GE(till, ZBMessageLog::currentTime() - 1.0);
    for (const QVariant& message : first.value("messages").toList())
        EXPECT_LE(message.toMap().value("time").toDouble(), till);

    ZBServerReply second;
    messages(second, *_engine, till);
    EXPECT_TRUE(values(second, kEngineMessageDocMetaChanged, "/recent/").isEmpty());
    EXPECT_TRUE(second.contains("messagesTill"));

    // An empty answer leaves the key out rather than sending an empty list.
    ZBServerReply future;
    messages(future, *_engine, ZBMessageLog::currentTime() + 3600);
    EXPECT_FALSE(future.contains("messages"));
    EXPECT_TRUE(future.contains("messagesTill"));
}

TEST_F(MessagesTest, EntriesLoggedWhilePollsAreAnsweredArriveExactlyOnce)
{
    constexpr int kEntries = 3000;
    // The log outlives the test: a repeated run's polls look back far enough to see the entries of
    // the run before, so each run logs under a prefix of its own.
    static int run = 0;
    const QString prefix = QString("/poll-%1/").arg(++run);
    std::atomic<bool> writing{true};
    std::thread writer([&] {
        for (int i = 0; i < kEntries; ++i)
            ZBMessageLog::globalMessages().addMessage(kEngineMessageDocFileChanged, prefix + QString::number(i));
        writing = false;
    });

    QStringList seen;
    double since = ZBMessageLog::currentTime() - 1.0;
    bool last = false;
    while (!last) {
        last = !writing;   // one more poll after the writer is done
        ZBServerReply reply;
        messages(reply, *_engine, since);
        seen += values(reply, kEngineMessageDocFileChanged, prefix);
        // As a window keeps its message clock: a decimal text with six places.
        since = QString::number(reply.value("messagesTill").toDouble(), 'f', 6).toDouble();
    }
    writer.join();

    int missing = 0, outOfOrder = 0;
    for (int i = 0; i < kEntries; ++i) {
        const qsizetype at = seen.indexOf(prefix + QString::number(i));
        missing += at < 0 ? 1 : 0;
        outOfOrder += at >= 0 && at != i - missing ? 1 : 0;
    }
    EXPECT_EQ(missing, 0);
    EXPECT_EQ(seen.size(), kEntries) << "no entry lost or repeated";
    EXPECT_EQ(outOfOrder, 0);
}

} // namespace
