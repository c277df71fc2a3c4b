/*
 * Checks the conversion of paths to file URLs, the choice of photo library folder from the stored
 * defaults, and that index rebuild requests reach a registered callback.
 */
#include "fileurls/zibUtils.h"
#include "platform/defaults/UserDefaults.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

TEST(zibUtils, FileURLAndIPhotoLibraryPath)
{
    EXPECT_FALSE(zibUtils::fileURLWithPath(QString()).isValid());
    EXPECT_EQ(zibUtils::fileURLWithPath("/a b/c.jpg").toString(), "file:///a b/c.jpg");

    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    defaults.setObject(QVariantList{}, "VKIPhotoLibraries");
    EXPECT_EQ(zibUtils::iPhotoLibraryPath(), VoskTest::homeFolder() + "/Pictures/iPhoto Library/");
    // The first entry wins and its "~" is expanded.
    defaults.setObject(QVariantList{"~/Pics/Lib", "/other"}, "VKIPhotoLibraries");
    EXPECT_EQ(zibUtils::iPhotoLibraryPath(), VoskTest::homeFolder() + "/Pics/Lib");
    defaults.removeObjectForKey("VKIPhotoLibraries");
}

TEST(zibUtils, IndexRebuildGoesToTheRegisteredRebuilder)
{
    QStringList rebuilt;
    zibUtils::rebuildSpotlightDB("/nothing-registered");
    zibUtils::setIndexRebuilder([&rebuilt](const QString& volume) { rebuilt.append(volume); });
    zibUtils::rebuildSpotlightDB("/media/disk");
    // Unregistered before rebuilt goes out of scope, because the callback holds a reference to it.
    zibUtils::setIndexRebuilder({});
    EXPECT_EQ(rebuilt, QStringList{"/media/disk"});
}
