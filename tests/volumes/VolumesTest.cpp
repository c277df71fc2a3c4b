/*
 * Feeds made-up mount tables to the volume code and checks which mounts count as volumes, which of
 * them are networked and which are slow. The fixture writes a table to a temporary file and points
 * MountTable at it. The volume lists follow that file once it is rewritten, while the slow list is
 * refilled by a rebuild or by a mount or unmount notice. The last tests need no table: they check
 * file system names and backup disks.
 */
#include "platform/mounts/MountTable.h"
#include "volumes/QWFileUtils.h"
#include "volumes/Volumes.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// A mount table of one machine with a share of every kind, handed to the code as the kernel's table.
const QByteArray kMounts =
    "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
    "23 22 0:5 / /proc rw - proc proc rw\n"
    "24 22 0:6 / /run rw - tmpfs tmpfs rw\n"
    "25 22 8:2 / /home rw - ext4 /dev/sda2 rw\n"
    "30 22 8:17 / /media/me/Photo\\040Disk rw - exfat /dev/sdb1 rw\n"
    "31 22 0:41 / /mnt/Share rw - nfs4 server:/photos rw\n"
    "32 22 0:42 / /mnt/Smb rw - cifs //nas/photos rw\n"
    "33 22 0:43 / /mnt/Dav rw - davfs https://dav.example/ rw\n"
    "34 22 0:44 / /home/me/Remote rw - fuse.sshfs me@host:/ rw\n"
    "35 22 0:45 / /mnt/Afp rw - afpfs afp://mac/ rw\n"
    "36 22 0:46 / /var/lib/docker/x rw - overlay overlay rw\n";

class MountFixture : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(_dir.isValid());
        write(kMounts);
        MountTable::setMountInfoPathForTesting(path());
        // The rebuild has to follow the change of path, or the slow list would still describe the
        // table read before.
        QWFileUtils::rebuildSlowVolumes();
    }

    void TearDown() override
    {
        MountTable::setMountInfoPathForTesting(QString());
        // The path is reset first, so that this rebuild drops the test's slow volumes before
        // another test runs.
        QWFileUtils::rebuildSlowVolumes();
    }

    QString path() const { return _dir.path() + "/mountinfo"; }

    void write(const QByteArray& text)
    {
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    }

    QTemporaryDir _dir;
};

// Gives a list a fixed order, so that the tests depend on its content and not on the order in
// which volumes are returned.
QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

} // namespace

// In a mount table \040 is the octal escape for a space, so that mount reads as /media/me/Photo
// Disk. The mounts at /proc, /run, /home and below /var are in the table too but must not appear
// as volumes.
TEST_F(MountFixture, VolumesSplitIntoLocalAndNetworked)
{
    EXPECT_EQ(MountedVolumes(), (QStringList{"/", "/media/me/Photo Disk", "/mnt/Share", "/mnt/Smb", "/mnt/Dav",
                                             "/home/me/Remote", "/mnt/Afp"}));
    EXPECT_EQ(sorted(MountedLocalVolumes()), (QStringList{"/", "/media/me/Photo Disk"}));
    EXPECT_EQ(sorted(MountedNetworkVolumes()),
              (QStringList{"/home/me/Remote", "/mnt/Afp", "/mnt/Dav", "/mnt/Share", "/mnt/Smb"}));
    EXPECT_TRUE(IsNetworkVolume("/mnt/Smb/a.jpg"));
    EXPECT_FALSE(IsNetworkVolume("/mnt/Smbx/a.jpg"));
    EXPECT_FALSE(IsNetworkVolume("/home/me/photo.jpg"));
}

// Being networked does not make a volume slow: the cifs and afpfs mounts are network volumes, yet
// they are missing from this list. Paths are matched by whole components, so /mnt/Share2/a is not
// on /mnt/Share.
TEST_F(MountFixture, OnlyNfsDavAndSshVolumesAreSlow)
{
    EXPECT_EQ(sorted(QWFileUtils::slowVolumes()), (QStringList{"/home/me/Remote", "/mnt/Dav", "/mnt/Share"}));
    struct Case {
        const char* path;
        bool slow;
    } cases[] = {
        {"/mnt/Share", true},         {"/mnt/Share/photo.jpg", true}, {"/mnt/Share2/a", false},
        {"/mnt/Smb/photo.jpg", false}, {"/mnt/Afp/x", false},          {"/mnt/Dav/x", true},
        {"/home/me/Remote/x", true},  {"/home/me/x", false},           {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QWFileUtils::pathIsOnSlowVolume(QString::fromUtf8(c.path)), c.slow) << c.path;
}

TEST_F(MountFixture, UnmountAndMountNoticesRefillTheSlowList)
{
    write("22 1 8:1 / / rw - ext4 /dev/sda1 rw\n");
    // The notice has to come after the table is rewritten, because the slow list is refilled from
    // the table as it stands then.
    QWFileUtils::didUnmount();
    EXPECT_TRUE(QWFileUtils::slowVolumes().isEmpty());
    EXPECT_FALSE(QWFileUtils::pathIsOnSlowVolume("/mnt/Share/photo.jpg"));

    write("22 1 8:1 / / rw - ext4 /dev/sda1 rw\n31 22 0:41 / /mnt/Share rw - nfs server:/photos rw\n");
    QWFileUtils::didMount();
    EXPECT_TRUE(QWFileUtils::pathIsOnSlowVolume("/mnt/Share/photo.jpg"));
}

// Disks mounted anywhere outside the system folders are volumes; what the system mounts for
// itself is not.
TEST_F(MountFixture, BlockDeviceMountsOutsideSystemFoldersAreVolumes)
{
    // /home is left out, yet the disk mounted below it counts. /data/.hidden and the mount over
    // the single file /etc/hosts stay out, although both come from a block device. /srv counts
    // although its device number, 0:50, has the major number 0.
    write("22 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
          "23 22 8:2 / /data rw - xfs /dev/sdb1 rw\n"
          "24 22 0:50 / /srv rw - btrfs /dev/mapper/vg-srv rw\n"
          "25 22 8:3 / /home rw - ext4 /dev/sda3 rw\n"
          "26 25 8:33 / /home/user/disk rw - ext4 /dev/sdc1 rw\n"
          "27 22 8:4 / /boot/efi rw - vfat /dev/sda4 rw\n"
          "28 22 7:0 / /snap/core/1 ro - squashfs /dev/loop0 ro\n"
          "29 22 8:1 /etc/hosts /etc/hosts rw - ext4 /dev/sda1 rw\n"
          "30 22 0:51 / /tmp rw - tmpfs tmpfs rw\n"
          "31 22 0:52 / /data/.hidden rw - ext4 /dev/sdd1 rw\n");
    EXPECT_EQ(MountedVolumes(), (QStringList{"/", "/data", "/srv", "/home/user/disk"}));
    EXPECT_EQ(sorted(MountedLocalVolumes()), (QStringList{"/", "/data", "/home/user/disk", "/srv"}));
}

// With "/" itself on a slow file system, every file is on a slow volume.
TEST_F(MountFixture, SlowRootHoldsEveryPath)
{
    write("22 1 0:41 / / rw - nfs4 server:/root rw\n"
          "23 22 8:17 / /media/me/Disk rw - ext4 /dev/sdb1 rw\n");
    QWFileUtils::didMount();
    EXPECT_EQ(QWFileUtils::slowVolumes(), QStringList{"/"});
    EXPECT_TRUE(QWFileUtils::pathIsOnSlowVolume("/home/me/photo.jpg"));
    EXPECT_TRUE(QWFileUtils::pathIsOnSlowVolume("/"));
    // Both / and /media/me/Disk contain this path, and the deeper mount decides.
    EXPECT_FALSE(QWFileUtils::pathIsOnSlowVolume("/media/me/Disk/photo.jpg")) << "a local disk inside it";
}

TEST(Volumes, TypeTable)
{
    // The full type name matters: fuse.sshfs is networked while plain fuse is not, and an empty
    // name is not either.
    for (const char* type : {"nfs", "nfs4", "cifs", "smbfs", "smb3", "davfs", "fuse.sshfs", "afpfs", "9p"})
        EXPECT_TRUE(FileSystemNameMeansNetworked(type)) << type;
    for (const char* type : {"ext4", "btrfs", "xfs", "vfat", "exfat", "tmpfs", "fuse", ""})
        EXPECT_FALSE(FileSystemNameMeansNetworked(type)) << type;
    EXPECT_TRUE(FileSystemNameMeansSlow("nfs4"));
    EXPECT_FALSE(FileSystemNameMeansSlow("cifs"));
}

// The first two disks both hold Backups.backupdb, so the number of entries decides: 2 on the
// first, hidden one included, against 1 + 11 = 12 on the second. The third is empty and fails
// because the backup folder itself is required.
TEST(Volumes, BackupDisksAreTheOnesWithFewEntriesBesideTheBackups)
{
    QTemporaryDir backup;
    QTemporaryDir data;
    ASSERT_TRUE(QDir().mkpath(backup.path() + "/Backups.backupdb"));
    ASSERT_TRUE(QDir().mkpath(backup.path() + "/.hidden-a"));
    ASSERT_TRUE(QDir().mkpath(data.path() + "/Backups.backupdb"));
    for (int i = 0; i < 11; ++i)
        ASSERT_TRUE(QDir().mkpath(data.path() + QStringLiteral("/folder%1").arg(i)));
    EXPECT_TRUE(IsBackupDisk(backup.path()));
    EXPECT_FALSE(IsBackupDisk(data.path())) << "12 entries: a data disk";
    QTemporaryDir plain;
    EXPECT_FALSE(IsBackupDisk(plain.path()));
}
