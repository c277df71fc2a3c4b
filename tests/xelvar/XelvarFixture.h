/*
 * Gives each test a scratch folder and a backup store that starts and ends empty of its own files.
 * Tests make files with makeFile, change their attributes, and call drainBackups before reading
 * backupFiles, since backups finish separately from the call that caused them. TearDown waits
 * likewise before deleting the store.
 */
#pragma once

// A temporary folder of files for the tagging-library tests, backups written at once (no pause)
// and the backup folder emptied after every test.

#include "xelvar/Xelvar.h"
#include "xelvar/XelvarBackup.h"

#include "platform/xattr/ExtendedAttributes.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

class XelvarFixture : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        XelvarBackup::setBackupDelays(std::chrono::milliseconds(0), std::chrono::milliseconds(0));
    }

    void TearDown() override
    {
        // An EXPECT, so the folder is still removed when the wait times out.
        EXPECT_TRUE(XelvarBackup::waitForBackups(std::chrono::seconds(30)));
        QDir(XelvarBackup::backupFolder()).removeRecursively();
    }

    QString makeFile(const QString& name, const QByteArray& content = "x")
    {
        const QString path = dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        return path;
    }

    static QStringList attributeNames(const QString& path)
    {
        // Sorted so that tests can compare lists whatever order the platform reports.
        QStringList names = ExtendedAttributes::list(path).names;
        names.sort();
        return names;
    }

    static void removeAllAttributes(const QString& path)
    {
        for (const QString& name : ExtendedAttributes::list(path).names)
            ExtendedAttributes::remove(path, name);
    }

    static QStringList backupFiles()
    {
        // Zero months back selects the current month's folder; a missing folder gives an empty
        // list.
        return QDir(XelvarBackup::backupPathForMonthsBeforeNow(0)).entryList(QDir::Files);
    }

    static bool drainBackups() { return XelvarBackup::waitForBackups(std::chrono::seconds(30)); }

    QTemporaryDir dir;
};
