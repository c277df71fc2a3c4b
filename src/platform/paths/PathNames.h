#pragma once

// Path-name tests shared by the platform layers (they cannot use the system's own path helpers).
// Paths are absolute, without a trailing "/" except the root. Pure text: nothing is read from disk.

#include <QString>

#include <optional>

namespace PathNames {

// True when path is folder or lies below it ("/" contains every absolute path).
inline bool isSameOrBelow(const QString& path, const QString& folder)
{
    if (folder == u"/")
        return path.startsWith(u'/');
    return path.startsWith(folder) && (path.size() == folder.size() || path.at(folder.size()) == u'/');
}

inline QString join(const QString& folder, const QString& name)
{
    return folder == u"/" ? folder + name : folder + u'/' + name;
}

// The folder holding path ("/" for a top-level entry and for "/" itself).
inline QString parentOf(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash <= 0 ? QStringLiteral("/") : path.left(slash);
}

// True when path lies in one of the system's own folders (/bin, /etc, /usr, /var, ...), whose
// files are the system's, not the user's. /home is the user's; so is /run/media, where removable
// disks are mounted.
bool isInSystemFolder(const QString& path);
// isInSystemFolder of every entry of the folder, when one answer holds for all of them; nothing
// when it hangs on the entry's name (the folder directly holds a system folder, or /run/media).
std::optional<bool> isEveryEntryInSystemFolder(const QString& folder);

} // namespace PathNames
