#pragma once

// One search location as the folders list shows it: raw paths (absolute folders or scope tokens)
// with the name to show, the real folders, the location one level up and the search state
// constrained to it. A short-lived value made per request; any thread.

#include "search/ZBSearchState.h"

#include <QString>
#include <QStringList>

#include <optional>

class ZBLocationItem {
public:
    // No folders means the home location; "~" forms are expanded, tokens kept.
    explicit ZBLocationItem(const QStringList& folders = {}, const QString& displayNameOverride = QString());

    const QStringList& rawPaths() const { return _rawPaths; }
    QStringList fullPaths() const;
    ZBSearchStateRef searchState() const;
    std::optional<QStringList> parentRawFolders() const;
    QString displayName() const;

    bool isHomeItem() const;
    bool isPreferredLocationsItem() const;
    bool isNetworkItem() const;
    bool isEverywhereItem() const;
    bool isComputerItem() const;
    bool isUsersHomeDirectory() const;

    QString placeName() const;
    QString mostImportantPath() const;

private:
    bool isExactly(const QString& raw) const;

    QStringList _rawPaths;
    QString _displayName;
};
