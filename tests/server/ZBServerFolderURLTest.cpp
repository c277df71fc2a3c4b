/*
 * Takes folder names full of separators through the whole round trip: the folder is made the home
 * folder, its URL is put into a query, and both the argument reader and the search state must give
 * back the same path.
 */
#include "documents/DocumentsFixture.h"
#include "locations/ZBSearchFolders.h"
#include "platform/defaults/UserDefaults.h"
#include "search/ZBSearchState.h"
#include "server/ZBServer.h"

#include <QDir>

#include <gtest/gtest.h>

// Folder and home-folder states reach the server whole when the folder's name holds the
// characters that separate arguments and list elements.

namespace {

using namespace DocumentsTest;

TEST(ZBServerFolderURL, FolderNamesWithSeparatorsSurviveTheQueryAndTheState)
{
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    for (const char* name : {"a&b=c", "x,y", "100% sure", "caf\u00e9 & co", "q?cmd=quit"}) {
        const QString folder = homePath(QStringLiteral("Escapes/") + QString::fromUtf8(name));
        ASSERT_TRUE(QDir().mkpath(folder));
        // homeFolderURL() is expected to follow this default at once, for each name in turn.
        defaults.setObject(folder, QStringLiteral("ZBHomeFolder"));
        const QString homeURL = ZBSearchFolders::instance().homeFolderURL();
        EXPECT_EQ(homeURL, ZBSearchFolders::instance().urlForFolder(folder)) << name;

        // Left unescaped, "a&b=c" would end "con" after "a" and add an argument "b".
        const QString query = QStringLiteral("cmd=resultsList&") + homeURL + QStringLiteral("&NumD=10");
        EXPECT_TRUE(ZBServer::valueForArg(QStringLiteral("cmd"), query) == u"resultsList") << name;
        EXPECT_EQ(ZBServer::valueForArg(QStringLiteral("con"), query), folder) << name;
        EXPECT_EQ(ZBSearchState::searchStateWithURLQuery(query)->constraintFolders(), QStringList{folder}) << name;
    }
    // Later tests in this process read the same defaults, so the last odd folder must not stay
    // their home.
    defaults.removeObjectForKey(QStringLiteral("ZBHomeFolder"));
}

} // namespace
