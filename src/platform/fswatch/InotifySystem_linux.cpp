#include "platform/fswatch/InotifySystem.h"

#include "platform/files/FileStatus.h"
#include "platform/strings/TextFromBytes.h"

#include <QDebug>
#include <QFile>

#include <cerrno>
#include <dirent.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace InotifySystem {

namespace {

// IN_MODIFY is left out on purpose: a writer reports every write(2), and the close that follows
// is what tells a reader the file is whole. IN_EXCL_UNLINK keeps unlinked-but-open files quiet.
constexpr quint32 kWatchMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE | IN_ATTRIB
    | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR | IN_DONT_FOLLOW | IN_EXCL_UNLINK;

quint32 flagsOf(quint32 mask)
{
    static constexpr std::pair<quint32, quint32> kMap[] = {
        {IN_CREATE, Created},        {IN_DELETE, Deleted},           {IN_MOVED_FROM, MovedFrom},
        {IN_MOVED_TO, MovedTo},      {IN_CLOSE_WRITE, ClosedWrite},  {IN_ATTRIB, AttributesChanged},
        {IN_DELETE_SELF, DeletedSelf}, {IN_MOVE_SELF, MovedSelf},    {IN_Q_OVERFLOW, Overflow},
        {IN_IGNORED, Ignored},       {IN_ISDIR, IsFolder},
    };
    quint32 flags = 0;
    for (const auto& [kernel, ours] : kMap) {
        if (mask & kernel)
            flags |= ours;
    }
    return flags;
}

bool isFolderEntry(const QByteArray& folder, const dirent* entry)
{
    if (entry->d_type == DT_DIR)
        return true;
    if (entry->d_type != DT_UNKNOWN)
        return false;
    // Some file systems leave d_type unset; ask the inode, without following links.
    const std::optional<FileStatus> status = FileStatus::of(folder + '/' + entry->d_name);
    return status && status->isFolder();
}

} // namespace

int open(int* error)
{
    const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (error)
        *error = fd < 0 ? errno : 0;
    return fd;
}

void close(int fd)
{
    if (fd >= 0)
        ::close(fd);
}

int addWatch(int fd, const QString& folder, int* error)
{
    const int wd = ::inotify_add_watch(fd, QFile::encodeName(folder).constData(), kWatchMask);
    if (error)
        *error = wd < 0 ? errno : 0;
    return wd;
}

void removeWatch(int fd, int wd)
{
    // EINVAL means the kernel dropped the watch already (its folder went); nothing to undo.
    ::inotify_rm_watch(fd, wd);
}

std::vector<RawEvent> readAvailable(int fd)
{
    std::vector<RawEvent> events;
    // Large enough for hundreds of events per call; aligned as the kernel's struct requires.
    alignas(inotify_event) char buffer[64 * 1024];
    for (;;) {
        const ssize_t length = ::read(fd, buffer, sizeof buffer);
        if (length < 0 && errno == EINTR)
            continue;
        if (length <= 0)
            return events;   // EAGAIN: drained
        for (ssize_t offset = 0; offset < length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
            RawEvent raw;
            raw.wd = event->wd;
            raw.flags = flagsOf(event->mask);
            raw.cookie = event->cookie;
            if (event->len > 0)
                raw.name = TextFromBytes::fromUtf8(static_cast<const char*>(event->name));   // NUL-padded
            events.push_back(std::move(raw));
            offset += ssize_t(sizeof(inotify_event) + event->len);
        }
    }
}

QStringList subfolderNames(const QString& folder)
{
    QStringList names;
    const QByteArray path = QFile::encodeName(folder);
    DIR* dir = ::opendir(path.constData());
    if (!dir)
        return names;
    while (const dirent* entry = ::readdir(dir)) {
        const char* name = entry->d_name;
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
            continue;
        if (isFolderEntry(path, entry))
            names.append(TextFromBytes::fromUtf8(name));
    }
    ::closedir(dir);
    return names;
}

} // namespace InotifySystem
