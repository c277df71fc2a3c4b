#pragma once

// "Filed Documents": a folder in the user's Documents folder holding one folder per day
// (year/month/day). Knows the root (cached, guarded by a lock; recomputed when the application
// becomes active or the search folders are rebuilt), the day folder of a date, today's folder
// (made on demand), and a folder's managed flag kept by the tagging library. Without a
// "Filed Documents" folder every path handed out is the Desktop. Any thread.

#include <QDateTime>
#include <QString>

class QWFiledDocuments {
public:
    QWFiledDocuments() = delete;

    // True when something (folder, link) exists at Documents + "Filed Documents".
    static bool usesFiledDocuments();
    static QString filedDocumentsRoot();
    // Forgets the cached root and computes it again.
    static void rebuildFiledDocsPath(const QVariant& ignored = {});
    // root/year/month/day in local time, numbers without leading zeros; not created.
    static QString filedDocumentsPathForDate(const QDateTime& date);
    // Today's folder (of now), made when missing; the Desktop when filing is not in use.
    static QString currentFiledDocumentsPath(const QDateTime& now = QDateTime::currentDateTime());
    // True when the path's managed flag equals managed afterwards; writes only when it differs.
    static bool setManaged(bool managed, const QString& path);
    static void writeManagedXAttr(bool managed, const QString& path);
};
