/*
 * Maps one watcher event to the folders it changed, each with its flags, through a single switch
 * that keeps no state.
 */
#include "platform/fsevents/FolderChanges.h"

#include "platform/fsevents/FileSystemEventFlags.h"
#include "platform/paths/PathNames.h"

std::vector<std::pair<QString, quint32>> folderChangesFor(const WatchEvent& event, const QStringList& watchedPaths)
{
    using namespace FileSystemEventFlag;
    switch (event.kind) {
    case WatchEventKind::Created:
    case WatchEventKind::Deleted:
    case WatchEventKind::MovedIn:
    case WatchEventKind::MovedOut:
    case WatchEventKind::Written:
    case WatchEventKind::AttributesChanged:
        return {{PathNames::parentOf(event.path), None}};
    case WatchEventKind::Moved:
        // Renaming /a/x to /a/y names /a twice, as the pairs are not merged here.
        return {{PathNames::parentOf(event.oldPath), None}, {PathNames::parentOf(event.path), None}};
    case WatchEventKind::FolderDeleted:
    case WatchEventKind::FolderMoved:
        // A folder inside the tree going away is already its parent's change.
        if (watchedPaths.contains(event.path))
            return {{event.path, RootChanged}};
        return {};
    case WatchEventKind::Overflow: {
        // An overflow event carries no path, so it cannot be narrowed to one tree.
        std::vector<std::pair<QString, quint32>> all;
        for (const QString& path : watchedPaths)
            all.emplace_back(path, MustScanSubDirs);
        return all;
    }
    case WatchEventKind::WatchFailed:
        // The folder is returned without a look at watchedPaths; the caller has to drop it if it
        // belongs to another owner.
        return {{event.path, MustScanSubDirs}};
    }
    return {};
}
