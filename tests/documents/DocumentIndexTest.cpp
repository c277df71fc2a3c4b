#include "documents/DocumentIndex.h"

#include "DocumentsFixture.h"

#include "platform/mdindex/index/MDIndex.h"
#include "platform/threads/StoppableWait.h"
#include "support/SpawnedChild.h"
#include "support/WiredLibraries.h"
#include "volumes/FileReferences.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace DocumentsTest;

namespace {

// Once the index is started, it knows every file below the home folder by device and inode, so
// the alias of a file moved to any other folder there is found again, not only one renamed beside
// its old place.
TEST(DocumentIndexTest, AnAliasFindsAFileMovedToAnotherFolderThroughTheIndex)
{
    ASSERT_TRUE(startDocuments());
    const QString root = homePath(QStringLiteral("alias-moves"));
    makeFile(root + QStringLiteral("/from/photo.jpg"), "jpeg");
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/sorted/2024")));
    const QByteArray data = QWSimpleUtilsFiles::aliasDataForPath(root + QStringLiteral("/from/photo.jpg"));
    const QString moved = root + QStringLiteral("/sorted/2024/photo (edited).jpg");
    ASSERT_TRUE(QFile::rename(root + QStringLiteral("/from/photo.jpg"), moved));
    ASSERT_TRUE(waitUntilIndexed(moved));

    OSErr error = 1;
    EXPECT_EQ(QWSimpleUtilsFiles::resolveAliasDataToPath(data, &error), moved);
    EXPECT_EQ(error, noErr);
    QDir(root).removeRecursively();
}

// The store loads while the watches are set and the crawl waits for both: a file made at any
// moment of the start is in the index once it has started (first in its process, this test makes
// the file while the store loads).
TEST(DocumentIndexTest, AFileMadeWhileTheIndexStartsIsInItAfterwards)
{
    beginStartingDocuments();
    const QString made = freshHomeFolder(QStringLiteral("while-starting")) + QStringLiteral("/made.jpg");
    makeFile(made, "jpeg");
    ASSERT_TRUE(startDocuments());
    EXPECT_TRUE(waitUntilIndexed(made));
}

// Run only as the child of the test below: the termination is for good.
TEST(DocumentIndexChild, DISABLED_AnEndWhileTheIndexStartsStopsItsStartCleanly)
{
    WiredLibraries::wireIndex();
    makeFile(homePath(QStringLiteral("ending/photo.jpg")), "jpeg");
    DocumentIndex::startInBackground();
    // A window closed (or SIGTERM) while the store loads: the shut-down's wait for the start ends
    // with the step under way, and what waited for the load is let go at once, loaded or not.
    setTerminating();
    DocumentIndex::finishStart();
    DocumentIndex::waitUntilLoaded();
    // The process's own end then stops whatever the start did begin; the parent sees it end well.
}

// The same end once the store has loaded, while the watches may still be set up: the crawl is
// never begun, and the updater's watches and the loaded store are let go at the process's end.
TEST(DocumentIndexChild, DISABLED_AnEndOnceTheStoreHasLoadedStopsItsStartCleanly)
{
    WiredLibraries::wireIndex();
    makeFile(homePath(QStringLiteral("ending/photo.jpg")), "jpeg");
    DocumentIndex::startInBackground();
    ASSERT_TRUE(DocumentIndex::waitUntilLoaded());
    setTerminating();
    DocumentIndex::finishStart();
}

// A start that loaded the store first thing and then handed its files to a running instance ends
// without starting the index: its load, under way or done, ends with the process, and the store is
// closed.
TEST(DocumentIndexChild, DISABLED_AnEndAfterOnlyTheEarlyLoadClosesTheStore)
{
    WiredLibraries::wireIndex();
    makeFile(homePath(QStringLiteral("ending/photo.jpg")), "jpeg");
    ASSERT_TRUE(DocumentIndex::holdStore());
    DocumentIndex::loadInBackground();
}

TEST(DocumentIndexTest, AnEndWhileTheIndexStartsStopsItsStartCleanly)
{
    for (const char* child : {"DISABLED_AnEndWhileTheIndexStartsStopsItsStartCleanly",
                              "DISABLED_AnEndOnceTheStoreHasLoadedStopsItsStartCleanly",
                              "DISABLED_AnEndAfterOnlyTheEarlyLoadClosesTheStore"})
        expectChildTestPasses(u"DocumentIndexChild."_qs + QLatin1String(child));
}

} // namespace
