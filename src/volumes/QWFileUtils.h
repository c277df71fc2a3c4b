#pragma once

// Volume facts and standard folders that every piece of code touching many files asks first
// (slow volumes), plus the unused-name search of the trash. Class methods only; any thread.
//
// The slow-volume list is made on first use, refilled on every mount and unmount notice (from
// /proc/self/mountinfo, delivered on the main thread), and read under its own lock.

// The path questions (IsDirectory, EqualsOrHasPrefixPath, ...) stand beside this class.
#include "volumes/PathUtils.h"

#include <QString>
#include <QStringList>

class QWFileUtils {
public:
    QWFileUtils() = delete;

    // True when the mount that holds the path (the deepest mount point equal to or above it) is a
    // slow volume; false for an empty path. Makes the list first when there is none.
    static bool pathIsOnSlowVolume(const QString& path);
    // The mount point of the slow volume that holds the path, in the same sense; null when the
    // path is not on one.
    static QString slowMountHoldingPath(const QString& path);
    // Makes the list on first use and registers for mount notices, then refills it.
    static void rebuildSlowVolumes();
    static void didMount();
    static void didUnmount();
    // The slow mount paths as they stand (for tests and diagnostics).
    static QStringList slowVolumes();

    // Free space of the file system holding the home folder, in units of 1,000,000,000 bytes.
    static double GBFreeOnHome();
    // The user's Documents folder (XDG), else "~/Documents/" expanded.
    static QString documentsFolder();
    // The user's application-support folder ($XDG_DATA_HOME), else "~/Library/Application Support/"
    // mapped the same way.
    static QString appSupportFolderBase();

    // A path at which nothing exists yet: the path itself, else "base n.ext" for n = 1...1000.
    // Never a path that exists: a null QString when all 1000 are taken. Names keep the form they
    // were given (no Unicode normalisation: it would rename files on Linux file systems).
    static QString findUnusedPath(const QString& path);
    // "photo.jpg" with n = 2 gives "photo 2.jpg"; "notes" gives "notes 2"; ".profile" gives
    // ".profile 2" (a leading dot starts no extension).
    static QString numberedFileName(const QString& fileName, int n);
};
