#include "ServerTestSupport.h"

#include "documents/DocumentsFixture.h"
#include "engines/ZBBreloSearchEngine.h"
#include "engines/ZBSearchEngineCache.h"
#include "foundation/ClientCodes.h"
#include "locations/ZBSearchFolders.h"
#include "platform/threads/PerformOnThread.h"
#include "search/SearchStateFixture.h"
#include "server/ZBServer.h"
#include "server/ZBServerReplies.h"
#include "xelvar/Xelvar.h"

#include <QFileInfo>
#include <QUrl>

#include <gtest/gtest.h>

// The results and messages commands through the running server: files on disk, the index, the
// engines, the command table and a binary property list read back.

namespace {

using namespace DocumentsTest;
using namespace ServerTest;

QStringList resultNames(const QVariantMap& reply)
{
    QStringList names;
    for (const QVariant& category : reply.value("categoriesList").toList()) {
        if (category.toMap().value("ID") != "zbdoc")
            continue;
        for (const QVariant& item : category.toMap().value("items").toList())
            names.append(QFileInfo(item.toMap().value("path").toString()).fileName());
    }
    names.sort();
    return names;
}

// The results item whose path ends so; empty when there is none.
QVariantMap itemAtPath(const QVariantMap& reply, const QString& ending)
{
    for (const QVariant& category : reply.value("categoriesList").toList()) {
        for (const QVariant& item : category.toMap().value("items").toList()) {
            if (item.toMap().value("path").toString().endsWith(ending))
                return item.toMap();
        }
    }
    return {};
}

class ServerRepliesEndToEnd : public SearchStateTest {
protected:
    static void SetUpTestSuite()
    {
        makeImage(homePath("EndToEnd/beach.png"), QSize(30, 20));
        makeImage(homePath("EndToEnd/cliff.jpg"));
        makeImage(homePath("EndToEnd/dune.png"));
        makeFile(homePath("EndToEnd/notes.txt"), "not an image");
        makeImage(homePath("EndToEnd/Sub/deep.png"));
        ASSERT_FALSE(Xelvar::setUserTags(QStringList{"sea"}, homePath("EndToEnd/beach.png")).has_value());
        ASSERT_FALSE(Xelvar::setUserTags(QStringList{"sea", "rock"}, homePath("EndToEnd/Sub/deep.png")).has_value());
        ASSERT_FALSE(Xelvar::setRating(3, homePath("EndToEnd/cliff.jpg")).has_value());
        ASSERT_FALSE(Xelvar::setNSArrayMetaData(QStringList{"Coast"}, "kMDItemKeywords",
                                                homePath("EndToEnd/cliff.jpg")).has_value());

        ASSERT_TRUE(startServer(homePath("EndToEnd/Sub/deep.png")));
    }
};

TEST_F(ServerRepliesEndToEnd, BlankStateTagSearchAndFolderListing)
{
    // A state with nothing in it asks for no place: answered, with nothing found.
    const QVariantMap blank = finishedReply("cmd=resultsList&");
    EXPECT_EQ(blank.value("query").toString(), "cmd=resultsList&");
    EXPECT_EQ(blank.value("clientType").toLongLong(), kVoskClient);
    EXPECT_EQ(blank.value("pageTitle").toString(), "Home");
    EXPECT_EQ(blank.value("tabName").toString(), "docClick");
    EXPECT_EQ(blank.value("numberOfResults").toLongLong(), 0);
    EXPECT_FALSE(blank.contains("categoriesList"));

    // A new window's state: the blank search in the home location, which lists the home folder.
    const QString home = "cmd=resultsList&" + ZBSearchFolders::instance().homeFolderURL() + "&";
    const QVariantMap window = finishedReply(home + "NumD=xxxNumDxxx&Start=xxxStartxxx&");
    EXPECT_EQ(window.value("firstDoc").toString(), "0") << "unfilled placeholders count as absent";
    EXPECT_EQ(window.value("pageTitle").toString(), "Home");
    // Folders made before any test: an earlier test of this process may have listed the home
    // folder, and that listing stays cached, unrefreshed, until it is culled.
    for (const char* folder : {"Documents", "Pictures"})
        EXPECT_TRUE(resultNames(window).contains(folder)) << resultNames(window).join(",").toStdString();

    // Once the server runs, as it does when an earlier test of this process started it, files
    // made since reach the index and its caches shortly after they are on disk.
    const QVariantMap tagged = resultsOnceSeen(folderArg("EndToEnd") + "wt=sea&", [](const QVariantMap& reply) {
        return resultNames(reply) == QStringList{"beach.png", "deep.png"};
    });
    EXPECT_EQ(resultNames(tagged), (QStringList{"beach.png", "deep.png"}));
    EXPECT_EQ(tagged.value("searchDescription").toString(), "EndToEnd: tagged sea");

    const QVariantMap listing = resultsOnceSeen(folderArg("EndToEnd") + "fi=1&", [](const QVariantMap& reply) {
        const QVariantMap cliff = itemAtPath(reply, "/cliff.jpg");
        return cliff.value("rating").toDouble() == 3.0 && cliff.value("keywords").toStringList() == QStringList{"Coast"};
    });
    EXPECT_EQ(resultNames(listing), (QStringList{"Sub", "beach.png", "cliff.jpg", "dune.png", "notes.txt"}));
    const QVariantMap cliff = itemAtPath(listing, "/cliff.jpg");
    EXPECT_EQ(cliff.value("rating").toDouble(), 3.0);
    EXPECT_EQ(cliff.value("keywords").toStringList(), QStringList{"Coast"});
    // The folder's own listing, asked through its "url".
    const QVariantMap inside = finishedReply(itemAtPath(listing, "/Sub").value("url").toString().mid(2));
    EXPECT_EQ(resultNames(inside), QStringList{"deep.png"});
}

TEST_F(ServerRepliesEndToEnd, MalformedPageArgumentsGetAnErrorReply)
{
    for (const char* query : {"cmd=resultsList&NumD=ten&", "cmd=resultsList&Start=99999999999999999999999&",
                              "cmd=messages&since=soon&"}) {
        const QVariantMap reply = ask(query);
        EXPECT_TRUE(reply.contains("error")) << query;
        EXPECT_FALSE(reply.contains("categoriesList")) << query;
        EXPECT_FALSE(reply.contains("messagesTill")) << query;
    }
}

TEST_F(ServerRepliesEndToEnd, ATagWrittenWhileRunningReachesMessagesThenResults)
{
    const QString state = folderArg("EndToEnd") + "fi=1&";
    const QString dune = homePath("EndToEnd/dune.png");
    QVariantMap first = finishedReply("cmd=resultsList&" + state);
    ASSERT_EQ(resultNames(first).size(), 5);
    double since = ask("cmd=messages&" + state).value("messagesTill").toDouble();

    ASSERT_FALSE(Xelvar::setUserTags(QStringList{"kelp"}, dune).has_value());

    // Polled as a window polls, each reply's time passed to the next poll.
    bool told = false;
    waitFor([&] {
        const QVariantMap reply = ask(QString("cmd=messages&since=%1&").arg(since, 0, 'f', 6) + state);
        since = reply.value("messagesTill").toDouble();
        for (const QVariant& message : reply.value("messages").toList()) {
            const QVariantMap entry = message.toMap();
            told |= entry.value("docMetaChanged") == dune || entry.value("notification") == "ZBNotificationTagsChanged";
        }
        return told;
    }, std::chrono::seconds(30));
    ASSERT_TRUE(told) << "the change reached the messages";

    const QVariantMap kelp = resultsOnceSeen(folderArg("EndToEnd") + "wt=kelp&", [](const QVariantMap& reply) {
        return resultNames(reply) == QStringList{"dune.png"};
    });
    EXPECT_EQ(resultNames(kelp), QStringList{"dune.png"});
}

TEST_F(ServerRepliesEndToEnd, RefreshMakesTheSearchRunAgainAndLqDescribesIt)
{
    const QString state = folderArg("EndToEnd") + "wt=sea&";
    // A server started by an earlier suite takes the fixture's tags some time after they are
    // written: what a refresh must find again is what the index holds by then.
    ASSERT_EQ(resultNames(resultsOnceSeen(state, [](const QVariantMap& reply) {
                  return resultNames(reply) == QStringList{"beach.png", "deep.png"};
              })),
              (QStringList{"beach.png", "deep.png"}));
    const QVariantMap refreshed = ask("cmd=refreshSearch&" + state);
    EXPECT_EQ(refreshed.value("refreshSearch").toString(), "done");
    EXPECT_FALSE(refreshed.contains("searchURL")) << "no standard keys";
    EXPECT_EQ(resultNames(finishedReply("cmd=resultsList&" + state)), (QStringList{"beach.png", "deep.png"}));

    // What every list command does first, on the server thread with the shared engine.
    ZBServerReply list{{"query", "cmd=tagsList&" + state}, {"clientType", kVoskClient}};
    bool made = false;
    ASSERT_TRUE(performOnThread(ZBServer::getServer(),
                                [&] { made = ZBServerReplies::setupStandardArgs(list, "tagsList"); }, Wait::UntilDone));
    EXPECT_TRUE(made);
    EXPECT_EQ(list.value("tabName").toString(), "tagsList");
    EXPECT_EQ(list.value("instructions").toString(), "Click a tag to show images with that tag");
    EXPECT_EQ(list.value("searchURL").toString(), ZBSearchState::searchStateWithURLQuery(state)->urlFormattedQuery());
    EXPECT_TRUE(list.value("categoriesDict").toMap().isEmpty());

    const QVariantMap web = ask("cmd=lq&" + state);
    EXPECT_EQ(web.value("tabName").toString(), "Results");
    EXPECT_EQ(web.value("currentURL").toString(), "cmd=lq&" + state);
    EXPECT_EQ(web.value("searchState").toString(), "Source item here in EndToEnd    tagged sea");
}

// Polled as the results pane polls, a search the index cannot run is done with its reason in every
// reply, and the polls share one engine rather than making one (and a failing query) each.
TEST_F(ServerRepliesEndToEnd, ASearchThatCannotRunIsDoneAtEveryPoll)
{
    const struct {
        const char* name;
        QString text;
    } cases[] = {
        {"unparsable", QStringLiteral("mdq:kMDItemFSName == (")},
        // Within the bound the server takes, but longer than it once made a query of.
        {"longer than the index compiles", "mdq:kMDItemFSName == \"" + QString(64 * 1024 - 40, u'x') + "\""},
    };
    for (const auto& c : cases) {
        const QString state = "search=" + QUrl::toPercentEncoding(c.text) + "&";
        const QVariantMap first = finishedReply("cmd=resultsList&" + state);
        ASSERT_TRUE(first.value("searchdone").toBool()) << c.name;
        EXPECT_FALSE(first.value("searchFailed").toString().isEmpty()) << c.name;
        const qsizetype engines = ZBBreloSearchEngine::currentSearches().count();
        for (int poll = 0; poll < 8; ++poll) {
            const QVariantMap reply = ask("cmd=resultsList&" + state);
            EXPECT_TRUE(reply.value("searchdone").toBool()) << c.name << ", poll " << poll;
            EXPECT_EQ(reply.value("searchFailed"), first.value("searchFailed")) << c.name << ", poll " << poll;
        }
        EXPECT_EQ(ZBBreloSearchEngine::currentSearches().count(), engines) << c.name << ": no engine per poll";
    }
}

} // namespace
