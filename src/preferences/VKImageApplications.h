#pragma once

// The applications offered for opening images: the user default "VKImageApplications", in the
// user's order. An entry is a desktop-entry id ("org.gnome.eog.desktop") or the path of a desktop
// entry, paths in the home folder stored with "~". Every reader goes through applicationForEntry,
// so a stored "~" is always expanded before the entry is looked up, shown or launched.
//
// Any thread (the defaults are thread-safe); the preferences edit the list on the main thread.

#include "platform/desktop/DesktopEntry.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace VKImageApplications {

inline constexpr QLatin1String kImageApplicationsKey{"VKImageApplications"};

// The entries as stored.
QStringList storedEntries();
void setStoredEntries(const QStringList& entries);

// The installed application an entry names: a path (its "~" expanded) is read as a desktop
// entry; anything else is looked up as an id or a name. Null when nothing usable is there.
std::optional<DesktopEntry> applicationForEntry(const QString& entry);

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
