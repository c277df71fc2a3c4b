/*
 * Runs the search-folder logic against a made-up machine. SetUp writes a mount table into a
 * temporary folder, points MountTable at it and makes MountWatcher notify its observers, so the
 * volume lists come from that text. The tests then use the shared ZBSearchFolders instance to
 * expand scope tokens, decide whether a path lies in a folder, find parents and edit the folder
 * list kept in UserDefaults. The instance and the defaults outlive a single test, so TearDown
 * resets the table path, notifies again and removes the two keys.
 */
#include "fileddocuments/QWFiledDocuments.h"
#include "locations/ZBScopeTokens.h"
#include "locations/ZBSearchFolders.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/mounts/MountTable.h"
#include "platform/mounts/MountWatcher.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// A machine with its root disk, a USB disk and a second disk whose name extends the first's, an
// NFS share, and an NFS share mounted inside the test's home folder.
QByteArray mountTable()
{
    // The table holds raw bytes, so the home path is put into the file system's encoding before it
    // is joined in.
    const QByteArray home = QFile::encodeName(VoskTest::homeFolder());
    // The fifth field is the mount point, and the word after the dash is the file system type that
    // separates local from network volumes. The proc line is there to show that a pseudo file
    // system is not listed as a volume.
    return "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
           "23 22 0:5 / /proc rw - proc proc rw\n"
           "30 22 8:17 / /media/me/Disk rw - exfat /dev/sdb1 rw\n"
           "31 22 8:33 / /media/me/Disk2 rw - ext4 /dev/sdc1 rw\n"
           "32 22 0:41 / /mnt/nfs rw - nfs4 server:/photos rw\n"
           "33 22 0:42 / " + home + "/remote rw - nfs4 server:/remote rw\n";
}

class SearchFolders : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(_dir.isValid());
        writeMounts(mountTable());
        MountTable::setMountInfoPathForTesting(_dir.path() + "/mountinfo");
        // The volume lists are cached until the watcher reports, so this must follow both the
        // writing of the table and the change of path.
        MountWatcher::notifyObservers();
        // The mount point has to exist as a folder. Otherwise the later refusal of home/remote
        // could be due to a missing folder and not to the network volume.
        QDir(home()).mkpath("remote");
    }

    void TearDown() override
    {
        MountTable::setMountInfoPathForTesting(QString());
        // Without this the next reader could still get volume lists cached from this test's table.
        MountWatcher::notifyObservers();
        UserDefaults::standardUserDefaults().removeObjectForKey("ZBSearchFolders");
        UserDefaults::standardUserDefaults().removeObjectForKey("ZBHomeFolder");
    }

    void writeMounts(const QByteArray& text)
    {
        QFile file(_dir.path() + "/mountinfo");
        // Truncating matters when a test writes a shorter table over a longer one. A failed
        // assertion here leaves only this helper, not the calling test. The file is flushed and
        // closed when it goes out of scope, before anyone is notified.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    }

    static QString home() { return VoskTest::homeFolder(); }
    static ZBSearchFolders& folders() { return ZBSearchFolders::instance(); }

    QTemporaryDir _dir;
};

TEST_F(SearchFolders, VolumesComeFromTheMountTable)
{
    const QString remote = home() + "/remote";
    // Volumes come in the order of the table, without /proc.
    EXPECT_EQ(folders().mountedVolumes(), (QStringList{"/", "/media/me/Disk", "/media/me/Disk2", "/mnt/nfs", remote}));
    EXPECT_EQ(folders().mountedLocalVolumes(), (QStringList{"/", "/media/me/Disk", "/media/me/Disk2"}));
    EXPECT_EQ(folders().mountedNetworkVolumes(), (QStringList{"/mnt/nfs", remote}));
}

TEST_F(SearchFolders, TokensExpandToFolders)
{
    // A bare "~" and an unknown word expand to nothing, while "~/Pictures" expands. The computer
    // scope is the local volumes followed by the home folder; the everywhere scope puts the
    // network volumes between them.
    const struct {
        QString raw;
        QStringList expected;
    } cases[] = {
        {"~/Pictures", {home() + "/Pictures"}},   // not required to exist
        {"/media/me/Disk/x", {"/media/me/Disk/x"}},
        {"~", {}},
        {"nonsense", {}},
        {kMDQueryScopeHome, {home()}},
        {kMDQueryScopeComputer, {"/", "/media/me/Disk", "/media/me/Disk2", home()}},
        {kMDQueryScopeNetwork, {"/mnt/nfs", home() + "/remote"}},
        {ZBPrefLoc, {home()}},   // the index's roots: the home folder by default
        {ZBQueryScopePreferredLocations, {home()}},
        {ZBQueryScopeEverywhere, {"/", "/media/me/Disk", "/media/me/Disk2", "/mnt/nfs", home() + "/remote", home()}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(folders().actualPath(c.raw), c.expected) << qPrintable(c.raw);
    // Entries that expand to nothing drop out; order and duplicates are kept.
    EXPECT_EQ(folders().actualPaths({"~", "/a", kMDQueryScopeHome, "/a"}), (QStringList{"/a", home(), "/a"}));
}

TEST_F(SearchFolders, HasParentNeedsAFolderBoundaryAndTheSameVolume)
{
    // The test is strict: a folder is not its own parent. In the last row the path spells é as e
    // plus a combining accent and the parent uses the single character, so a comparison of the raw
    // strings would fail.
    const struct {
        const char* path;
        const char* parent;
        bool expected;
    } cases[] = {
        {"/media/me/Disk2/a", "/media/me/Disk", false},   // a plain prefix is not a parent
        {"/media/me/Disk/a", "/media/me/Disk", true},
        {"/home/me/a", "/", true},
        {"/media/me/Disk/a", "/", false},                 // "/" holds the root file system only
        {"/home/me", "/home/me", false},
        {"/home", "/home/me", false},
        {"/home/me/Cafe\u0301/x", "/home/me/Caf\u00e9", true},   // compared decomposed
    };
    for (const auto& c : cases)
        EXPECT_EQ(ZBSearchFolders::path(QString::fromUtf8(c.path), QString::fromUtf8(c.parent)), c.expected)
            << c.path << " in " << c.parent;
}

TEST_F(SearchFolders, PathInFolderArray)
{
    // Here, unlike in the parent test above, a folder contains itself. An empty list contains
    // nothing, and one matching entry is enough. The computer and everywhere tokens accept a path
    // without looking at its volume, whereas a plain "/" refuses one on another disk.
    const struct {
        QStringList folders;
        QString path;
        bool expected;
    } cases[] = {
        {{}, "/home/me/x", false},
        {{"/"}, "/home/me/x", true},
        {{"/"}, "/media/me/Disk/x", false},
        {{"/home/me"}, "/home/me", true},
        {{"/home/me"}, "/home/me/x", true},
        {{"/home/me"}, "/home/meg", false},
        {{ZBQueryScopeEverywhere}, "/anything", true},
        {{kMDQueryScopeNetwork}, "/mnt/nfs/a", true},
        {{kMDQueryScopeNetwork}, "/media/me/Disk/a", false},
        {{ZBPrefLoc}, home() + "/a", true},
        {{ZBPrefLoc}, "/media/me/Disk/a", false},
        {{kMDQueryScopeHome}, home() + "/a", true},
        {{kMDQueryScopeHome}, home() + "x/a", false},
        {{kMDQueryScopeHome, "/media/me/Disk"}, "/media/me/Disk/a", true},
        {{kMDQueryScopeComputer}, "/whatever", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ZBSearchFolders::pathInFolderArray(c.folders, c.path), c.expected)
            << qPrintable(c.folders.join(",")) << " / " << qPrintable(c.path);
}

TEST_F(SearchFolders, ParentLocations)
{
    QDir(home()).mkpath("Pictures/2008");
    // An empty optional means that there is no single parent to go to. Otherwise the parent is a
    // real folder or the preferred-locations token: /media/me/Disk/2008 lies outside the home
    // folder and leads to the token, not to /media/me/Disk.
    const struct {
        QString raw;
        std::optional<QStringList> expected;
    } cases[] = {
        {"/", std::nullopt},
        {kMDQueryScopeComputer, std::nullopt},   // more than one folder
        {home() + "/Pictures/2008", QStringList{home() + "/Pictures"}},
        {"~/Pictures", QStringList{home()}},
        {home(), QStringList{ZBPrefLoc}},   // a tracking folder with none above it
        {"/media/me/Disk/2008", QStringList{ZBPrefLoc}},
        {"/mnt/nfs/a", QStringList{ZBPrefLoc}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(folders().parentRawPathsForPathDeepStyle(c.raw), c.expected) << qPrintable(c.raw);
    EXPECT_EQ(folders().parentFullPathsForPathDeepStyle("~/Pictures"), QStringList{home()});
    // A tracking folder counts as being in itself, but a sibling whose name merely begins the same
    // does not.
    EXPECT_TRUE(folders().pathIsInTrackingFolders(home()));
    EXPECT_TRUE(folders().pathIsInTrackingFolders(home() + "/x"));
    EXPECT_FALSE(folders().pathIsInTrackingFolders(home() + "x"));
}

TEST_F(SearchFolders, MountChangesReachTheVolumeLists)
{
    // This first read fills the cache, which the check after the rewrite relies on.
    EXPECT_EQ(folders().mountedNetworkVolumes(), (QStringList{"/mnt/nfs", home() + "/remote"}));
    // The new table drops both extra disks and both NFS shares and adds a cifs mount, which also
    // counts as a network volume.
    writeMounts("22 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
                "40 22 0:50 / /mnt/smb rw - cifs //nas/x rw\n");
    EXPECT_EQ(folders().mountedNetworkVolumes(), (QStringList{"/mnt/nfs", home() + "/remote"}))
        << "cached until the watcher reports";
    MountWatcher::notifyObservers();
    EXPECT_EQ(folders().mountedNetworkVolumes(), QStringList{"/mnt/smb"});
    EXPECT_EQ(folders().mountedVolumes(), (QStringList{"/", "/mnt/smb"}));
    // With the disk gone from the table, its old path belongs to the root volume.
    EXPECT_FALSE(folders().isOnOtherVolume("/media/me/Disk/a"));
}

TEST_F(SearchFolders, HomeFolderFallsBackWhenItsFolderIsGone)
{
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    ASSERT_TRUE(QDir(home()).mkpath("Photos"));
    // The setting is stored with a tilde. homeFolder returns it in that form, while homeFolderURL
    // expands it and puts "con=" in front.
    defaults.setObject(QStringLiteral("~/Photos"), "ZBHomeFolder");
    EXPECT_EQ(folders().homeFolder(), "~/Photos");
    EXPECT_EQ(folders().homeFolderURL(), "con=" + home() + "/Photos");
    // The setting still names Photos. The next read must notice by itself that the folder is gone,
    // since nothing is notified.
    ASSERT_TRUE(QDir(home() + "/Photos").removeRecursively());
    EXPECT_EQ(folders().homeFolder(), "~");
    EXPECT_EQ(folders().homeFolderURL(), "con=" + home());
}

TEST_F(SearchFolders, EditingTheSearchFolderList)
{
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    // A known starting list makes the exact comparisons below possible.
    defaults.setObject(QStringList{"/", "~"}, "ZBSearchFolders");
    ASSERT_TRUE(QDir(home()).mkpath("Art"));

    // The full path is shortened to its tilde form for storage and expanded again by
    // userSearchFolders.
    EXPECT_TRUE(ZBSearchFolders::addSearchFolder(home() + "/Art"));
    EXPECT_EQ(defaults.stringArrayForKey("ZBSearchFolders"), (QStringList{"/", "~", "~/Art"}));
    EXPECT_TRUE(folders().userSearchFolders().contains(home() + "/Art"));
    EXPECT_FALSE(ZBSearchFolders::addSearchFolder("~/Art")) << "already there in its tilde form";
    EXPECT_FALSE(ZBSearchFolders::addSearchFolder(home() + "/remote")) << "on a network volume";
    // A folder that does not exist is refused.
    EXPECT_FALSE(ZBSearchFolders::addSearchFolder(home() + "/missing"));

    // Removal takes the full path although the stored entry reads "~/Art". A second removal finds
    // no entry and returns false.
    EXPECT_TRUE(ZBSearchFolders::removeSearchFolder(home() + "/Art"));
    EXPECT_EQ(defaults.stringArrayForKey("ZBSearchFolders"), (QStringList{"/", "~"}));
    EXPECT_FALSE(ZBSearchFolders::removeSearchFolder(home() + "/Art"));

    EXPECT_FALSE(ZBSearchFolders::pathOKToAddToSearchFolders("/mnt/nfs/x"));
    EXPECT_TRUE(ZBSearchFolders::pathOKToAddToSearchFolders("/media/me/Disk"));
    EXPECT_TRUE(ZBSearchFolders::proposedHomeLocationIsOK("~/Art"));
    EXPECT_FALSE(ZBSearchFolders::proposedHomeLocationIsOK("~/remote"));
}

TEST_F(SearchFolders, ASearchFolderRenamedInPlaceIsFoundThroughItsAlias)
{
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    ASSERT_TRUE(QDir(home()).mkpath("Before"));
    defaults.setObject(QStringList{"~/Before"}, "ZBSearchFolders");
    // The list is read while the folder still has its old name, so that there is something to
    // follow after the rename.
    EXPECT_EQ(folders().userSearchFolders(), QStringList{home() + "/Before"});

    ASSERT_TRUE(QDir(home()).rename("Before", "After"));
    // The stored setting still says "~/Before", so the new name can't come from there.
    folders().rebuildSearchFoldersList();
    EXPECT_EQ(folders().userSearchFolders(), QStringList{home() + "/After"});
    ASSERT_TRUE(QDir(home() + "/After").removeRecursively());
}

TEST_F(SearchFolders, FiledDocumentsThisMonth)
{
    const QString root = home() + "/Documents/Filed Documents";
    // Only January is created, which leaves February as the gap to be skipped.
    ASSERT_TRUE(QDir().mkpath(root + "/2026/1"));
    QWFiledDocuments::rebuildFiledDocsPath();
    // A fixed date keeps the result independent of today. 40 days before 1 March 2026 is 20
    // January, so the step back jumps over February.
    const QDateTime march1(QDate(2026, 3, 1), QTime(12, 0));
    // No February folder: the January folder of 40 days back is taken.
    const QStringList months = folders().filedDocumentsFolders(ZBQueryScopeFiledDocumentsFiledThisMonth, march1);
    // The current month comes first and is listed although the test has not created its folder.
    // Month numbers have no leading zero.
    EXPECT_EQ(months, (QStringList{root + "/2026/3", root + "/2026/1"}));
    // The home folder is shared with other tests, so the tree must not stay behind.
    ASSERT_TRUE(QDir(root).removeRecursively());
}

} // namespace
