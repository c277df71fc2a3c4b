#include "platform/files/ProcessFileLock.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <set>
#include <sys/file.h>
#include <unistd.h>

namespace ProcessFileLock {

bool holdUntilExit(const QString& path)
{
    // A second open of the file would take a lock of its own, which the first one blocks.
    static std::mutex heldLock;
    static auto* held = new std::set<QString>;
    const std::lock_guard guard(heldLock);
    if (held->count(path))
        return true;
    QDir().mkpath(QFileInfo(path).absolutePath());
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        qWarning("ProcessFileLock: cannot open %s: %s", qPrintable(path), std::strerror(errno));
        return false;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(fd);
        if (error != EWOULDBLOCK)
            qWarning("ProcessFileLock: cannot lock %s: %s", qPrintable(path), std::strerror(error));
        return false;
    }
    // The descriptor stays open for the life of the process: closing it would let go of the lock.
    held->insert(path);
    return true;
}

} // namespace ProcessFileLock
