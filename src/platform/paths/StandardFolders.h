#pragma once

// The one place where the Mac folders the code names are mapped to this system's folders. Every
// function reads the environment at each call, so tests that move HOME and XDG_* are honoured.
// An XDG variable that is unset, empty or relative is ignored, as the XDG base-directory rules
// say, and its default under the home folder is used. Folders come without a trailing "/".
// Callable from any thread.

#include <QString>

namespace StandardFolders {

QString home();                 // $HOME
QString applicationSupport();   // ~/Library/Application Support -> $XDG_DATA_HOME (~/.local/share)
QString caches();               // ~/Library/Caches -> $XDG_CACHE_HOME (~/.cache)
QString preferences();          // ~/Library/Preferences -> $XDG_CONFIG_HOME (~/.config)
// The XDG user folders (user-dirs.dirs); ~/Documents etc. when none is configured.
QString documents();            // ~/Documents
QString desktop();              // ~/Desktop
QString pictures();             // ~/Pictures
QString downloads();            // ~/Downloads
QString mailLibrary();          // ~/Library/Mail, where a mail program keeps its messages

// A Mac path for a file or folder, mapped: "~/Library/Application Support/X" ->
// applicationSupport() + "/X", likewise Caches, Preferences, the mail library and the user
// folders (Documents, Desktop, Pictures, Downloads); the same paths spelt out under home() are mapped alike; a
// leading "~" becomes home(); every other path keeps its text. A trailing "/" is kept.
QString mapPath(const QString& designPath);

// "~" and "~/..." expanded to the home folder; other paths unchanged.
QString expandTilde(const QString& path);
// The home folder prefix written back as "~".
QString abbreviateWithTilde(const QString& path);

} // namespace StandardFolders
