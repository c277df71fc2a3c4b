#pragma once

// Flags and counters of the tagging library shared between its threads. Private to the library.

#include <QString>

#include <atomic>

namespace XelvarState {

// The three attribute-name spaces of one metadata key: value, time of writing, and the index's copy.
inline const QString kXelvarPrefix = QStringLiteral("org.xelvarinfo:");
inline const QString kXelvarTimePrefix = QStringLiteral("org.xelvarinfo.time:");
inline const QString kSpotlightPrefix = QStringLiteral("com.apple.metadata:");

// Backups are written until "No Backups Please.txt" is seen at the first request of the process.
inline std::atomic<bool> gDoXelvarBackups{true};
// Set once by appIsTerminating, never cleared. Not the process-wide gIsTerminating.
inline std::atomic<bool> sTerminating{false};
// Backup requests made and not yet worked (or dropped as duplicates) by the backup thread.
inline std::atomic<int> sPendingBackups{0};
// A restore of all is running.
inline std::atomic<bool> sRestoreThreadIsBusy{false};

} // namespace XelvarState
