#pragma once

// The applications installed for a file type, read from the desktop entries below the XDG data
// folders and the mimeapps.list files of the XDG config and data folders, as the freedesktop
// rules for desktop entries and default applications say. The folders are read from the
// environment on every call, so a test's temporary folders take effect at once. Any thread.

#include "platform/desktop/DesktopEntry.h"

#include <QList>
#include <QString>

#include <optional>

namespace DesktopApplications {

// Every usable application entry, by id; an id in an earlier data folder hides later ones.
QList<DesktopEntry> allApplications();

// The applications that open the MIME type or one of its parent types: the defaults first (the
// type's own before its parents'), then the added associations, then the entries that name the
// type themselves, by name; removed associations left out; each application once.
QList<DesktopEntry> applicationsForType(const QString& mimeType);
// The same for the type of the file at path (its content decides where its name does not).
QList<DesktopEntry> applicationsForFile(const QString& path);
QString mimeTypeOfFile(const QString& path);

// The application with this desktop file id (with or without ".desktop") or, failing that, this
// name; null when none is installed.
std::optional<DesktopEntry> applicationNamed(const QString& idOrName);

} // namespace DesktopApplications
