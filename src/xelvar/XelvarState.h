#pragma once

// Flags and counters of the tagging library shared between its threads. Private to the library.

#include <atomic>

namespace XelvarState {

// Backups are written until "No Backups Please.txt" is seen at the first request of the process.
inline std::atomic<bool> gDoXelvarBackups{true};
// Set once by appIsTerminating, never cleared. Not the process-wide gIsTerminating.
inline std::atomic<bool> sTerminating{false};
// Backup requests made and not yet worked (or dropped as duplicates) by the backup thread.
inline std::atomic<int> sPendingBackups{0};
// A restore of all is running.
inline std::atomic<bool> sRestoreThreadIsBusy{false};

} // namespace XelvarState
