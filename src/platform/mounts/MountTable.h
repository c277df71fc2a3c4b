#pragma once

// The kernel's mount table (/proc/self/mountinfo) as a list of mounts. Reading it never touches
// the mounted file systems, so a hung network mount cannot block a caller. Any thread.

#include <QByteArray>
#include <QList>
#include <QString>

struct MountEntry {
    QString mountPoint;   // "\040"-style octal escapes undone
    QString fsType;       // "ext4", "nfs4", "fuse.sshfs", ...
    QString source;       // the mount source ("server:/export", "/dev/sda1")
};

namespace MountTable {

// The mounts of a mountinfo text, in its order; malformed lines are skipped.
QList<MountEntry> parse(const QByteArray& mountInfo);

// The mounts of the file at mountInfoPath() now; empty when it cannot be read. When no entry
// covers "/" (a chroot or container whose root is no mount of its own, where package builders
// run), the implicit root mount comes first.
QList<MountEntry> current();

// "/" with the type of its file system as statfs tells it ("unknown" when it cannot) and the
// source "rootfs".
MountEntry implicitRootMount();

// The mount that holds path: the entry with the longest mount point equal to or above it (the
// last one wins among equal mount points, as the kernel stacks them). Null mountPoint when none.
MountEntry mountForPath(const QList<MountEntry>& mounts, const QString& path);

// "/proc/self/mountinfo" unless a test pointed it at a fixture.
QString mountInfoPath();
void setMountInfoPathForTesting(const QString& path);   // empty restores the default

} // namespace MountTable
