#pragma once

// Which paths the index covers: everything below the roots except dot files and folders,
// folders ending ".noindex", and the excluded folders (the XDG cache folder and the user's list).
// A value type; the index keeps one behind its lock and hands out copies.

#include <QSet>
#include <QString>
#include <QStringList>

class MDExclusions {
public:
    MDExclusions() = default;
    MDExclusions(const QStringList& roots, const QStringList& excludedFolders);

    const QStringList& roots() const { return _roots; }
    const QStringList& excludedFolders() const { return _excludedList; }

    // Whether the path lies outside every root or is skipped. A root itself is not excluded.
    bool isExcluded(const QString& path) const;
    // For the crawler, which reaches a folder's entries from an indexed folder: whether this
    // entry of it is skipped.
    bool skipsEntry(const QString& folderPath, const QString& name, bool isFolder) const;

    static bool isSkippedName(QStringView name, bool isFolder);
    // The path without a trailing "/" ("/" stays) and with "." and ".." resolved.
    static QString normalized(const QString& path);

private:
    QStringList _roots;
    QStringList _excludedList;
    QSet<QString> _excluded;
};
