#pragma once

// Editing the applications offered for opening images (the user default "VKImageApplications";
// ImageApplicationEntries.h reads it): adding a desktop entry, stored with "~" when in the home
// folder, and moving entries.
//
// Any thread (the defaults are thread-safe); the preferences edit the list on the main thread.

#include "applications/ImageApplicationEntries.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace VKImageApplications {

// Whether path names a desktop entry by its name (the one kind of file the list takes).
bool isApplicationFile(const QString& path);

// addImageApplication: appends path, abbreviated with "~", unless it is not a desktop entry or
// the list already names that application (as the same path in either form, or by the id of
// the entry at that path). True when added.
bool addImageApplication(const QString& path);

// moveObjectsInArrangedObjectsFromIndexes:toIndex: moves the entries at rows (any order; rows
// outside the list are ignored) to stand together, in their order, before the entry that stood
// at toIndex (clamped to 0 and the list's end). Returns their new rows.
QList<int> moveObjectsInArrangedObjectsFromIndexes(QStringList& entries, QList<int> rows, int toIndex);

} // namespace VKImageApplications
