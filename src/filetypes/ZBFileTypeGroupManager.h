#pragma once

// The one owner of the file-type groups: the user's saved groups (the "ZBFileTypeGroups2"
// default) first, then the built-in groups, plus a separate list, always empty, for the program's
// own browser (kVoskClient).
//
// Threads: the list is read by the server and engine threads while the main thread changes it, so
// it is copy-on-write: readers get a snapshot taken under a short lock, writers replace the whole
// list. Observers of the list are called with no lock held.

#include "filetypes/ZBFileTypeGroup.h"

#include <QList>
#include <QPair>

#include <functional>
#include <mutex>

class ZBFileTypeGroupManager {
public:
    static ZBFileTypeGroupManager& instance();

    // Builds the list from the saved groups and the built-in table. Start-up calls it once.
    void readFileTypesPlist();
    // Stores every group's saved form, in list order, under "ZBFileTypeGroups2".
    void writeFileTypesPlist() const;

    ZBFileTypeGroupList fileTypeGroupsArray() const;
    // The empty list for kVoskClient, the full list for every other client type.
    ZBFileTypeGroupList fileTypeGroupsArrayForType(int clientType) const;

    // Appends a built-in group; a group of the same name already listed gives it its enabled flag
    // and is removed.
    void addBuiltInFileTypeGroup(const ZBFileTypeGroupRef& group);
    void removeAllFileTypeGroupsNamed(const QString& name);
    // Appends a group the user made and announces the change.
    void addFileTypeGroup(const ZBFileTypeGroupRef& group);
    // The first index of a group with exactly that name; -1 when none, and for an empty name.
    qsizetype indexOfFileTypeGroupWithDisplayName(const QString& name) const;
    void loadVoskFileTypeGroups();

    using Observer = std::function<void()>;
    int addObserver(Observer observer);
    void removeObserver(int token);
    void fileTypeGroupsArrayDidChange();

    // The built-in table, in order, as new groups.
    static ZBFileTypeGroupList builtInFileTypeGroups();

private:
    ZBFileTypeGroupManager() = default;

    mutable std::mutex _listLock;   // guards the two lists (replaced whole, never changed in place)
    ZBFileTypeGroupList _fileTypeGroupsArray;
    ZBFileTypeGroupList _voskFileTypeGroups;

    std::mutex _observersLock;   // guards _observers and _nextToken
    QList<QPair<int, Observer>> _observers;
    int _nextToken = 1;
};
