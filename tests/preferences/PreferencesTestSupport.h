#pragma once

// The preferences tests' fixture: desktop entries made in the test home (some installed under an
// id, some lying loose in a folder of the home), a mount table with a network volume inside the
// home, and the defaults the tests change put back afterwards.

#include "platform/defaults/UserDefaults.h"
#include "platform/mounts/MountTable.h"
#include "platform/mounts/MountWatcher.h"
#include "support/TestSupport.h"

#include <QDialog>
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace PreferencesTest {

inline QString home()
{
    return VoskTest::homeFolder();
}

// A desktop entry for an application named name, written at path.
inline QString writeApplication(const QString& path, const QString& name)
{
    QDir().mkpath(QFileInfo(path).path());
    VoskTest::writeFile(path, "[Desktop Entry]\nType=Application\nName=" + name.toUtf8()
                                  + "\nExec=true %f\nIcon=applications-graphics\n");
    return path;
}

// An application installed under an id, found by the id.
inline QString installApplication(const QString& id, const QString& name)
{
    return writeApplication(qEnvironmentVariable("XDG_DATA_HOME") + "/applications/" + id, name);
}

// The chooser's OK button, with the files or folder it shows chosen (QFileDialog hides accept()).
inline void acceptChooser(QDialog* chooser)
{
    chooser->accept();
}

struct Fixture : testing::Test {
    QTemporaryDir mounts;
    // Folders of the home that the tests use.
    QString apps = home() + "/Apps";
    QString remote = home() + "/remote";

    void SetUp() override
    {
        ASSERT_TRUE(mounts.isValid());
        VoskTest::writeFile(mounts.path() + "/mountinfo",
                            "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
                            "40 22 0:51 / " + remote.toUtf8() + " rw - nfs4 nas:/photos rw\n");
        MountTable::setMountInfoPathForTesting(mounts.path() + "/mountinfo");
        MountWatcher::notifyObservers();
        QDir().mkpath(remote + "/Shared");
        QDir().mkpath(home() + "/Pictures/Trips");
        QDir().mkpath(home() + "/Pictures/Family");
        installApplication("org.example.Viewer.desktop", "Viewer");
        writeApplication(apps + "/Painter.desktop", "Painter");
        writeApplication(apps + "/Sketch.desktop", "Sketch");
        writeApplication(apps + "/Lens.desktop", "Lens");
        VoskTest::writeFile(apps + "/notes.txt", "not an application");
    }

    void TearDown() override
    {
        MountTable::setMountInfoPathForTesting(QString());
        MountWatcher::notifyObservers();
        UserDefaults& defaults = UserDefaults::standardUserDefaults();
        for (const char* key : {"VKImageApplications", "ZBHomeFolder", "VKIndexExclusions", "ZBSearchFolders",
                                "ZBFileTypeGroups2", "ZBSavedPreferencesWindowPos", "ZBPrefSelectedPanel"})
            defaults.removeObjectForKey(QString::fromLatin1(key));
    }

    static QStringList stored(const char* key)
    {
        return UserDefaults::standardUserDefaults().stringArrayForKey(QString::fromLatin1(key));
    }
    static void store(const char* key, const QVariant& value)
    {
        UserDefaults::standardUserDefaults().setObject(value, QString::fromLatin1(key));
    }
};

} // namespace PreferencesTest
