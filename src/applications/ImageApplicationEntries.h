#pragma once

// The applications offered for opening images: the user default "VKImageApplications", in the
// user's order. An entry is a desktop-entry id ("org.gnome.eog.desktop", how the default is
// stored at first start), or the path of a desktop entry, paths in the home folder stored with
// "~". This is the one reader of the list: the preferences, the open-with chooser and the results'
// "Open With" menu all resolve entries here, so an entry means the same application everywhere.
//
// Any thread (the defaults and the desktop entries are read afresh on each call).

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

// The installed application an entry names: an absolute path (after "~" is expanded) ending in
// ".desktop" is read as a desktop entry; an entry without "/" is looked up as an id, then as a
// name. Null when nothing usable is there, and for relative paths, which name no fixed file.
std::optional<DesktopEntry> applicationForEntry(const QString& entry);

struct ImageApplication {
    QString entry;           // as stored
    DesktopEntry application;
};

// The applications the stored entries name, in the stored order; an entry that names nothing
// usable is left out.
QList<ImageApplication> imageApplications();

} // namespace VKImageApplications
