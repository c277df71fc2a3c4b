#pragma once

// The kernel side of InotifyWatcher: every system call and errno check, with the kernel's event
// bits mapped to our own. Private to the watcher; implemented in InotifySystem_linux.cpp.

#include <QString>
#include <QStringList>

#include <vector>

namespace InotifySystem {

enum RawFlag : quint32 {
    Created = 1u << 0,
    Deleted = 1u << 1,
    MovedFrom = 1u << 2,
    MovedTo = 1u << 3,
    ClosedWrite = 1u << 4,
    AttributesChanged = 1u << 5,
    DeletedSelf = 1u << 6,
    MovedSelf = 1u << 7,
    Overflow = 1u << 8,
    Ignored = 1u << 9,   // the watch is gone (removed, or its folder deleted or unmounted)
    IsFolder = 1u << 10,
};

struct RawEvent {
    int wd = -1;
    quint32 flags = 0;
    quint32 cookie = 0;
    QString name;   // empty for events about the watched folder itself
};

// A non-blocking, close-on-exec inotify descriptor, or -1 with errno in error.
int open(int* error);
void close(int fd);
// A watch on the folder with the watcher's fixed event mask, never following a link; -1 with
// errno in error (ENOTDIR for anything not a folder).
int addWatch(int fd, const QString& folder, int* error);
void removeWatch(int fd, int wd);
// Every event the kernel holds now, without blocking.
std::vector<RawEvent> readAvailable(int fd);
// The names of the folders directly inside folder (links are not followed); empty when unreadable.
QStringList subfolderNames(const QString& folder);

} // namespace InotifySystem
