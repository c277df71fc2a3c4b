#pragma once

// The one place where the design's Mac folders are mapped to this system's folders. Every
// function reads the environment at each call, so tests that move HOME and XDG_* are honoured.

#include <QString>

namespace StandardFolders {

QString home();                 // $HOME
QString applicationSupport();   // ~/Library/Application Support -> $XDG_DATA_HOME (~/.local/share)
QString caches();               // ~/Library/Caches -> $XDG_CACHE_HOME (~/.cache)
QString preferences();          // ~/Library/Preferences -> $XDG_CONFIG_HOME (~/.config)
QString documents();            // ~/Documents -> XDG documents folder
QString desktop();
QString pictures();
QString downloads();

// The design's path for a file or folder, mapped: "~/Library/Application Support/X" ->
// applicationSupport() + "/X", likewise Caches and Preferences; a leading "~" becomes home();
// every other path keeps its text.
QString mapPath(const QString& designPath);

// "~" and "~/..." expanded to the home folder; other paths unchanged.
QString expandTilde(const QString& path);
// The home folder prefix written back as "~".
QString abbreviateWithTilde(const QString& path);

} // namespace StandardFolders
