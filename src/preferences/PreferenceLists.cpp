/*
 * Tests and edits plain string lists; the caller loads and stores them.
 */
#include "preferences/PreferenceLists.h"

#include "platform/paths/StandardFolders.h"

#include <algorithm>

namespace PreferenceLists {

bool holdsPathInEitherForm(const QStringList& stored, const QString& path)
{
    const QString expanded = StandardFolders::expandTilde(path);
    return stored.contains(expanded) || stored.contains(StandardFolders::abbreviateWithTilde(expanded));
}

bool removeRows(QStringList& list, QList<int> rows)
{
    // Highest row first, so a removal never shifts a row still to come: {1, 3, 1} becomes {3, 1}.
    // A repeated 1 would also remove the entry that moved up.
    std::sort(rows.begin(), rows.end(), std::greater<int>());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    bool removed = false;
    for (int row : rows) {
        if (row < 0 || row >= list.size())
            continue;
        list.removeAt(row);
        removed = true;
    }
    return removed;
}

} // namespace PreferenceLists
