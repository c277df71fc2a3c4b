/*
 * Thin wrappers over readlink and utimensat that leave the kernel's errno in place for the caller.
 */
#include "platform/files/FileOperations.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace FileOperations {

std::optional<QByteArray> readLink(const QByteArray& path)
{
    if (path.isEmpty())
        return std::nullopt;
    // A target that fills the buffer may have been cut short: try again with more room.
    for (qsizetype room = 4096; room <= 1024 * 1024; room *= 4) {
        QByteArray target(room, Qt::Uninitialized);
        const ssize_t length = ::readlink(path.constData(), target.data(), size_t(target.size()));
        if (length < 0)
            return std::nullopt;
        // readlink adds no terminator and does not report truncation, so only a length below the
        // room proves the text whole. A target of exactly 4096 bytes is read again with 16384.
        if (length < room) {
            target.truncate(length);
            return target;
        }
    }
    // Set by hand, because the last readlink succeeded and left no reason of its own.
    errno = ENAMETOOLONG;
    return std::nullopt;
}

bool setTimes(const QByteArray& path, FileTime accessed, FileTime modified, FileLinks links)
{
    struct timespec times[2];
    times[0].tv_sec = accessed.seconds;
    times[0].tv_nsec = long(accessed.nanoseconds);
    times[1].tv_sec = modified.seconds;
    times[1].tv_nsec = long(modified.nanoseconds);
    const int flags = links == FileLinks::NotFollowed ? AT_SYMLINK_NOFOLLOW : 0;
    return ::utimensat(AT_FDCWD, path.constData(), times, flags) == 0;
}

bool touch(const QByteArray& path)
{
    // Null times make the kernel use its current time for both.
    return ::utimensat(AT_FDCWD, path.constData(), nullptr, 0) == 0;
}

} // namespace FileOperations
