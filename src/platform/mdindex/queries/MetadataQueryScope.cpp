/*
 * Turns a caller's entries into a scope, narrows one scope by another and tests folders against
 * the result. Folders are normalised and freed of repeats on entry, so the later steps compare the
 * stored strings as they stand. Each step looks at the everything flag before the folders, because
 * an empty folder list without that flag means nowhere.
 */
#include "platform/mdindex/queries/MetadataQueryScope.h"

#include "platform/mdindex/index/MDExclusions.h"
#include "platform/paths/PathNames.h"
#include "platform/paths/StandardFolders.h"

#include <QDebug>

MetadataQueryScope MetadataQueryScope::fromEntries(const QStringList& entries)
{
    MetadataQueryScope scope;
    if (entries.isEmpty())
        return scope;
    if (entries.contains(kMDQueryScopeComputer) || entries.contains(kMDQueryScopeNetwork))
        return scope;
    // Cleared before any entry is read: if all of them are left out, the scope has no folders and
    // finds nothing instead of everything.
    scope._everything = false;
    for (const QString& entry : entries) {
        const QString folder = entry == kMDQueryScopeHome ? StandardFolders::home() : entry;
        if (!folder.startsWith(u'/')) {
            qWarning("MetadataQuery: scope entry \"%s\" is neither a folder path nor a known token; left out",
                     qUtf8Printable(entry));
            continue;
        }
        const QString normalized = MDExclusions::normalized(folder);
        if (!scope._folders.contains(normalized))
            scope._folders.append(normalized);
    }
    return scope;
}

MetadataQueryScope MetadataQueryScope::intersected(const MetadataQueryScope& other) const
{
    if (_everything)
        return other;
    if (other._everything)
        return *this;
    // Folder trees either nest or do not meet, so the overlap of two trees is the deeper one.
    MetadataQueryScope both;
    both._everything = false;
    for (const QString& mine : _folders) {
        for (const QString& theirs : other._folders) {
            QString overlap;
            if (PathNames::isSameOrBelow(theirs, mine))
                overlap = theirs;
            else if (PathNames::isSameOrBelow(mine, theirs))
                overlap = mine;
            // Two pairs can give the same overlap: {/a, /a/b} with {/a/b} yields /a/b twice. Trees
            // that do not meet leave it empty.
            if (!overlap.isEmpty() && !both._folders.contains(overlap))
                both._folders.append(overlap);
        }
    }
    return both;
}

bool MetadataQueryScope::containsItemsOf(const QString& folder) const
{
    if (_everything)
        return true;
    return std::any_of(_folders.begin(), _folders.end(),
                       [&](const QString& scope) { return PathNames::isSameOrBelow(folder, scope); });
}
