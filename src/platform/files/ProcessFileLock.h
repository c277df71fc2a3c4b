#pragma once

// An advisory lock on a file, held by this process until it ends: tells the processes of one user
// which of them came first to something they share (the index's store), without asking a service
// that is not up yet early in start-up. The kernel lets go of the lock when the process ends,
// however it ends, so nothing is left behind. Any thread.

#include <QString>

namespace ProcessFileLock {

// Takes the lock of the file at path (made, with its folder, when missing) unless another process
// holds it: true when this process holds it from now until it ends (also when it held it before).
// False when another process holds it, or, after a log line, when the file cannot be made or
// locked (a file system without locks).
bool holdUntilExit(const QString& path);

} // namespace ProcessFileLock
