#pragma once

// The folders the metadata index leaves out (the privacy list of the preferences): the user
// default "VKIndexExclusions", folders in the home folder stored with "~". The index is told the
// list, expanded, once at start-up and again whenever the default changes.
//
// Main thread (the defaults observer runs where the default is changed).

#include <QString>
#include <QStringList>

namespace VKIndexPrivacy {

inline constexpr QLatin1String kExclusionsKey{"VKIndexExclusions"};

// The stored entries ("~" kept) and the folders they stand for ("~" expanded).
QStringList storedFolders();
QStringList excludedFolders();

// Tells the shared index the stored list now and follows later changes of the default. The
// program calls it before the index starts, so nothing left out is crawled first; calling it
// again does nothing.
void applyStoredExclusions();

// Appends the folder ("~" form) unless it is listed already in either form; true when added.
bool addExcludedFolder(const QString& folder);
// Removes the entries at rows of storedFolders(); true when one was removed.
bool removeExcludedFolders(const QList<int>& rows);

} // namespace VKIndexPrivacy
