#pragma once

// Mounted volumes and which of them are networked, from the mount table (/proc/self/mountinfo).
// Nothing here touches the volumes themselves except MountedLocalSpotlightableVolumes, so a hung
// network mount blocks none of these questions. Any thread.
//
// File-system types (as the mount table names them):
//   networked and slow:  nfs nfs4 davfs fuse.davfs2 webdav fuse.sshfs
//   networked, not slow: cifs smbfs smb3 afpfs fuse.afpfs ncp ncpfs 9p ceph fuse.glusterfs afs
//   anything else counts as local (an unknown type too).

#include <QString>
#include <QStringList>

// The volumes the user sees: "/", every mount below /media, /run/media and /mnt, and every network
// or block-device mount elsewhere outside the system folders; never "/home" or "/net"; each once,
// in mount-table order.
QStringList MountedVolumes();

bool FileSystemNameMeansNetworked(const QString& typeName);
bool FileSystemNameMeansSlow(const QString& typeName);

// True when the mount that holds the path has a networked type; false when none is found.
bool IsNetworkVolume(const QString& path);

// The volumes of MountedVolumes that are local (local true) or networked (local false).
QStringList MountedLocalORNetworkVolumes(bool local);
QStringList MountedLocalVolumes();
QStringList MountedNetworkVolumes();
// The local volumes our metadata index may cover: all local volumes except backup disks (a root
// that holds "Backups.backupdb" and fewer than 12 entries).
QStringList MountedLocalSpotlightableVolumes();
// True when the volume's root holds "Backups.backupdb" and fewer than 12 entries in all.
bool IsBackupDisk(const QString& volumeRoot);
