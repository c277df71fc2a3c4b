#pragma once

// A private desktop for the desktop-layer tests: XDG data and config folders of their own holding
// desktop entries whose programs are small scripts that only write down the arguments they were
// given, and a PATH whose xdg-email is such a script. No real application is ever started.

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

class DesktopFixture : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    QString root() const { return _dir.path(); }
    // A script at bin/<name> that records its arguments to record-<name>.
    QString addRecorder(const QString& name, int exitCode = 0);
    // applications/<relativePath> in the given data folder (0: XDG_DATA_HOME, 1 and 2: XDG_DATA_DIRS).
    void addEntry(int dataFolder, const QString& relativePath, const QByteArray& text);
    void writeConfigMimeapps(const QByteArray& text);
    // The arguments the recorder was started with, once it has run (empty after a time-out).
    QStringList waitForRecord(const QString& name);
    bool recorded(const QString& name) const;
    QString makeFile(const QString& name, const QByteArray& bytes = "x");

private:
    QTemporaryDir _dir;
    QByteArray _savedPath;
    QByteArray _savedDataDirs;
    QByteArray _savedConfigDirs;
};
