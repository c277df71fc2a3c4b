// The one reader of the stored image applications: ids and paths, "~" expanded, entries that
// name nothing usable left out, the user's order kept.

#include "applications/ImageApplicationEntries.h"

#include "platform/defaults/UserDefaults.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

// The folder is created first because the entry is written straight to its path. The text in extra
// follows Exec inside the same [Desktop Entry] group, so it must be whole key lines that each end
// in a newline, as "Hidden=true\n" is.
QString writeEntry(const QString& path, const QString& name, const QByteArray& extra = {})
{
    QDir().mkpath(QFileInfo(path).path());
    VoskTest::writeFile(path, "[Desktop Entry]\nType=Application\nName=" + name.toUtf8() + "\nExec=true %f\n" + extra);
    return path;
}

class ImageApplicationEntries : public testing::Test {
protected:
    // Read when the fixture is built, before SetUp runs, so XDG_DATA_HOME must already be set by
    // then; unset, it would leave the path as "/applications".
    const QString installed = qEnvironmentVariable("XDG_DATA_HOME") + "/applications";
    const QString loose = VoskTest::homeFolder() + "/Tools";

    void SetUp() override
    {
        writeEntry(installed + "/org.example.Gallery.desktop", "Gallery");
        writeEntry(loose + "/Retouch.desktop", "Retouch");
        writeEntry(loose + "/Crop.desktop", "Crop");
        writeEntry(loose + "/Hidden.desktop", "Hidden", "Hidden=true\n");
        // This file exists but has neither the .desktop extension nor a [Desktop Entry] group,
        // which keeps its case apart from a path to nothing.
        VoskTest::writeFile(loose + "/retouch", "#!/bin/sh\n");
    }

    // Clears the key after each test, so a list stored under it is not carried into the next one.
    void TearDown() override { UserDefaults::standardUserDefaults().removeObjectForKey("VKImageApplications"); }
};

TEST_F(ImageApplicationEntries, EachEntryNamesItsApplicationOrNothing)
{
    const struct {
        const char* name;
        QString entry;
        QString application; // the entry file read; empty for none
    } rows[] = {
        {"an id", "org.example.Gallery.desktop", installed + "/org.example.Gallery.desktop"},
        {"an id without its extension", "org.example.Gallery", installed + "/org.example.Gallery.desktop"},
        {"a path in the home, stored with ~", "~/Tools/Retouch.desktop", loose + "/Retouch.desktop"},
        {"a path in full", loose + "/Retouch.desktop", loose + "/Retouch.desktop"},
        {"an id not installed", "org.example.Gone.desktop", {}},
        {"a path to nothing", "~/Tools/Gone.desktop", {}},
        {"a hidden entry", "~/Tools/Hidden.desktop", {}},
        {"a file that is no desktop entry", "~/Tools/retouch", {}},
        {"a relative path", "Tools/Retouch.desktop", {}},
        {"nothing", "", {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::optional<DesktopEntry> application = VKImageApplications::applicationForEntry(row.entry);
        // No application becomes a null QString, which Qt compares equal to an empty one, so the
        // rows that expect {} match only when nothing was read.
        EXPECT_EQ(application ? application->path : QString(), row.application);
    }
}

TEST_F(ImageApplicationEntries, TheListKeepsTheUsersOrderAndLeavesOutWhatIsGone)
{
    // One missing entry stands in the middle and one at the end, so a reader that stopped at the
    // first failure would lose Crop and Gallery.
    VKImageApplications::setStoredEntries({"~/Tools/Retouch.desktop", "org.example.Gone.desktop", loose + "/Crop.desktop",
                                           "org.example.Gallery.desktop", "~/Tools/Gone.desktop"});
    QStringList entries;
    QStringList names;
    for (const VKImageApplications::ImageApplication& offered : VKImageApplications::imageApplications()) {
        entries.append(offered.entry);
        names.append(offered.application.name);
    }
    // The entries come back as they were stored, "~" included, although the names prove that the
    // files behind them were found.
    EXPECT_EQ(entries, (QStringList{"~/Tools/Retouch.desktop", loose + "/Crop.desktop", "org.example.Gallery.desktop"}));
    EXPECT_EQ(names, (QStringList{"Retouch", "Crop", "Gallery"}));

    // Gallery is still installed here, so the empty result also shows that installed applications
    // are not offered in place of an empty list.
    VKImageApplications::setStoredEntries({});
    EXPECT_TRUE(VKImageApplications::imageApplications().isEmpty());
}

} // namespace
