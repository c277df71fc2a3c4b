#pragma once

// Where a metadata query looks: everything the index holds, a set of folders, or nowhere.
//
// A scope is made from the entries a caller sets (folder paths and the tokens
// kMDQueryScopeComputer, kMDQueryScopeHome, kMDQueryScopeNetwork) and answers for an item by the
// folder that holds it, as MDIndex::evaluate does: an item lies in a scope folder when its own
// folder is that folder or lies below it. A plain value type; any thread.

#include <QString>
#include <QStringList>

// The scope tokens. Computer and network both mean every item the index holds (the index keeps
// no separate network volumes); home means the home folder.
inline const QString kMDQueryScopeComputer = QStringLiteral("kMDQueryScopeComputer");
inline const QString kMDQueryScopeHome = QStringLiteral("kMDQueryScopeHome");
inline const QString kMDQueryScopeNetwork = QStringLiteral("kMDQueryScopeNetwork");

class MetadataQueryScope {
public:
    // Every item.
    MetadataQueryScope() = default;

    // An empty list means every item. Relative paths and unknown tokens are left out with a line
    // in the log; a list of nothing but such entries finds nothing.
    static MetadataQueryScope fromEntries(const QStringList& entries);

    // The items that lie in both scopes.
    MetadataQueryScope intersected(const MetadataQueryScope& other) const;

    bool isEverything() const { return _everything; }
    bool isNothing() const { return !_everything && _folders.isEmpty(); }
    // Normalised folders (no trailing "/"); empty for every item and for none.
    const QStringList& folders() const { return _folders; }

    // Whether an item held by the folder lies in the scope.
    bool containsItemsOf(const QString& folder) const;

private:
    bool _everything = true;
    QStringList _folders;
};
