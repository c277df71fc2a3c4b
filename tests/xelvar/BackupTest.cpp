// Backups: names, month folders, the content of a backup file and the coalescing of bursts.

#include "XelvarFixture.h"

#include "platform/paths/StandardFolders.h"
#include "platform/plist/PropertyList.h"

#include <QDate>
#include <QFileInfo>

namespace {

using BackupTest = XelvarFixture;

TEST(BackupNameTest, HashStringReadsBytesAsSigned)
{
    // Each step is hash * 16 + byte: 97, then 97 * 16 + 98 = 1650, then 1650 * 16 + 99 = 26499.
    EXPECT_EQ(XelvarBackup::hashString(QStringLiteral("abc")), QStringLiteral("26499"));
    // The accent is the UTF-8 bytes CC 81, read as -52 and -127. "cafe" gives 432069; 432069 * 16
    // - 52 = 6913052, and 6913052 * 16 - 127 = 110608705. Unsigned bytes would give 110613057 and
    // so another backup name for the same file.
    EXPECT_EQ(XelvarBackup::hashString(QStringLiteral("cafe\u0301")), QStringLiteral("110608705"));
    // The composed form is decomposed first, so both spellings name the same backup.
    EXPECT_EQ(XelvarBackup::hashString(QStringLiteral("caf\u00e9")), QStringLiteral("110608705"));
    EXPECT_EQ(XelvarBackup::hashString(QString()), QStringLiteral("0"));
}

TEST(BackupNameTest, TruncatedPathComponent)
{
    // Forty characters is the longest name kept whole. With 41, the first 20 and the last 20 are
    // joined and the middle is dropped, here the single letter "t".
    const QString forty = QStringLiteral("abcdefghijklmnopqrst") + QStringLiteral("ABCDEFGHIJKLMNOPQRST");
    EXPECT_EQ(XelvarBackup::truncatedPathComponent(forty), forty);
    EXPECT_EQ(XelvarBackup::truncatedPathComponent(QStringLiteral("X") + forty),
              QStringLiteral("Xabcdefghijklmnopqrs") + QStringLiteral("ABCDEFGHIJKLMNOPQRST"));
}

TEST(BackupNameTest, BackupFileName)
{
    // The name is followed by its own hash and that of its folder, so files of the same name in
    // different folders normally get separate backups.
    EXPECT_EQ(XelvarBackup::calculateBackupFileName(QStringLiteral("/Users/u/Pictures/a.jpg")),
              QStringLiteral("a.jpg__") + XelvarBackup::hashString(QStringLiteral("a.jpg")) + QStringLiteral("__")
                  + XelvarBackup::hashString(QStringLiteral("/Users/u/Pictures")) + QStringLiteral(".xvback"));
}

TEST(BackupNameTest, MonthFolders)
{
    const QString base = StandardFolders::applicationSupport() + QStringLiteral("/Xelvar/backups.noindex/");
    const struct {
        int n;
        // The day is passed in, so the rows hold whenever the test runs. Counting back crosses
        // years: 3 months before March 2009 is December 2008, and 35 months is 2 years and 11
        // months, giving April 2006. Months have no leading zero.
        QDate today;
        const char* folder;
    } rows[] = {
        {0, QDate(2009, 3, 15), "2009/3"},
        {2, QDate(2009, 3, 15), "2009/1"},
        {3, QDate(2009, 3, 15), "2008/12"},
        {35, QDate(2009, 3, 15), "2006/4"},
        {12, QDate(2009, 1, 1), "2008/1"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(XelvarBackup::backupPathForMonthsBefore(row.n, row.today), base + QString::fromLatin1(row.folder)) << row.n;
}

TEST(BackupNameTest, WhichAttributesAreBackedUp)
{
    const struct {
        const char* name;
        bool backup;
        // Tells whether a write of this attribute starts a backup by itself, while the flag before
        // it tells whether a backup includes the attribute. Ratings are included but start none;
        // kXVUserTags is included under one of its two prefixes.
        bool automatic;
    } rows[] = {
        {"org.xelvarinfo:kMDItemXVUserTags", true, true},
        {"org.xelvarinfo.time:kMDItemXVUserTags", true, true},
        {"com.apple.metadata:kMDItemXVUserTags", true, true},
        {"org.xelvarinfo:kMDItemStarRating", true, false},
        {"com.apple.metadata:kMDItemStarRating", true, false},
        {"org.xelvarinfo:kXVUserTags", true, false},
        {"com.apple.metadata:kXVUserTags", false, false},
        {"com.apple.metadata:kNembicPalette", false, false},
        {"xdg.comment", false, false},
    };
    for (const auto& row : rows) {
        const QString name = QString::fromLatin1(row.name);
        EXPECT_EQ(XelvarBackup::attributeKeyMeansBackup(name), row.backup) << row.name;
        EXPECT_EQ(XelvarBackup::attributeKeyMeansAutomaticBackup(name), row.automatic) << row.name;
    }
}

TEST_F(BackupTest, BackupFileHoldsTheTaggingAttributesPathAliasAndDate)
{
    const QString path = makeFile("photo.jpg");
    Xelvar::setRating(4, path);
    // An attribute the backup must not pick up, set before the backup is made so that its absence
    // below means something.
    ASSERT_EQ(ExtendedAttributes::set(path, QStringLiteral("xdg.comment"), "not ours"), 0);
    ASSERT_TRUE(drainBackups());
    EXPECT_TRUE(backupFiles().isEmpty()) << "a rating alone is not backed up";

    // The tags start the backup, which then takes in the rating written earlier as well.
    Xelvar::setUserTags(QStringList{QStringLiteral("Sun")}, path);
    ASSERT_TRUE(drainBackups());
    const QString backup = XelvarBackup::backupPathForItem(path);
    ASSERT_EQ(backupFiles(), QStringList{QFileInfo(backup).fileName()});

    const QVariantMap dict = PropertyList::readFile(backup).value.toMap();
    EXPECT_EQ(dict.value(QStringLiteral("bu_path")).toString(), path);
    EXPECT_EQ(dict.value(QStringLiteral("bu_date")).typeId(), QMetaType::QDateTime);
    // The alias must lead back to the file independently of bu_path, which is stored as plain
    // text.
    EXPECT_EQ(XelvarBackup::resolveAliasDataToPathFileIDFirst(dict.value(QStringLiteral("bu_alias"))), path);
    const QVariantMap xvDict = dict.value(QStringLiteral("xvDict")).toMap();
    EXPECT_EQ(xvDict.value(Xelvar::spotlightKey(kMDItemXVUserTags)).toList(), QVariantList{QStringLiteral("Sun")});
    EXPECT_EQ(xvDict.value(Xelvar::spotlightKey(kMDItemStarRating)).toDouble(), 4.0);
    EXPECT_TRUE(xvDict.contains(Xelvar::xelvarKey(kXVUserTags)));
    EXPECT_FALSE(xvDict.contains(Xelvar::spotlightKey(kXVUserTags)));
    EXPECT_FALSE(xvDict.contains(QStringLiteral("xdg.comment")));
}

TEST_F(BackupTest, BurstOfWritesGivesOneBackup)
{
    const QString path = makeFile("burst.jpg");
    // Hold the first backup back until the burst is over, as a pause of 0.2 s would.
    XelvarBackup::setBackupDelays(std::chrono::hours(1), std::chrono::milliseconds(0));
    // The counter runs on across tests, so the test compares the difference and not the total.
    const int64_t before = XelvarBackup::backupsWritten();
    Xelvar::setUserTags(QStringList{QStringLiteral("one")}, path);
    Xelvar::setUserTags(QStringList{QStringLiteral("two")}, path);
    EXPECT_TRUE(XelvarBackup::backupThreadIsBusy()) << "pending from the moment of the request";

    // Setting the delays to zero releases the request that was held for an hour; both writes came
    // before that, so one backup has to cover them.
    XelvarBackup::setBackupDelays(std::chrono::milliseconds(0), std::chrono::milliseconds(0));
    ASSERT_TRUE(drainBackups());
    EXPECT_EQ(XelvarBackup::backupsWritten() - before, 1);
    ASSERT_EQ(backupFiles().size(), 1);
    const QVariantMap xvDict = PropertyList::readFile(XelvarBackup::backupPathForItem(path)).value.toMap()
                                   .value(QStringLiteral("xvDict")).toMap();
    // The one backup holds the later value, not the one that was current at the first request.
    EXPECT_EQ(xvDict.value(Xelvar::spotlightKey(kMDItemXVUserTags)).toList(), QVariantList{QStringLiteral("two")});
}

TEST_F(BackupTest, VanishedFileWritesNoBackup)
{
    const QString path = makeFile("gone.jpg");
    // The long delay makes sure that the file is removed while its backup is still pending.
    XelvarBackup::setBackupDelays(std::chrono::hours(1), std::chrono::milliseconds(0));
    Xelvar::setUserTags(QStringList{QStringLiteral("x")}, path);
    QFile::remove(path);
    XelvarBackup::setBackupDelays(std::chrono::milliseconds(0), std::chrono::milliseconds(0));
    ASSERT_TRUE(drainBackups());
    EXPECT_TRUE(backupFiles().isEmpty());
}

TEST_F(BackupTest, OlderBackupFolderIsCarriedOverAndLinked)
{
    const QString older = StandardFolders::applicationSupport() + QStringLiteral("/Xelvar/backups");
    // Clears the current folder and a link left at the older path, so that the test starts with
    // just the older layout.
    QDir(XelvarBackup::backupFolder()).removeRecursively();
    QFile::remove(older);
    ASSERT_TRUE(QDir().mkpath(older + QStringLiteral("/2008/5")));
    QFile marker(older + QStringLiteral("/2008/5/old.xvback"));
    ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
    marker.close();

    // Called for its side effect: asking for a month's path carries the older folder over. The
    // returned path is not needed.
    XelvarBackup::backupPathForMonthsBeforeNow(0);
    EXPECT_TRUE(QFileInfo::exists(XelvarBackup::backupFolder() + QStringLiteral("/2008/5/old.xvback")));
    // The older path stays usable as a link to the new folder; the link is removed at the end so
    // that later tests do not meet it.
    EXPECT_TRUE(QFileInfo(older).isSymLink());
    EXPECT_EQ(QFileInfo(older).symLinkTarget(), XelvarBackup::backupFolder());
    QFile::remove(older);
}

} // namespace
