#pragma once

// The applications the open-with chooser offers, as the user stored them: desktop-entry ids, or
// paths of desktop files that may be abbreviated with "~", resolved as every reader of the stored
// list resolves them (ImageApplicationEntries.h). Each is shown by its entry's name and icon.
// Main thread (icons are drawn from the icon theme).

#include <QImage>
#include <QString>
#include <QStringList>

struct VKLaunchApplication {
    QString path;        // the stored text with "~" expanded: what the application is opened as
    QString displayName; // the entry's name; the file's name without its extension when none is found
    QImage icon;         // 128 x 128 points at a pixel ratio of 2; a generic icon when none is found
};

// The application's name and icon, found by id or path.
VKLaunchApplication launchApplication(const QString& stored);
