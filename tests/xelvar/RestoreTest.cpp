// Restore: the two-second merge rule, the automatic restore of one file, old-key entries and the
// restore of all.

#include "XelvarFixture.h"

#include "platform/mdindex/index/MDIndex.h"
#include "platform/plist/PropertyList.h"
#include "support/TestSupport.h"
#include "volumes/FileLocator.h"

#include <QDateTime>
#include <QFileInfo>

namespace {

using RestoreTest = XelvarFixture;

// Checks how backed-up attributes return to files, from a single backup dictionary up to the
// restore of all backups. Tests with hand-made values take their times from at(), so the
// two-second limits can be met exactly. Tests of the whole path write through Xelvar and wait for
// drainBackups() so that the backup exists before the file is changed. A plain getUserTags can
// itself trigger a restore, so getUserTagsNoRestore is used where the test must see what an
// earlier call left behind.
const QString kValue = QStringLiteral("org.xelvarinfo:kMDItemXVUserTags");
const QString kTime = QStringLiteral("org.xelvarinfo.time:kMDItemXVUserTags");
// The same tags are stored under this second key. Tests compare both keys after a restore, because
// a change to only one would leave them in disagreement.
const QString kCopy = QStringLiteral("com.apple.metadata:kMDItemXVUserTags");

// Whole seconds from a fixed UTC base, so a time read back from an attribute compares equal and
// the difference between two calls is the difference of their arguments.
QDateTime at(int seconds)
{
    return QDateTime::fromSecsSinceEpoch(1700000000 + seconds, Qt::UTC);
}

// Wraps attributes in the form restoreMetadataDict takes: the attributes under xvDict, the file's
// path at backup time under bu_path.
QVariantMap backupOf(const QVariantMap& xvDict, const QString& path)
{
    return QVariantMap{{QStringLiteral("xvDict"), xvDict}, {QStringLiteral("bu_path"), path}};
}

TEST_F(RestoreTest, MergeRuleDecidesByTheTwoSecondWindow)
{
    const QVariantList fileTags{QStringLiteral("file")};
    const QVariantList backupTags{QStringLiteral("backup")};
    // Less than two seconds apart counts as the same time, and then a backup may only fill in a
    // missing value. From two seconds on the newer side wins, even when that side is a file
    // without a value: a file stamped 5 against a backup stamped 0 stays empty.
    const struct {
        const char* name;
        bool fileHasValue;
        int fileTime;
        int backupTime;
        bool restored;
    } rows[] = {
        {"same time, file has the value: kept", true, 0, 1, false},
        {"same time, file lacks the value: filled in", false, 0, 1, true},
        {"backup 2 s newer: overwrites", true, 0, 2, true},
        {"file 2 s newer: kept", true, 2, 0, false},
        {"file newer and lacking the value: kept", false, 5, 0, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // A new file for each row, so no attribute of an earlier row can affect the result.
        const QString path = makeFile(QString::fromLatin1(row.name));
        if (row.fileHasValue) {
            Xelvar::setXAttr(fileTags, kValue, path);
            Xelvar::setXAttr(fileTags, kCopy, path);
        }
        // The stamp is set even when the value is not, which is how a file looks after its tags
        // were taken away on purpose.
        Xelvar::setXAttr(at(row.fileTime), kTime, path);
        const QVariantMap xvDict{{kValue, backupTags}, {kCopy, backupTags}, {kTime, at(row.backupTime)}};

        EXPECT_EQ(XelvarBackup::restoreMetadataDict(backupOf(xvDict, path), path), row.restored ? 1 : 0);
        const QVariantList expected = row.restored ? backupTags : (row.fileHasValue ? fileTags : QVariantList{});
        EXPECT_EQ(Xelvar::getXAttr(kValue, path).toList(), expected);
        EXPECT_EQ(Xelvar::getXAttr(kCopy, path).toList(), expected);
        // A restored file takes the backup's stamp and not the present time. In the second row the
        // stamp goes from at(0) to at(1).
        EXPECT_EQ(Xelvar::getXAttr(kTime, path).toDateTime(), row.restored ? at(row.backupTime) : at(row.fileTime));
    }
}

TEST_F(RestoreTest, FailedWritesAreNotCountedAsRestored)
{
    const QString target = makeFile("target");
    const QString link = dir.filePath("link");
    ASSERT_TRUE(QFile::link(target, link));
    const QVariantMap xvDict{{kValue, QVariantList{QStringLiteral("t")}}, {kTime, at(0)}};
    // Links carry no user attributes here: nothing can be written, so nothing was restored.
    EXPECT_EQ(XelvarBackup::restoreMetadataDict(backupOf(xvDict, link), link), 0);
    // The same attributes can be written to the link's target, so the 0 above comes from the
    // failed writes and not from the dictionary.
    EXPECT_EQ(XelvarBackup::restoreMetadataDict(backupOf(xvDict, target), target), 1);
}

TEST_F(RestoreTest, FileThatLostItsAttributesGetsThemBackWhenReadAgain)
{
    const QString path = makeFile("lost.jpg");
    Xelvar::setUserTags(QStringList{QStringLiteral("Beach"), QStringLiteral("Sun")}, path);
    Xelvar::setRating(4, path);
    Xelvar::setUserTags(QStringList{QStringLiteral("Beach"), QStringLiteral("Sun")}, path);
    ASSERT_TRUE(drainBackups());
    // This removes the time stamps as well. A file with neither value nor stamp counts as having
    // lost its attributes.
    removeAllAttributes(path);

    EXPECT_EQ(Xelvar::getUserTags(path), (QStringList{QStringLiteral("Beach"), QStringLiteral("Sun")}));
    EXPECT_EQ(Xelvar::getRating(path), 4.0);
}

TEST_F(RestoreTest, FileWhoseTagsWereRemovedByTheUserIsNotRestored)
{
    const QString path = makeFile("cleared.jpg");
    Xelvar::setUserTags(QStringList{QStringLiteral("Beach")}, path);
    ASSERT_TRUE(drainBackups());
    removeAllAttributes(path);
    // A stamp without a value marks a removal by the user. It may be less than two seconds later
    // than the backup's, where the merge rule would fill in the missing value, so the automatic
    // restore must not depend on that rule here.
    Xelvar::setXAttr(QDateTime::currentDateTimeUtc(), kTime, path);

    EXPECT_TRUE(Xelvar::getUserTags(path).isEmpty());
}

TEST_F(RestoreTest, CopyUnderANewNameIsNotRestored)
{
    const QString path = makeFile("original.jpg");
    Xelvar::setUserTags(QStringList{QStringLiteral("Beach")}, path);
    ASSERT_TRUE(drainBackups());
    const QString copy = makeFile("copy.jpg");
    EXPECT_TRUE(Xelvar::getUserTags(copy).isEmpty());
}

TEST_F(RestoreTest, MovedFileIsFoundOnlyByTheWiderSearch)
{
    const QString path = makeFile("moved.jpg");
    Xelvar::setUserTags(QStringList{QStringLiteral("Travel")}, path);
    ASSERT_TRUE(drainBackups());
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("elsewhere")));
    const QString moved = dir.filePath("elsewhere/moved.jpg");
    ASSERT_TRUE(QFile::rename(path, moved));
    removeAllAttributes(moved);

    // With 0 the backup is not found once the folder has changed. A small positive number is
    // enough to let the wider search run.
    XelvarBackup::restoreMetadata(moved, 0);
    EXPECT_TRUE(Xelvar::getUserTagsNoRestore(moved).isEmpty());
    XelvarBackup::restoreMetadata(moved, 0.001);
    EXPECT_EQ(Xelvar::getUserTagsNoRestore(moved), QStringList{QStringLiteral("Travel")});
}

TEST_F(RestoreTest, OldKeyEntryFillsTheCurrentKeyOnly)
{
    const QString path = makeFile("old.jpg");
    const QVariantList tags{QStringLiteral("Old")};
    const QVariantMap xvDict{{QStringLiteral("org.xelvarinfo:kXVUserTags"), tags},
                             {QStringLiteral("com.apple.metadata:kXVUserTags"), tags},
                             {QStringLiteral("org.xelvarinfo.time:kXVUserTags"), at(0)}};
    // The three old-key entries are written under their current keys and keep the stamp at(0),
    // while the old key itself is not written. The result counts the file, not its attributes. A
    // second run finds the current key filled and changes nothing.
    EXPECT_EQ(XelvarBackup::restoreMetadataDict(backupOf(xvDict, path), path), 1);
    EXPECT_EQ(Xelvar::getXAttr(kValue, path).toList(), tags);
    EXPECT_EQ(Xelvar::getXAttr(kCopy, path).toList(), tags);
    EXPECT_EQ(Xelvar::getXAttr(kTime, path).toDateTime(), at(0));
    EXPECT_FALSE(Xelvar::getXAttr(QStringLiteral("org.xelvarinfo:kXVUserTags"), path).isValid());

    EXPECT_EQ(XelvarBackup::restoreMetadataDict(backupOf(xvDict, path), path), 0) << "current key present";
}

TEST_F(RestoreTest, TagsChangedUnderTheOldKeyOnlyAreCarriedOver)
{
    const QString path = makeFile("carry.jpg");
    const QVariantList oldTags{QStringLiteral("Newer")};
    Xelvar::setXAttr(QVariantList{QStringLiteral("Older")}, kValue, path);
    Xelvar::setXAttr(at(0), kTime, path);
    Xelvar::setXAttr(oldTags, QStringLiteral("org.xelvarinfo:kXVUserTags"), path);
    Xelvar::setXAttr(at(1), QStringLiteral("org.xelvarinfo.time:kXVUserTags"), path);

    XelvarBackup::copyTagsFromOldKeyTokMDItemXVIfNeeded(path);
    EXPECT_EQ(Xelvar::getXAttr(kValue, path).toList(), QVariantList{QStringLiteral("Older")}) << "within 2 s";

    // Now the old key is exactly two seconds newer than the current one, which is enough. The tags
    // carried over bring their own stamp, at(2), with them.
    Xelvar::setXAttr(at(2), QStringLiteral("org.xelvarinfo.time:kXVUserTags"), path);
    XelvarBackup::copyTagsFromOldKeyTokMDItemXVIfNeeded(path);
    EXPECT_EQ(Xelvar::getXAttr(kValue, path).toList(), oldTags);
    EXPECT_EQ(Xelvar::getXAttr(kCopy, path).toList(), oldTags);
    EXPECT_EQ(Xelvar::getXAttr(kTime, path).toDateTime(), at(2));
}

TEST(BackupCompareTest, BackupDictsTheSame)
{
    const QVariantMap base{{kValue, QVariantList{QStringLiteral("a")}}, {kTime, at(0)}};
    // Two seconds apart is still the same here, whereas the merge rule already treats a backup two
    // seconds newer as newer. Values, keys and the number of entries must match exactly.
    const struct {
        const char* name;
        QVariantMap other;
        bool same;
    } rows[] = {
        {"equal", base, true},
        {"date 2 s apart", QVariantMap{{kValue, QVariantList{QStringLiteral("a")}}, {kTime, at(2)}}, true},
        {"date 3 s apart", QVariantMap{{kValue, QVariantList{QStringLiteral("a")}}, {kTime, at(3)}}, false},
        {"other value", QVariantMap{{kValue, QVariantList{QStringLiteral("b")}}, {kTime, at(0)}}, false},
        {"other key", QVariantMap{{kCopy, QVariantList{QStringLiteral("a")}}, {kTime, at(0)}}, false},
        {"fewer entries", QVariantMap{{kTime, at(0)}}, false},
    };
    for (const auto& row : rows)
        EXPECT_EQ(XelvarBackup::backupDictsTheSame(base, row.other), row.same) << row.name;
}

TEST_F(RestoreTest, RestoreOfAllCountsRepairedFiles)
{
    const QString lost = makeFile("lost.jpg");
    const QString intact = makeFile("intact.jpg");
    Xelvar::setUserTags(QStringList{QStringLiteral("A")}, lost);
    Xelvar::setUserTags(QStringList{QStringLiteral("B")}, intact);
    ASSERT_TRUE(drainBackups());

    // Both files still have their tags, so the count is 0: it tells how many files were repaired,
    // not how many backups were looked at.
    EXPECT_EQ(XelvarBackup::restoreAllMetadata(false, std::chrono::milliseconds(0)), 0);
    EXPECT_EQ(XelvarBackup::restoreFinishedText(0),
              QStringLiteral("No files needed to have meta data such as tags and ratings restored."));

    removeAllAttributes(lost);
    EXPECT_EQ(XelvarBackup::restoreAllMetadata(false, std::chrono::milliseconds(0)), 1);
    EXPECT_EQ(Xelvar::getUserTagsNoRestore(lost), QStringList{QStringLiteral("A")});
    EXPECT_EQ(XelvarBackup::restoreFinishedText(1),
              QStringLiteral("1 files had meta data such as tags and ratings restored."));
}

// A backup's alias finds its file wherever the index saw it last: the restore of all repairs a
// file that was moved to another folder after its backup was made.
TEST_F(RestoreTest, RestoreOfAllFindsAFileMovedToAnotherFolder)
{
    const QString root = VoskTest::homeFolder() + QStringLiteral("/restore-moves");
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/album")) && QDir().mkpath(root + QStringLiteral("/sorted/2024")));
    const QString path = root + QStringLiteral("/album/moved.jpg");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    Xelvar::setUserTags(QStringList{QStringLiteral("Travel")}, path);
    ASSERT_TRUE(drainBackups());
    const QString moved = root + QStringLiteral("/sorted/2024/moved.jpg");
    // A rename within one file system keeps the device and inode numbers. The index lookup below
    // goes by these, so it can find the file although the path in the backup is out of date.
    ASSERT_TRUE(QFile::rename(path, moved));
    removeAllAttributes(moved);

    MDIndex& index = MDIndex::shared();
    index.start();
    ASSERT_TRUE(index.waitUntilReady(std::chrono::seconds(120)));
    // The index must know the new path before the restore asks for it, hence the explicit notice
    // of the change and the flush.
    index.folderChanged(root, true);
    index.flush();
    // As the application's start does.
    FileLocator::setIndexLookup([](quint64 device, quint64 inode) { return MDIndex::shared().indexedPathForFile(device, inode); });
    EXPECT_EQ(XelvarBackup::restoreAllMetadata(false, std::chrono::milliseconds(0)), 1);
    EXPECT_EQ(Xelvar::getUserTagsNoRestore(moved), QStringList{QStringLiteral("Travel")});
    QDir(root).removeRecursively();
}

} // namespace
