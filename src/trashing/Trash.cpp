/*
 * Puts files in the trash with the user's own rights, or through a privileged tool when asked. The
 * plain route leaves the whole job to FreedesktopTrash, while the authenticated one picks a trash
 * folder and a free name, reserves that name, runs the move and gives the name back if the move
 * fails. Where no trash exists, deeper paths go on to a confirmed removal and shallow ones end in
 * a report. Both tools run through runner(), which setTrashPrivilegedRunner can redirect.
 */
#include "trashing/Trash.h"

#include "foundation/UserPrompts.h"
#include "platform/files/FileStatus.h"
#include "platform/mounts/MountTable.h"
#include "platform/paths/StandardFolders.h"
#include "platform/privileged/PrivilegedRunner.h"
#include "platform/strings/StringTables.h"
#include "platform/trash/FreedesktopTrash.h"
#include "volumes/QWFileUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <atomic>

namespace {

const QString kMoveTool = QStringLiteral("/bin/mv");
const QString kRemoveTool = QStringLiteral("/bin/rm");

// Not owned: a runner set here has to outlive its use, or be reset to null first.
std::atomic<PrivilegedRunner*> sRunner{nullptr};

PrivilegedRunner& runner()
{
    PrivilegedRunner* injected = sRunner.load();
    return injected ? *injected : PrivilegedRunner::standard();
}

// A text of the default string table.
QString text(const char* key)
{
    return StringTables::localizedString(QString::fromLatin1(key));
}

// Something (a dangling link too) stands at the path.
bool existsAt(const QString& path)
{
    return FileStatus::of(path).has_value();
}

bool isAbsolute(const QString& path)
{
    return path.startsWith(QLatin1Char('/'));
}

// Components with the root "/" as the first: "/" is 1, "/usr" 2, "/home/me/x" 4.
int componentCount(const QString& path)
{
    // Cleaning first keeps ".." and doubled slashes from inflating the count: "/usr/../home" is
    // "/home" and counts 2.
    return 1 + int(QDir::cleanPath(path).split(QLatin1Char('/'), Qt::SkipEmptyParts).size());
}

bool isMountPoint(const QString& path)
{
    const QString clean = QDir::cleanPath(path);
    for (const MountEntry& mount : MountTable::current()) {
        if (mount.mountPoint == clean)
            return true;
    }
    return false;
}

// The home folder, the root, top-level folders and whole volumes are never trashed.
bool isTooImportantToTrash(const QString& path)
{
    const QString clean = QDir::cleanPath(path);
    // The home folder needs its own test, since "/home/me" counts 3 and would pass the depth
    // limit.
    return clean == QDir::cleanPath(StandardFolders::home()) || componentCount(clean) <= 2 || isMountPoint(clean);
}

QString fileNameOf(const QString& path)
{
    // Without the cleaning, a path ending in a slash would give an empty name.
    return QFileInfo(QDir::cleanPath(path)).fileName();
}

} // namespace

bool MoveFileToTrash(const QString& path)
{
    const QString expanded = StandardFolders::expandTilde(path);
    if (!existsAt(expanded))
        return false;
    const QString name = fileNameOf(expanded);
    // The callback supplies a candidate name for each attempt: the file's own name first, then
    // numbered ones.
    const QString trashed = FreedesktopTrash::moveToTrash(expanded, [&name](int attempt) {
        return attempt == 0 ? name : QWFileUtils::numberedFileName(name, attempt);
    });
    return !trashed.isNull();
}

bool AuthenticatedMoveToTrash(const QString& path)
{
    // "~" is not expanded here, unlike in MoveFileToTrash, so "~/x" is refused as not absolute.
    if (!existsAt(path) || !isAbsolute(path))
        return false;
    if (isTooImportantToTrash(path)) {
        ReportNothingTrashed();
        return false;
    }
    const QString original = QDir::cleanPath(path);
    const std::optional<FreedesktopTrash::TrashDir> trash = FreedesktopTrash::trashDirForPath(original, true);
    if (!trash) {
        // "/home/me/x" counts 4 and only gets the report; "/home/me/docs/x" counts 5 and may be
        // removed for good, if the user confirms.
        if (componentCount(original) < 5) {
            ReportNothingTrashed();
            return false;
        }
        return AuthenticatedRemove(original);
    }
    // The name has to be unused because AuthenticatedMove runs mv with -f, which overwrites an
    // existing file without asking.
    const QString destination = QWFileUtils::findUnusedPath(trash->filesDir + QLatin1Char('/') + fileNameOf(original));
    if (destination.isNull())
        return false;
    // The info file is ours to write; only the move itself needs the rights.
    const QString trashedName = QFileInfo(destination).fileName();
    // Reserved before the move, so that the file does not arrive in the trash without a record of
    // its original path.
    if (!FreedesktopTrash::reserveName(*trash, trashedName, original)) {
        qWarning("cannot reserve %s in the trash", qPrintable(trashedName));
        return false;
    }
    if (AuthenticatedMove(original, destination))
        return true;
    // Nothing was put under the name, so its reservation must not stay behind as an entry without
    // a file.
    FreedesktopTrash::releaseName(*trash, trashedName);
    return false;
}

QString TrashFolderForPath(const QString& path)
{
    const std::optional<FreedesktopTrash::TrashDir> trash = FreedesktopTrash::trashDirForPath(path, true);
    return trash ? trash->filesDir : QString();
}

quint64 VolumeRefNumAndNodeIDForPath(const QString& path)
{
    const std::optional<FileStatus> status = FileStatus::of(path);
    return status ? status->device : 0;
}

bool AuthenticatedMove(const QString& source, const QString& destination)
{
    // Absolute paths only: a path beginning with "-" could otherwise be read as an option.
    if (!isAbsolute(source) || !isAbsolute(destination) || !existsAt(source))
        return false;
    const PrivilegedRunner::Result result = runner().run(kMoveTool, {QStringLiteral("-f"), source, destination});
    return result.succeeded() && !existsAt(source);
}

bool AuthenticatedRemove(const QString& path)
{
    // Checked beforehand because rm -f also exits with 0 for a missing path, which would otherwise
    // pass as a successful removal.
    if (!isAbsolute(path) || !existsAt(path))
        return false;
    // The path is put in as text, never used as a format.
    const QString message = text("ZBRemoveConfirmationComments").replace(QStringLiteral("%1"), path);
    // Asked before the tool is started: the removal is recursive and cannot be undone, and a
    // cancel leaves everything as it was.
    if (!UserPrompts::current().confirm(text("ZBRemoveConfirmationTitle"), message, text("ZBRemoveConfirmationCancel"),
                                        text("ZBRemoveConfirmationContinue")))
        return false;
    const PrivilegedRunner::Result result = runner().run(kRemoveTool, {QStringLiteral("-rf"), path});
    return result.succeeded() && !existsAt(path);
}

bool GetAuthPossiblyUsingUI()
{
    return runner().isAvailable();
}

void ReportNothingTrashed()
{
    UserPrompts::current().alert(UserPrompts::AlertStyle::Warning, text("No action taken"),
                                 text("A suitable trash for the file or folder could not be found."));
}

void setTrashPrivilegedRunner(PrivilegedRunner* runner)
{
    sRunner.store(runner);
}
