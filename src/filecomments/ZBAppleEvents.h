#pragma once

// A file's comment (the text the user types in the file manager's information window), kept in
// the freedesktop attribute "user.xdg.comment" as UTF-8 text. Any thread; never blocks long.

#include "volumes/FileReferences.h"

#include <QString>

// Works on paths; what the document layer calls.
class ZBAppleEvents {
public:
    ZBAppleEvents() = delete;
    // The comment, "" when the file has none; null for an empty path, a missing file or a read error.
    static QString getFinderCommentAE(const QString& path);
    // A null or empty comment removes it. False for an empty path, a missing file or a write error
    // (a symbolic link cannot carry one).
    static bool setFinderCommentAE(const QString& comment, const QString& path);
};

// Works on file references.
class QWAppleEvents {
public:
    QWAppleEvents() = delete;
    static QString getCommentCFString(const FSRef& ref);
    static bool setCommentCFString(const FSRef& ref, const QString& comment);
};
