#include "app/VKAppDelegate.h"

#include "additions/NSColorRusksAdditions.h"
#include "platform/defaults/UserDefaults.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace {

// The delegate registers into the process-wide standard defaults, whose file lies in the test
// run's temporary home.
class VKAppDelegateDefaults : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        static VKAppDelegate* delegate = new VKAppDelegate;
        ASSERT_EQ(gAppDelegate, delegate);
    }

    UserDefaults& defaults = UserDefaults::standardUserDefaults();
};

TEST_F(VKAppDelegateDefaults, ServerAndApplicationEntriesAreRegistered)
{
    EXPECT_FALSE(defaults.boolForKey(QStringLiteral("VKIncludeIPhotoImages")));
    EXPECT_TRUE(defaults.objectForKey(QStringLiteral("VKIncludeIPhotoImages")).isValid());
    EXPECT_TRUE(defaults.boolForKey(QStringLiteral("VKUnifyIPhoto")));
    EXPECT_EQ(defaults.stringArrayForKey(QStringLiteral("VKIPhotoLibraries")),
              QStringList{QStringLiteral("~/Pictures/iPhoto Library/")});
    EXPECT_EQ(defaults.stringArrayForKey(QStringLiteral("VKImageApplications")),
              QStringList{QStringLiteral("/Applications/Preview.app")});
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

TEST_F(VKAppDelegateDefaults, ResultsBackgroundIsOpaqueWhiteInTheStoredForm)
{
    EXPECT_EQ(defaults.objectForKey(QStringLiteral("VKResultsBackgroundColour")).typeId(), QMetaType::QByteArray);
    const QColor colour = zbColorFromUserDefaultsForKey(QStringLiteral("VKResultsBackgroundColour"));
    ASSERT_TRUE(colour.isValid());
    EXPECT_EQ(colour, QColor::fromRgbF(1, 1, 1, 1));
    EXPECT_EQ(contrastingLabelColor(colour), QColor(Qt::black));
}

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
