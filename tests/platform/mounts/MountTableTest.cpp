/*
 * Feeds hand-written mount tables to MountTable::parse and checks the entries, then asks
 * mountForPath which of them holds a given path. Two tests go through MountTable::current instead:
 * one reads the running system's own table, the other a temporary file named through
 * setMountInfoPathForTesting. That path is static state, so it has to be cleared again before
 * anything else reads the table. MountWatcher is tested by itself, with notifyObservers called by
 * hand, so no real mount is needed.
 */
#include "platform/mounts/MountTable.h"
#include "platform/mounts/MountWatcher.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// A mount table with one mount of each kind that matters, as the kernel writes it.
const QByteArray kFixture =
    "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
    "25 22 0:22 / /proc rw,nosuid shared:12 - proc proc rw\n"
    "40 22 0:45 / /media/me/Photo\\040Disk rw,relatime shared:30 - vfat /dev/sdb1 rw\n"
    "41 22 0:46 / /mnt/share rw,relatime shared:31 - nfs4 server:/export rw,vers=4.2\n"
    "42 22 0:47 / /mnt/sharepoint rw shared:32 master:2 - cifs //nas/photos rw\n"
    "43 22 0:48 / /mnt/dav rw - davfs https://dav.example/ rw\n"
    "44 22 0:49 / /home/me/remote rw - fuse.sshfs me@host:/ rw\n"
    "this line is not a mount\n"
    "45 22 0:50 / /broken rw no-separator-here\n";

} // namespace

TEST(MountTable, ParsesMountPointsTypesAndEscapes)
{
    // Nine lines go in and seven entries come out: the last two give none, as one is no mount and
    // the other lacks the lone "-" that ends the optional fields. The size check is an ASSERT
    // because indexing a shorter list would crash.
    const QList<MountEntry> mounts = MountTable::parse(kFixture);
    ASSERT_EQ(mounts.size(), 7);
    EXPECT_EQ(mounts[0].mountPoint, "/");
    EXPECT_EQ(mounts[0].fsType, "ext4");
    EXPECT_EQ(mounts[2].mountPoint, "/media/me/Photo Disk");
    EXPECT_EQ(mounts[3].fsType, "nfs4");
    EXPECT_EQ(mounts[3].source, "server:/export");
    // Optional fields ("shared:32 master:2") of any number come before the separator.
    EXPECT_EQ(mounts[4].fsType, "cifs");
    EXPECT_EQ(mounts[4].source, "//nas/photos");
    EXPECT_EQ(mounts[6].fsType, "fuse.sshfs");
}

TEST(MountTable, EscapesOfEveryKindAreUndone)
{
    // The doubled backslashes are C++ escapes, so the parser sees \040, \011, \134 and \012: octal
    // for space, tab, backslash and newline.
    const QList<MountEntry> mounts =
        MountTable::parse("1 0 8:1 / /a\\040b\\011c\\134d\\012e rw - ext4 /dev/x rw\n"
                          "2 0 8:1 / /not\\09octal rw - ext4 /dev/x rw\n");
    ASSERT_EQ(mounts.size(), 2);
    EXPECT_EQ(mounts[0].mountPoint, QString::fromUtf8("/a b\tc\\d\ne"));
    // 9 is not an octal digit, so "\09o" is no escape and has to stay as it was written.
    EXPECT_EQ(mounts[1].mountPoint, QString::fromUtf8("/not\\09octal"));
}

TEST(MountTable, MountForPathTakesTheDeepestMountOnAComponentBoundary)
{
    const QList<MountEntry> mounts = MountTable::parse(kFixture);
    // A text prefix is not enough: "/mnt/shareX/a" starts with "/mnt/share", but the next
    // character is no slash, so only "/" holds it.
    struct Case {
        const char* path;
        const char* mountPoint;
    } cases[] = {
        {"/mnt/share/photo.jpg", "/mnt/share"},
        {"/mnt/share", "/mnt/share"},
        {"/mnt/sharepoint/a", "/mnt/sharepoint"},
        {"/mnt/shareX/a", "/"},
        {"/media/me/Photo Disk/DCIM", "/media/me/Photo Disk"},
        {"/home/me/remote/x", "/home/me/remote"},
        {"/usr/bin", "/"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MountTable::mountForPath(mounts, QString::fromUtf8(c.path)).mountPoint, c.mountPoint) << c.path;
}

TEST(MountTable, LaterMountOnTheSamePointWins)
{
    // The third line mounts over the second, which hides it, so the nfs entry must answer for
    // "/mnt/x/y".
    const QList<MountEntry> mounts = MountTable::parse("1 0 8:1 / / rw - ext4 /dev/a rw\n"
                                                       "2 1 0:2 / /mnt/x rw - ext4 /dev/b rw\n"
                                                       "3 1 0:3 / /mnt/x rw - nfs host:/e rw\n");
    EXPECT_EQ(MountTable::mountForPath(mounts, "/mnt/x/y").fsType, "nfs");
    // With no entries there is nothing to fall back on, and a null mountPoint is how the caller
    // learns that.
    EXPECT_TRUE(MountTable::mountForPath({}, "/a").mountPoint.isNull());
}

TEST(MountTable, CurrentReadsTheKernelTable)
{
    // Every Linux process has a root mount, listed or implicit.
    const QList<MountEntry> mounts = MountTable::current();
    EXPECT_FALSE(MountTable::mountForPath(mounts, "/").mountPoint.isNull());
}

// In a chroot or container no entry of the table may cover "/": the root is then an implicit
// mount, and the table's own mounts still hold what lies on them.
TEST(MountTable, ATableWithoutARootGetsTheImplicitRoot)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile table(dir.filePath("mountinfo"));
    ASSERT_TRUE(table.open(QIODevice::WriteOnly));
    table.write("30 29 0:40 / /proc rw - proc proc rw\n"
                "31 29 0:41 / /build/out rw - tmpfs tmpfs rw\n");
    // Closing flushes the buffered text; current() reads the file by name and might otherwise find
    // it empty.
    table.close();
    MountTable::setMountInfoPathForTesting(table.fileName());
    const QList<MountEntry> mounts = MountTable::current();
    // Cleared before the checks, since the file vanishes with `dir` at the end of the test.
    MountTable::setMountInfoPathForTesting(QString());

    const MountEntry root = MountTable::mountForPath(mounts, "/home/me/photo.jpg");
    EXPECT_EQ(root.mountPoint, "/");
    EXPECT_EQ(root.source, "rootfs");
    EXPECT_FALSE(root.fsType.isEmpty());
    EXPECT_EQ(MountTable::mountForPath(mounts, "/build/out/a").fsType, "tmpfs");
    // The two listed mounts plus the implicit root, which is thus an entry of the list itself.
    EXPECT_EQ(mounts.size(), 3);
}

TEST(MountWatcher, ObserversAreCalledUntilRemoved)
{
    int calls = 0;
    // The callback holds `calls` by reference, so it must be removed before the test returns; the
    // token is the handle for that.
    const int token = MountWatcher::addObserver([&calls] { ++calls; });
    MountWatcher::notifyObservers();
    EXPECT_EQ(calls, 1);
    MountWatcher::removeObserver(token);
    MountWatcher::notifyObservers();
    EXPECT_EQ(calls, 1);
}
