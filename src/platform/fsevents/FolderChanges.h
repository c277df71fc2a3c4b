#pragma once

// Which folders a watcher event changed, as the event stream reports them: the folder holding
// the entry for changes to entries, both folders of a move, the watched path itself with
// RootChanged when it went away, every watched path with MustScanSubDirs when the kernel's queue
// was lost, and an unwatchable folder with MustScanSubDirs. Pure; any thread.

#include "platform/fswatch/InotifyWatcher.h"

#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

std::vector<std::pair<QString, quint32>> folderChangesFor(const WatchEvent& event, const QStringList& watchedPaths);
