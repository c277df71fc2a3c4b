/*
 * Checks the preferences the application delegate registers at start-up by reading them back
 * through the process-wide defaults. The suite's set-up first lays out a small desktop in the test
 * home, then has the delegate register, because the default image application is looked up from
 * those desktop files. The tests after that only read, so they can run in any order. Several check
 * the stored type as well as the value, since a typed getter alone cannot tell a registered entry
 * from a missing one.
 */
#include "app/VKAppDelegate.h"

#include "additions/NSColorRusksAdditions.h"
#include "platform/defaults/UserDefaults.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <gtest/gtest.h>

namespace {

// The delegate registers into the process-wide standard defaults, whose file lies in the test
// run's temporary home.
class VKAppDelegateDefaults : public testing::Test {
protected:
    // The environment variable and both files must be in place before setupDefaults runs, as it
    // reads the desktop's applications.
    static void SetUpTestSuite()
    {
        // The desktop's applications come from the test home alone: one image viewer, the default.
        const QString home = VoskTest::homeFolder();
        qputenv("XDG_DATA_DIRS", QFile::encodeName(home + "/no-system-data"));
        writeText(home + "/.local/share/applications/org.example.Viewer.desktop",
                  "[Desktop Entry]\nType=Application\nName=Viewer\nExec=viewer %f\nMimeType=image/jpeg;image/png;\n");
        // Names the viewer as default for JPEG, the link that leads to
        // "org.example.Viewer.desktop" in VKImageApplications.
        writeText(home + "/.config/mimeapps.list", "[Default Applications]\nimage/jpeg=org.example.Viewer.desktop\n");
        // One delegate per process (another suite may have made it before the entries existed).
        VKAppDelegate* delegate = gAppDelegate ? gAppDelegate : new VKAppDelegate;
        // Called explicitly because a delegate made earlier by another suite registered its
        // defaults without these files.
        delegate->setupDefaults();
        ASSERT_EQ(gAppDelegate, delegate);
    }
    // Creates missing parent folders and replaces old content. The file is flushed and closed when
    // the QFile goes out of scope, so the text is on disk on return.
    static void writeText(const QString& path, const QByteArray& text)
    {
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    }

    UserDefaults& defaults = UserDefaults::standardUserDefaults();
};

TEST_F(VKAppDelegateDefaults, ServerAndApplicationEntriesAreRegistered)
{
    EXPECT_FALSE(defaults.boolForKey(QStringLiteral("VKIncludeIPhotoImages")));
    // A missing key also reads as false, so only a valid object proves that the false above was
    // registered.
    EXPECT_TRUE(defaults.objectForKey(QStringLiteral("VKIncludeIPhotoImages")).isValid());
    EXPECT_TRUE(defaults.boolForKey(QStringLiteral("VKUnifyIPhoto")));
    EXPECT_EQ(defaults.stringArrayForKey(QStringLiteral("VKIPhotoLibraries")),
              QStringList{QStringLiteral("~/Pictures/iPhoto Library/")});
    // The desktop's default application for photographs, by its desktop-entry id.
    EXPECT_EQ(defaults.stringArrayForKey(QStringLiteral("VKImageApplications")),
              QStringList{QStringLiteral("org.example.Viewer.desktop")});
    // The type is checked apart from the value, because a getter may convert: an integer 210 could
    // also read as 210.0.
    EXPECT_EQ(defaults.objectForKey(QStringLiteral("VKResultsHeight")).typeId(), QMetaType::Double);
    EXPECT_EQ(defaults.doubleForKey(QStringLiteral("VKResultsHeight")), 210.0);
    for (const char* key : {"VKConfirmExclusions", "VKConfirmSingleMoveToTrash", "VKConfirmMultipleMoveToTrash",
                            "VKShowTagsIndicator", "ZBCloudKeywords", "ZBCloudUserEntered"})
        EXPECT_TRUE(defaults.boolForKey(QString::fromLatin1(key))) << key;

    EXPECT_EQ(defaults.stringForKey(QStringLiteral("ZBHomeFolder")), QStringLiteral("~"));
    EXPECT_EQ(defaults.stringArrayForKey(QStringLiteral("ZBSearchFolders")),
              (QStringList{QStringLiteral("/"), QStringLiteral("~"), QStringLiteral("~/Pictures")}));
    EXPECT_EQ(defaults.objectForKey(QStringLiteral("ZBImageMinSizeBytes")).typeId(), QMetaType::LongLong);
    EXPECT_EQ(defaults.integerForKey(QStringLiteral("ZBImageMinSizeBytes")), 4096);
    EXPECT_EQ(defaults.objectForKey(QStringLiteral("ZBCacheDaysOld")).typeId(), QMetaType::Double);
}

// The colour is stored as bytes, so it is read back through the colour helper, and the label
// colour chosen against white must be black.
TEST_F(VKAppDelegateDefaults, ResultsBackgroundIsOpaqueWhiteInTheStoredForm)
{
    EXPECT_EQ(defaults.objectForKey(QStringLiteral("VKResultsBackgroundColour")).typeId(), QMetaType::QByteArray);
    const QColor colour = zbColorFromUserDefaultsForKey(QStringLiteral("VKResultsBackgroundColour"));
    ASSERT_TRUE(colour.isValid());
    EXPECT_EQ(colour, QColor::fromRgbF(1, 1, 1, 1));
    EXPECT_EQ(contrastingLabelColor(colour), QColor(Qt::black));
}

// The counterpart of the registered false above: here the object itself is invalid, and the
// boolean getter still gives false.
TEST_F(VKAppDelegateDefaults, KeysNobodyRegistersReadNo)
{
    for (const char* key : {"ZBQuicklookBordersOnLargeThumbs", "ZBQuicklookCacheSlowImages"}) {
        EXPECT_FALSE(defaults.objectForKey(QString::fromLatin1(key)).isValid()) << key;
        EXPECT_FALSE(defaults.boolForKey(QString::fromLatin1(key))) << key;
    }
}

TEST(VKAppConstants, AppFolderName)
{
    EXPECT_EQ(QString(kAppFolderNameInAppSupport), QStringLiteral("vosk"));
}

} // namespace
