/*
 * Sends queries to the running server from a test and hands back the decoded replies. startServer
 * has to come first, because ask runs its request on the server's thread. finishedReply repeats
 * ask until the search reports itself done, and resultsOnceSeen repeats finishedReply with a
 * refresh between tries. The other helpers build query arguments or pick items out of a reply.
 */
#include "ServerTestSupport.h"

#include "documents/DocumentsFixture.h"
#include "platform/plist/PropertyList.h"
#include "platform/threads/PerformOnThread.h"
#include "search/ZBMasterQuery.h"
#include "server/ZBServer.h"
#include "support/WiredLibraries.h"

#include <QUrl>

#include <gtest/gtest.h>

namespace ServerTest {

using namespace DocumentsTest;

// The server thread is started only after the master query is ready, so a timeout in that first
// wait returns without starting it.
bool startServer(const QString& lastIndexedPath)
{
    WiredLibraries::wireServer();
    ZBServer::initialzeServerState();
    if (!waitFor([] { return ZBMasterQuery::instance() && ZBMasterQuery::instance()->ready(); },
                 std::chrono::seconds(120)))
        return false;
    ZBServer::runServerOnThread();
    return ZBServer::getServer() && waitUntilIndexed(lastIndexedPath);
}

QString folderArg(const QString& relative)
{
    // "/" stays as it is and other reserved characters are escaped: a folder "a&b" becomes
    // "a%26b", so its "&" cannot end the argument.
    return "con=" + QString::fromUtf8(QUrl::toPercentEncoding(homePath(relative), "/")) + "&";
}

QVariantMap ask(const QString& query, const QString& clientPrefix)
{
    QByteArray bytes;
    const QString uri = clientPrefix + "/q?" + query;
    // The lambda fills bytes by reference, so the call has to wait until it is done before bytes
    // is read.
    EXPECT_TRUE(performOnThread(ZBServer::getServer(), [&] { bytes = ZBServer::dataForURI(uri); },
                                Wait::UntilDone));
    EXPECT_TRUE(bytes.startsWith("bplist00")) << query.toStdString();
    const PropertyList::DecodeResult decoded = PropertyList::decode(bytes);
    EXPECT_TRUE(decoded.ok()) << decoded.error.toStdString();
    return decoded.value.toMap();
}

QVariantMap finishedReply(const QString& query, const QString& clientPrefix)
{
    QVariantMap reply;
    // The outcome of the wait is dropped: after a minute the last reply is returned even if
    // "searchdone" is still false.
    waitFor([&] {
        reply = ask(query, clientPrefix);
        return reply.value("searchdone").toBool();
    }, std::chrono::seconds(60));
    return reply;
}

QVariantMap resultsOnceSeen(const QString& stateArgs, const std::function<bool(const QVariantMap&)>& check)
{
    QVariantMap reply;
    waitFor([&] {
        reply = finishedReply("cmd=resultsList&" + stateArgs);
        if (check(reply))
            return true;
        ask("cmd=refreshSearch&" + stateArgs);
        return false;
    }, std::chrono::seconds(60));
    return reply;
}

QVariantList itemsOf(const QVariantMap& reply, const QString& categoryID)
{
    for (const QVariant& category : reply.value("categoriesList").toList()) {
        if (category.toMap().value("ID").toString() == categoryID)
            return category.toMap().value("items").toList();
    }
    return {};
}

QStringList titlesOf(const QVariantMap& reply, const QString& categoryID)
{
    QStringList titles;
    // An item without a title adds an empty string, so the list keeps one entry per item.
    for (const QVariant& item : itemsOf(reply, categoryID))
        titles.append(item.toMap().value("title").toString());
    return titles;
}

QVariantMap itemTitled(const QVariantMap& reply, const QString& categoryID, const QString& title)
{
    for (const QVariant& item : itemsOf(reply, categoryID)) {
        if (item.toMap().value("title").toString() == title)
            return item.toMap();
    }
    return {};
}

ZBSearchStateRef stateOf(const QVariant& url)
{
    return ZBSearchState::searchStateWithURLQuery(url.toString());
}

QString stateArg(const ZBSearchStateRef& state)
{
    return state->urlFormattedQuery() + "&";
}

} // namespace ServerTest
