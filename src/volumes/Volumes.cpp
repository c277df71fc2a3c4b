/*
 * Sorts the entries of the mount table into volumes, and the volumes into local and networked
 * ones, by type name, source and mount point. MountedVolumes makes the basic list; the local and
 * network lists filter it by the type of the mount that lies on top. Nothing is kept between calls
 * but two constant sets of type names. The backup-disk test is the one step that opens a folder on
 * a volume.
 */
#include "volumes/Volumes.h"

#include "platform/mounts/MountTable.h"
#include "volumes/PathUtils.h"

#include <QDir>
#include <QSet>

namespace {

const QSet<QString>& slowTypes()
{
    // Built on the first call, which the language makes safe from several threads at once.
    // Matching is exact and regards case, so "nfs4" needs its own entry beside "nfs".
    static const QSet<QString> sTypes{QStringLiteral("nfs"), QStringLiteral("nfs4"), QStringLiteral("davfs"),
                                      QStringLiteral("fuse.davfs2"), QStringLiteral("webdav"), QStringLiteral("fuse.sshfs")};
    return sTypes;
}

const QSet<QString>& networkedNotSlowTypes()
{
    // A type added here becomes networked without becoming slow. Slow types need no entry, because
    // the networked test asks both sets.
    static const QSet<QString> sTypes{QStringLiteral("cifs"), QStringLiteral("smbfs"), QStringLiteral("smb3"),
                                      QStringLiteral("afpfs"), QStringLiteral("fuse.afpfs"), QStringLiteral("ncp"),
                                      QStringLiteral("ncpfs"), QStringLiteral("9p"), QStringLiteral("ceph"),
                                      QStringLiteral("fuse.glusterfs"), QStringLiteral("afs")};
    return sTypes;
}

// Where the desktop mounts the user's own disks.
bool isUserMountPlace(const QString& mountPoint)
{
    return EqualsOrHasPrefixPath(mountPoint, QStringLiteral("/media")) ||
           EqualsOrHasPrefixPath(mountPoint, QStringLiteral("/run/media")) ||
           EqualsOrHasPrefixPath(mountPoint, QStringLiteral("/mnt"));
}

// A file system on a disk, partition, mapped or loop device: its source names the device node.
bool isOnBlockDevice(const MountEntry& mount)
{
    return mount.source.startsWith(QLatin1String("/dev/"));
}

bool isVolume(const MountEntry& mount)
{
    // Exact matches only: a disk mounted on a folder below /home still goes on to the tests that
    // follow.
    if (mount.mountPoint == QLatin1String("/home") || mount.mountPoint == QLatin1String("/net"))
        return false;
    // These places count whatever the type: a tmpfs on /mnt/ram is a volume, while the same tmpfs
    // on /data is not, having neither a networked type nor a source below /dev/.
    if (mount.mountPoint == QLatin1String("/") || isUserMountPlace(mount.mountPoint))
        return true;
    // Disks mounted anywhere else (/data, /srv, a folder of the home) are volumes too; system
    // folders keep theirs (/boot/efi, a container's bind mounts over /etc).
    return (FileSystemNameMeansNetworked(mount.fsType) || isOnBlockDevice(mount))
        && !CheckPathsForInvisible(mount.mountPoint);
}

} // namespace

QStringList MountedVolumes()
{
    QStringList volumes;
    for (const MountEntry& mount : MountTable::current()) {
        // Mounts stacked on one point appear in the table several times; the first one fixes the
        // place in the list.
        if (isVolume(mount) && !volumes.contains(mount.mountPoint))
            volumes.append(mount.mountPoint);
    }
    return volumes;
}

bool FileSystemNameMeansNetworked(const QString& typeName)
{
    return slowTypes().contains(typeName) || networkedNotSlowTypes().contains(typeName);
}

bool FileSystemNameMeansSlow(const QString& typeName)
{
    return slowTypes().contains(typeName);
}

bool IsNetworkVolume(const QString& path)
{
    const MountEntry mount = MountTable::mountForPath(MountTable::current(), path);
    // A null mount point means that no mount holds the path, and the answer is then false.
    return !mount.mountPoint.isNull() && FileSystemNameMeansNetworked(mount.fsType);
}

QStringList MountedLocalORNetworkVolumes(bool local)
{
    const QList<MountEntry> mounts = MountTable::current();
    QStringList result;
    for (const QString& volume : MountedVolumes()) {
        // A later mount on the same point hides the earlier one: ask for the one on top.
        const bool networked = FileSystemNameMeansNetworked(MountTable::mountForPath(mounts, volume).fsType);
        // With local true, an ext4 disk (networked false) passes and a cifs share (networked true)
        // is dropped; with local false it is the reverse.
        if (networked != local && !result.contains(volume))
            result.append(volume);
    }
    return result;
}

QStringList MountedLocalVolumes()
{
    return MountedLocalORNetworkVolumes(true);
}

QStringList MountedNetworkVolumes()
{
    return MountedLocalORNetworkVolumes(false);
}

QStringList MountedLocalSpotlightableVolumes()
{
    QStringList result;
    for (const QString& volume : MountedLocalVolumes()) {
        // This reads the root folder of the volume, so it is asked of local volumes only and
        // cannot wait on a network server.
        if (!IsBackupDisk(volume))
            result.append(volume);
    }
    return result;
}

bool IsBackupDisk(const QString& volumeRoot)
{
    const QDir root(volumeRoot);
    if (!root.exists(QStringLiteral("Backups.backupdb")))
        return false;
    // Hidden and system entries count, and so does the marker folder: with 10 other entries the
    // total is 11 and the disk is a backup disk, with 11 others it is 12 and is not.
    const QStringList entries = root.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    return entries.size() < 12;
}
