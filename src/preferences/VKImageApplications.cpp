/*
 * Adds application files to a stored list, refusing ones it already holds, and reorders such a
 * list for a move of several rows. Adding reads and writes the stored entries itself, while moving
 * works on the caller's list and leaves storing to the caller.
 */
#include "preferences/VKImageApplications.h"

#include "platform/paths/StandardFolders.h"
#include "preferences/PreferenceLists.h"

#include <algorithm>

namespace VKImageApplications {

namespace {

// The file a stored entry stands for, so that an id and a path of the same entry compare equal.
QString entryFile(const QString& entry)
{
    // An entry that leads to no application gives an empty path, which cannot equal the .desktop
    // path being added.
    const std::optional<DesktopEntry> application = applicationForEntry(entry);
    return application ? application->path : QString();
}

} // namespace

bool isApplicationFile(const QString& path)
{
    return path.endsWith(QLatin1String(".desktop"));
}

bool addImageApplication(const QString& path)
{
    if (!isApplicationFile(path))
        return false;
    const QString expanded = StandardFolders::expandTilde(path);
    QStringList entries = storedEntries();
    // The text is compared in both forms first; resolving the entries then catches the same file
    // stored as an id.
    const bool listed = PreferenceLists::holdsPathInEitherForm(entries, expanded)
        || std::any_of(entries.cbegin(), entries.cend(), [&](const QString& entry) { return entryFile(entry) == expanded; });
    if (listed)
        return false;
    entries.append(StandardFolders::abbreviateWithTilde(expanded));
    setStoredEntries(entries);
    return true;
}

QList<int> moveObjectsInArrangedObjectsFromIndexes(QStringList& entries, QList<int> rows, int toIndex)
{
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    rows.removeIf([&](int row) { return row < 0 || row >= entries.size(); });
    // toIndex counts in the list before the move, so moved rows above it are subtracted. Moving
    // rows 0 and 1 of A, B, C, D to 3 gives below 2 and first 1: C, A, B, D, with new rows 1 and
    // 2.
    const int target = std::clamp(toIndex, 0, int(entries.size()));
    const int below = int(std::count_if(rows.cbegin(), rows.cend(), [&](int row) { return row < target; }));
    const int first = target - below;

    QStringList moving;
    for (int row : rows)
        moving.append(entries.at(row));
    for (auto row = rows.crbegin(); row != rows.crend(); ++row)
        entries.removeAt(*row);
    QList<int> newRows;
    for (int i = 0; i < moving.size(); ++i) {
        entries.insert(first + i, moving.at(i));
        newRows.append(first + i);
    }
    return newRows;
}

} // namespace VKImageApplications
