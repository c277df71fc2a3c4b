#pragma once

// Opening files with applications, and mail with a file attached. Every program is started
// with an argument list, never through a shell, so a file name is only ever one argument.
// Any thread; mail from a thread that runs an event loop.

#include "platform/desktop/DesktopEntry.h"

#include <QString>

#include <functional>

namespace DesktopLaunch {

// Opens the file with the first application for its type (the default); false when the file does
// not exist, no application is installed for it or the program cannot be started.
bool openFile(const QString& path);
// Opens the file with this application; false as above.
bool openFileWith(const QString& path, const DesktopEntry& application);
// A new mail message in the user's mail program with the file attached ("xdg-email --attach").
// ended is called once, on the calling thread: false at once when the file does not exist or
// xdg-email cannot be started, else when xdg-email ends, true only when it says a mail program
// took the message (it fails when none is set up).
void mailFileAsAttachment(const QString& path, std::function<void(bool mailed)> ended);

} // namespace DesktopLaunch
