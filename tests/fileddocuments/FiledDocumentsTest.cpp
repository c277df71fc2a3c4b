/*
 * Tests where QWFiledDocuments puts documents: in dated folders under Filed Documents if that
 * folder exists, otherwise on the Desktop. The root is kept between calls until
 * rebuildFiledDocsPath looks again, so a test makes or links the folder first and then rebuilds.
 * The fixture clears the folder and rebuilds around each test, so no root carries over. Other
 * tests cover a folder's managed flag and reading the root from several threads during rebuilds.
 */
#include "fileddocuments/QWFiledDocuments.h"
#include "platform/xattr/ExtendedAttributes.h"
#include "support/TestSupport.h"
#include "xelvar/Xelvar.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

class FiledDocumentsFixture : public testing::Test {
protected:
    void SetUp() override
    {
        // The folder has to go before the rebuild, or the rebuild would find it and keep it as the
        // root.
        removeFiled();
        QWFiledDocuments::rebuildFiledDocsPath();
    }
    void TearDown() override
    {
        removeFiled();
        QWFiledDocuments::rebuildFiledDocsPath();
    }

    static QString documents() { return VoskTest::homeFolder() + "/Documents"; }
    static QString filed() { return documents() + "/Filed Documents"; }
    static QString desktop() { return VoskTest::homeFolder() + "/Desktop"; }

    static void removeFiled()
    {
        // This deletes a link but fails on a real folder, which is left to the next line. The link
        // must go first, because removeRecursively would otherwise empty the folder it points to.
        QFile::remove(filed());   // a link
        QDir(filed()).removeRecursively();
    }
};

// Late evening in local time: converted to UTC, this would become 8 March in zones behind UTC, and
// the expected path 2009/3/7 would not match.
const QDateTime k7March2009(QDate(2009, 3, 7), QTime(23, 30), Qt::LocalTime);

} // namespace

TEST_F(FiledDocumentsFixture, WithoutTheFolderEverythingIsTheDesktopAndNothingIsMade)
{
    EXPECT_FALSE(QWFiledDocuments::usesFiledDocuments());
    EXPECT_EQ(QWFiledDocuments::filedDocumentsRoot(), desktop());
    EXPECT_EQ(QWFiledDocuments::currentFiledDocumentsPath(k7March2009), desktop());
    EXPECT_FALSE(QFile::exists(filed()));
    EXPECT_FALSE(QFile::exists(desktop() + "/2009"));
}

TEST_F(FiledDocumentsFixture, TodaysFolderIsMadeWithItsYearAndMonth)
{
    ASSERT_TRUE(QDir().mkpath(filed()));
    QWFiledDocuments::rebuildFiledDocsPath();
    // Month and day are written without leading zeros.
    EXPECT_EQ(QWFiledDocuments::filedDocumentsPathForDate(k7March2009), filed() + "/2009/3/7");
    EXPECT_FALSE(QFile::exists(filed() + "/2009")) << "asking for a date's folder makes nothing";
    // Unlike filedDocumentsPathForDate, this call creates the year, month and day folders it
    // names.
    EXPECT_EQ(QWFiledDocuments::currentFiledDocumentsPath(k7March2009), filed() + "/2009/3/7");
    EXPECT_TRUE(QFileInfo(filed() + "/2009/3/7").isDir());
    // An invalid date is filed under 1 January 2000.
    EXPECT_EQ(QWFiledDocuments::filedDocumentsPathForDate(QDateTime()), filed() + "/2000/1/1");
}

TEST_F(FiledDocumentsFixture, TheRootChangesOnlyAfterARebuild)
{
    EXPECT_EQ(QWFiledDocuments::filedDocumentsRoot(), desktop());
    ASSERT_TRUE(QDir().mkpath(filed()));
    EXPECT_EQ(QWFiledDocuments::filedDocumentsRoot(), desktop());
    QWFiledDocuments::rebuildFiledDocsPath();
    EXPECT_EQ(QWFiledDocuments::filedDocumentsRoot(), filed());
}

TEST_F(FiledDocumentsFixture, ALinkedFolderIsFollowed)
{
    QTemporaryDir elsewhere;
    ASSERT_TRUE(QFile::link(elsewhere.path(), filed()));
    QWFiledDocuments::rebuildFiledDocsPath();
    EXPECT_TRUE(QWFiledDocuments::usesFiledDocuments());
    // The root is the link's target, so the paths built on it do not go through the link.
    EXPECT_EQ(QWFiledDocuments::filedDocumentsRoot(), elsewhere.path());
    EXPECT_EQ(QWFiledDocuments::currentFiledDocumentsPath(k7March2009), elsewhere.path() + "/2009/3/7");
}

TEST_F(FiledDocumentsFixture, ManagedFlagIsWrittenOnlyWhenItChanges)
{
    QTemporaryDir dir(VoskTest::homeFolder() + "/managed-XXXXXX");
    const QString folder = dir.path() + "/day";
    ASSERT_TRUE(QDir().mkpath(folder));
    // Clearing a flag that was never set succeeds without a write, so this is checked before the
    // test can be skipped for lack of attributes.
    EXPECT_TRUE(QWFiledDocuments::setManaged(false, folder));
    EXPECT_TRUE(ExtendedAttributes::list(folder).names.isEmpty()) << "NO on a folder without flag writes nothing";
    if (ExtendedAttributes::set(folder, "vosk.probe", "1") != 0)
        GTEST_SKIP() << "this file system keeps no user attributes";
    ExtendedAttributes::remove(folder, "vosk.probe");
    EXPECT_TRUE(QWFiledDocuments::setManaged(true, folder));
    EXPECT_TRUE(Xelvar::getXAttrMetaData(kMDItemXVManaged, folder).toBool());
    EXPECT_TRUE(QWFiledDocuments::setManaged(false, folder));
    EXPECT_FALSE(Xelvar::getXAttrMetaData(kMDItemXVManaged, folder).toBool());
}

TEST_F(FiledDocumentsFixture, RootIsSafeToAskFromManyThreads)
{
    ASSERT_TRUE(QDir().mkpath(filed()));
    QWFiledDocuments::rebuildFiledDocsPath();
    std::vector<std::thread> threads;
    std::atomic<int> wrong{0};
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&wrong, t] {
            for (int i = 0; i < 200; ++i) {
                // One thread rebuilds ten times, at i = 0, 20 and so on to 180, while the other
                // seven only read. The folder exists throughout, so each rebuild should arrive at
                // the same root.
                if (t == 0 && i % 20 == 0)
                    QWFiledDocuments::rebuildFiledDocsPath();
                const QString root = QWFiledDocuments::filedDocumentsRoot();
                if (root != filed())
                    ++wrong;
            }
        });
    }
    // The threads hold a reference to the counter, so they must end before it is read and goes out
    // of scope.
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
}
