/*
 * Moves files into the freedesktop trash of their own volume by renaming them. moveToTrash() finds
 * the trash with trashDirForPath(), then for each candidate name reserves it with reserveName(),
 * renames the file into place and, if that fails, gives the name back with releaseName(). The info
 * file has to come first, because its exclusive creation settles which of several processes owns a
 * name. No state is kept between calls; errno carries the cause of a failed rename from
 * renameNoReplace() to moveToTrash().
 */
#include "platform/trash/FreedesktopTrash.h"

#include "platform/files/FileStatus.h"
#include "platform/mounts/MountTable.h"
#include "platform/paths/StandardFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray fsPath(const QString& path)
{
    return QFile::encodeName(path);
}

bool existsAt(const QString& path)
{
    return FileStatus::of(path).has_value();
}

// A folder of our own: exists as a real folder (not a link) owned by us, or is made with mode 0700.
bool ensurePrivateFolder(const QString& path, bool create)
{
    // Whatever already stands at path is judged as it is: a link, a plain file or another user's
    // folder fails even when create is true.
    if (const std::optional<FileStatus> status = FileStatus::of(path))
        return status->isFolder() && status->owner == ::getuid();
    if (!create)
        return false;
    // mkdir() makes one level only, so the parent must exist; trashIn() therefore handles the base
    // before its two subfolders.
    return ::mkdir(fsPath(path).constData(), 0700) == 0;
}

std::optional<FreedesktopTrash::TrashDir> trashIn(const QString& base, const QString& topDir, bool create)
{
    if (!ensurePrivateFolder(base, create))
        return std::nullopt;
    FreedesktopTrash::TrashDir dir{topDir, base + QStringLiteral("/files"), base + QStringLiteral("/info")};
    if (!ensurePrivateFolder(dir.filesDir, create) || !ensurePrivateFolder(dir.infoDir, create))
        return std::nullopt;
    return dir;
}

// The device of path, or of the folder that would hold it.
std::optional<quint64> deviceOf(const QString& path)
{
    std::optional<FileStatus> status = FileStatus::of(path);
    if (!status)
        status = FileStatus::of(QFileInfo(path).absolutePath());
    return status ? std::optional<quint64>(status->device) : std::nullopt;
}

std::optional<FreedesktopTrash::TrashDir> topDirTrash(const QString& topDir, bool create)
{
    const QString uid = QString::number(::getuid());
    // Dropping the lone slash makes the joined path "/.Trash" instead of "//.Trash".
    const QString top = topDir == QLatin1String("/") ? QString() : topDir;
    // An administrator-made shared .Trash counts only when it is a sticky folder, not a link.
    const QString shared = top + QStringLiteral("/.Trash");
    const std::optional<FileStatus> status = FileStatus::of(shared);
    if (status && status->isFolder() && status->isSticky()) {
        // For uid 1000 and topDir "/media/usb" this tries "/media/usb/.Trash/1000"; if that cannot
        // be used, "/media/usb/.Trash-1000" is next.
        if (auto dir = trashIn(shared + QLatin1Char('/') + uid, topDir, create))
            return dir;
    }
    return trashIn(top + QStringLiteral("/.Trash-") + uid, topDir, create);
}

bool renameNoReplace(const QString& from, const QString& to)
{
    if (::renameat2(AT_FDCWD, fsPath(from).constData(), AT_FDCWD, fsPath(to).constData(), RENAME_NOREPLACE) == 0)
        return true;
    // These two codes mean that the file system or the kernel lacks the flag; any other errno is a
    // real failure, left for the caller to read.
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system without the no-replace flag: the reservation already made the name ours.
    if (existsAt(to)) {
        // moveToTrash() takes EEXIST as the sign to try another name.
        errno = EEXIST;
        return false;
    }
    return ::rename(fsPath(from).constData(), fsPath(to).constData()) == 0;
}

} // namespace

namespace FreedesktopTrash {

std::optional<TrashDir> trashDirForPath(const QString& path, bool create)
{
    const QString dataHome = StandardFolders::applicationSupport();
    if (create)
        QDir().mkpath(dataHome);
    const std::optional<quint64> pathDevice = deviceOf(path);
    if (!pathDevice)
        return std::nullopt;
    // rename() cannot cross file systems, so the home trash serves only paths on its own device.
    // pathDevice holds a value here, so a data folder of unknown device compares unequal.
    if (deviceOf(dataHome) == pathDevice)
        return trashIn(dataHome + QStringLiteral("/Trash"), QString(), create);
    const MountEntry mount = MountTable::mountForPath(MountTable::current(), QFileInfo(path).absoluteFilePath());
    if (mount.mountPoint.isNull())
        return std::nullopt;
    return topDirTrash(mount.mountPoint, create);
}

QByteArray infoFileContents(const TrashDir& dir, const QString& originalPath, const QDateTime& deletionDate)
{
    QString stored = originalPath;
    // With topDir "/media/usb" (10 characters), "/media/usb/a b.txt" loses 11 and is stored as "a
    // b.txt", later escaped to "a%20b.txt". The root folder already ends in its slash, so only one
    // character goes there.
    if (!dir.topDir.isEmpty() && dir.topDir != QLatin1String("/"))
        stored = originalPath.mid(dir.topDir.size() + 1);
    else if (!dir.topDir.isEmpty())
        stored = originalPath.mid(1);
    QByteArray text("[Trash Info]\nPath=");
    text += QUrl::toPercentEncoding(stored, "/");
    text += "\nDeletionDate=";
    text += deletionDate.toLocalTime().toString(QStringLiteral("yyyy-MM-ddThh:mm:ss")).toLatin1();
    text += '\n';
    return text;
}

bool reserveName(const TrashDir& dir, const QString& name, const QString& originalPath, const QDateTime& deletionDate)
{
    if (name.isEmpty() || name.contains(QLatin1Char('/')))
        return false;
    // An entry in files/ may have no info file, which the exclusive open below would not notice.
    if (existsAt(dir.filesDir + QLatin1Char('/') + name))
        return false;
    const QByteArray infoPath = fsPath(dir.infoDir + QLatin1Char('/') + name + QStringLiteral(".trashinfo"));
    const int fd = ::open(infoPath.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const QByteArray text = infoFileContents(dir, originalPath, deletionDate);
    const bool written = ::write(fd, text.constData(), size_t(text.size())) == text.size();
    ::close(fd);
    // An incomplete info file would keep the name taken although nothing was moved.
    if (!written)
        ::unlink(infoPath.constData());
    return written;
}

void releaseName(const TrashDir& dir, const QString& name)
{
    QFile::remove(dir.infoDir + QLatin1Char('/') + name + QStringLiteral(".trashinfo"));
}

QString moveToTrash(const QString& path, const NameForAttempt& nameForAttempt, int maxAttempts)
{
    const QFileInfo info(path);
    // Links are not resolved here, so trashing a link moves the link and not its target.
    const QString original = info.absoluteFilePath();
    const std::optional<TrashDir> dir = trashDirForPath(original, true);
    if (!dir) {
        qWarning("no trash can take %s", qPrintable(original));
        return {};
    }
    // The trash itself, or anything inside it, is not trashed again.
    if (original == dir->filesDir || original.startsWith(dir->filesDir + QLatin1Char('/'))) {
        qWarning("%s is already in the trash", qPrintable(original));
        return {};
    }
    for (int attempt = 0; attempt <= maxAttempts; ++attempt) {
        const QString name = nameForAttempt(attempt);
        if (!reserveName(*dir, name, original))
            continue;
        const QString destination = dir->filesDir + QLatin1Char('/') + name;
        if (renameNoReplace(original, destination))
            return destination;
        // Saved first, because removing the info file can overwrite errno.
        const int error = errno;
        releaseName(*dir, name);
        if (error == EEXIST || error == ENOTEMPTY)
            continue;
        qWarning("cannot move %s to the trash: %s", qPrintable(original), strerror(error));
        return {};
    }
    qWarning("cannot move %s to the trash: no free name", qPrintable(original));
    return {};
}

} // namespace FreedesktopTrash
