#pragma once

// Showing a file in the user's file manager and its properties window, through the
// org.freedesktop.FileManager1 interface on the session bus. When no file manager answers (no
// bus, no such service, an error), the file's folder is opened with the folder's default
// application instead. The path travels as a file URL in a D-Bus argument, never as script text.
//
// The call is asynchronous: the function returns at once and done (when given) is called later on
// the calling thread, which must run an event loop.

#include <QString>

#include <functional>

namespace FileManager {

enum class Outcome {
    FileManager,    // the file manager took the request
    FolderOpened,   // it did not; the folder was opened instead
    Failed,         // the file does not exist, or neither worked
};
using Done = std::function<void(Outcome)>;

void revealFile(const QString& path, Done done = {});
void showProperties(const QString& path, Done done = {});

} // namespace FileManager
