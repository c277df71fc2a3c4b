#pragma once

// Questions about a path that the search engines, the folder listing and the document layer ask
// for every file they meet. The "Caching" variants keep their answers in process-wide bounded
// caches keyed by the path text (never interned: the pool never frees, and these caches empty
// themselves whole when full). Every function may be called on any thread.

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QVariantMap>

#include <optional>

// The name shown to the user for the path: its last component ("/" for the root). On a slow volume
// the file system is not touched. Pooled (ZBPool) and cached.
QString DisplayNameAtPathCaching(const QString& path);

// True for a folder whose extension is in the package table (".app", ".bundle", ".photoslibrary",
// ...): a folder shown as one file. An empty path is false and is not cached.
bool IsFilePackageAtPathCaching(const QString& path);
// The package test itself, uncached: the extension table only, no file-system access.
bool HasPackageExtension(const QString& path);

bool IsInvisibleFileAtPathCaching(const QString& path);
bool IsInvisibleFileAtPath(const QString& path);
// True when the path is hidden from the user: a component begins with "." or lies in a system
// folder (CheckPathsForInvisible), or the path or a folder above it is named in its folder's
// ".hidden" file (the desktop's own hidden-file list). A path that does not exist is visible.
bool IsInvisibleFileAtPathCString(const QByteArray& path);
// The names the folder's ".hidden" file lists, one a line, blanks around them trimmed; empty when
// it has none. Walks over many entries of one folder read it once.
QSet<QByteArray> HiddenNamesInFolder(const QByteArray& folder);
// True when the path contains "/." or is, or lies below, one of the system folders
// /bin /boot /dev /etc /lib /lib32 /lib64 /libx32 /lost+found /proc /run /sbin /snap /sys /usr /var
// (/run/media, where removable disks are mounted, stays visible; /home is never invisible).
bool CheckPathsForInvisible(const QString& path);
// CheckPathsForInvisible of every entry of the folder whose name does not begin with ".", when one
// answer holds for all of them, so a listing decides it once; nothing when it hangs on the name
// (in "/" and in a folder that directly holds a system folder). The folder is absolute, "/" or
// without a trailing "/".
std::optional<bool> CheckEntriesForInvisible(const QString& folder);

// True when path equals prefix, or begins with it and the next character is "/" (or the prefix
// ends in "/": "/" holds every absolute path).
bool EqualsOrHasPrefixPath(const QString& path, const QString& prefix);

// True when a folder (or a package, or a link to a folder) exists at the path.
bool IsDirectory(const QString& path);

// Makes the folder and every missing parent; true when the folder exists afterwards. The
// attributes are accepted for the callers' sake and not applied (no caller sets any).
bool CreateDirectoriesAtPath(const QString& path, const QVariantMap& attributes = {});
