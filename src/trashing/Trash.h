#pragma once

// Moving the user's files to the freedesktop trash, with administrator rights (pkexec) when the
// user's own rights do not suffice, and removing them outright when no trash can take them.
// Main thread: the privileged tool's password dialog needs it.

#include <QString>

class PrivilegedRunner;

// Moves the file or folder into the trash of its volume ("~" expanded first); true on success.
bool MoveFileToTrash(const QString& path);

// Trashes the file with administrator rights: refuses the home folder, the root, top-level
// folders and mount points (the "No action taken" report); moves it into the trash under an
// unused name; with no trash at all, removes it after the user's confirmation. True only when the
// privileged tool exited with status 0 and the file is gone from its place.
bool AuthenticatedMoveToTrash(const QString& path);

// The "files" folder of the trash that takes the path (the home trash, or the volume's own
// .Trash-$uid), made when missing; null when there is none.
QString TrashFolderForPath(const QString& path);

// The device number of the volume that holds the path (the last link not followed); 0 on failure.
quint64 VolumeRefNumAndNodeIDForPath(const QString& path);

// "/bin/mv -f source destination" with administrator rights. False without running anything when
// either path is empty or relative, or the source does not exist; else true when the tool exited
// 0 and the source is gone.
bool AuthenticatedMove(const QString& source, const QString& destination);
// "/bin/rm -rf path" with administrator rights after the user's confirmation. False when the path
// is empty, relative or missing, or the user cancels; else true when it exited 0 and the path is gone.
bool AuthenticatedRemove(const QString& path);

// Whether administrator rights can be asked for at all (the privileged runner is available).
bool GetAuthPossiblyUsingUI();

// "No action taken" / "A suitable trash for the file or folder could not be found." with OK.
void ReportNothingTrashed();

// Test seam: the runner used by the functions above (null restores the default). The prompts are
// UserPrompts::current().
void setTrashPrivilegedRunner(PrivilegedRunner* runner);
