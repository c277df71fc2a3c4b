#pragma once

// The freedesktop trash: "files" and "info" folders of the home trash ($XDG_DATA_HOME/Trash) and of
// each other volume ($topdir/.Trash/$uid when the administrator made a sticky, non-link .Trash,
// else $topdir/.Trash-$uid). A file is trashed by reserving its name with an exclusive
// info/<name>.trashinfo, then renaming it into files/<name>. Any thread.

#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>

namespace FreedesktopTrash {

struct TrashDir {
    QString topDir;     // the volume's top folder; empty for the home trash
    QString filesDir;
    QString infoDir;
};

// The trash that takes path (the home trash when path is on the home trash's device), made with
// mode 0700 when create is true. Empty when none exists or can be made.
std::optional<TrashDir> trashDirForPath(const QString& path, bool create);

// The text of an info file: Path= (absolute for the home trash, relative to topDir otherwise,
// URL-escaped) and DeletionDate= (local time, seconds).
QByteArray infoFileContents(const TrashDir& dir, const QString& originalPath, const QDateTime& deletionDate);

// Reserves name: creates info/<name>.trashinfo exclusively. False when the name is taken (an info
// file exists, or files/<name> does) or the file cannot be written.
bool reserveName(const TrashDir& dir, const QString& name, const QString& originalPath,
                 const QDateTime& deletionDate = QDateTime::currentDateTime());
// Gives a reservation back (after a failed move).
void releaseName(const TrashDir& dir, const QString& name);

// Moves path into its trash. nameForAttempt(n) gives the name tried at attempt n (0 = the file's own
// name); at most maxAttempts + 1 names are tried. The path inside files/ on success, else null.
using NameForAttempt = std::function<QString(int attempt)>;
QString moveToTrash(const QString& path, const NameForAttempt& nameForAttempt, int maxAttempts = 1000);

} // namespace FreedesktopTrash
