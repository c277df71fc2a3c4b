#pragma once

// Extended attributes of files, never following symbolic links.
//
// Names are our own names ("org.xelvarinfo:kMDItemXVUserTags"); the layer stores them in
// Linux's user namespace ("user.org.xelvarinfo:kMDItemXVUserTags") and strips the prefix when
// listing. Errors are errno values: ENODATA for a missing attribute (93 on the Mac), EPERM when
// writing to a symbolic link (reading one gives ENODATA: links carry no user attributes), ENOSPC
// or E2BIG when the file's attributes would not fit, ENOTSUP where the file system keeps no user
// attributes, EINVAL for an empty name. Callable from any thread; nothing is cached.

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace ExtendedAttributes {

struct ReadResult {
    QByteArray value;
    int error = 0;   // 0 on success, else the errno value
    bool ok() const { return error == 0; }
};

struct ListResult {
    QStringList names;   // without the "user." prefix; attributes of other namespaces are left out
    int error = 0;
    bool ok() const { return error == 0; }
};

ReadResult get(const QString& path, const QString& name);
// 0 on success, else errno. A failed write leaves the earlier value in place.
int set(const QString& path, const QString& name, const QByteArray& value);
// 0 on success, else errno; ENODATA when the file had no such attribute.
int remove(const QString& path, const QString& name);
ListResult list(const QString& path);
// The same for the entry name of the folder open as the descriptor folder, which the kernel finds
// there without walking the folder's path again. path is the entry's whole path, listed instead
// where the kernel cannot list by folder. Made for walks, whose files mostly have no attributes:
// such a file costs one call, and so does one with attributes after another that had some.
ListResult listAt(int folder, const char* name, const QString& path);

} // namespace ExtendedAttributes
