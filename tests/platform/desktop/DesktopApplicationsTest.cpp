/*
 * Tests which applications are offered for a MIME type, in what order, and how one is looked up by
 * id or name. Each test lays out desktop entries and mimeapps lists through DesktopFixture and
 * then queries DesktopApplications. The first argument of addEntry picks the folder, where 1
 * outranks 2.
 */
#include "DesktopFixture.h"

#include "platform/desktop/DesktopApplications.h"

#include "support/TestSupport.h"

namespace {

// Builds a minimal desktop file. The extra lines come last and still belong to the [Desktop Entry]
// group, so Hidden=true takes effect there.
QByteArray entry(const QByteArray& name, const QByteArray& mimeTypes, const QByteArray& extra = {})
{
    return "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=" + name.toLower() + " %f\nMimeType="
           + mimeTypes + "\n" + extra;
}

// Keeps the order of the entries, since the tests compare order as well as content.
QStringList ids(const QList<DesktopEntry>& entries)
{
    QStringList result;
    for (const DesktopEntry& e : entries)
        result.append(e.id);
    return result;
}

class DesktopApplicationsTest : public DesktopFixture {};

} // namespace

TEST_F(DesktopApplicationsTest, DefaultsComeFirstThenAddedThenClaimingByName)
{
    addEntry(2, QStringLiteral("zoom.desktop"), entry("Zoom", "image/png;"));
    addEntry(2, QStringLiteral("album.desktop"), entry("Album", "image/png;"));
    addEntry(2, QStringLiteral("editor.desktop"), entry("Editor", "image/png;image/jpeg;"));
    // An entry in a subfolder gets an id with a dash in place of the slash: kde-paint.desktop.
    addEntry(2, QStringLiteral("kde/paint.desktop"), entry("Paint", "image/jpeg;"));
    addEntry(2, QStringLiteral("gone.desktop"), entry("Gone", "image/png;", "Hidden=true\n"));
    addEntry(1, QStringLiteral("notes.desktop"), entry("Notes", "text/plain;"));
    // The same id in a more important folder replaces the entry below it.
    addEntry(1, QStringLiteral("album.desktop"), entry("Album Two", "image/png;"));
    // For image/png, missing.desktop has no entry and is skipped, so zoom leads. Paint follows
    // because it was added, although its own entry claims only image/jpeg. Editor is removed, Gone
    // is hidden, and Album remains as the one that merely claims the type.
    writeConfigMimeapps("[Default Applications]\nimage/png=missing.desktop;zoom.desktop;\n"
                        "[Added Associations]\nimage/png=kde-paint.desktop;\n"
                        "[Removed Associations]\nimage/png=editor.desktop;\n");

    EXPECT_EQ(ids(DesktopApplications::applicationsForType(QStringLiteral("image/png"))),
              (QStringList{"zoom.desktop", "kde-paint.desktop", "album.desktop"}));
    EXPECT_EQ(DesktopApplications::applicationsForType(QStringLiteral("image/png")).at(2).name, "Album Two");
    // The removal of editor was for image/png only, so it still opens image/jpeg and comes before
    // Paint by name.
    EXPECT_EQ(ids(DesktopApplications::applicationsForType(QStringLiteral("image/jpeg"))),
              (QStringList{"editor.desktop", "kde-paint.desktop"}));
    // A C source is a kind of plain text: the text applications open it.
    EXPECT_EQ(ids(DesktopApplications::applicationsForType(QStringLiteral("text/x-csrc"))),
              (QStringList{"notes.desktop"}));
    EXPECT_TRUE(DesktopApplications::applicationsForType(QStringLiteral("video/mp4")).isEmpty());
    EXPECT_TRUE(DesktopApplications::applicationsForType(QString()).isEmpty());
}

TEST_F(DesktopApplicationsTest, ADataFolderListAndTheUserListDecideTogether)
{
    addEntry(2, QStringLiteral("a.desktop"), entry("A", "image/png;"));
    addEntry(2, QStringLiteral("b.desktop"), entry("B", "image/png;"));
    addEntry(2, QStringLiteral("mimeapps.list"), "[Default Applications]\nimage/png=a.desktop\n");
    EXPECT_EQ(ids(DesktopApplications::applicationsForType(QStringLiteral("image/png"))),
              (QStringList{"a.desktop", "b.desktop"}));
    // The user's list now names another default than the data folder's list. B moves to the front,
    // and A stays in the result.
    writeConfigMimeapps("[Default Applications]\nimage/png=b.desktop\n");
    EXPECT_EQ(ids(DesktopApplications::applicationsForType(QStringLiteral("image/png"))),
              (QStringList{"b.desktop", "a.desktop"}));
}

TEST_F(DesktopApplicationsTest, ApplicationsAreFoundByIdOrName)
{
    addEntry(2, QStringLiteral("org.example.Viewer.desktop"), entry("Image Viewer", "image/png;"));
    addEntry(2, QStringLiteral("hidden.desktop"), entry("Hidden", "image/png;", "Hidden=true\n"));
    // An id is accepted with or without its .desktop suffix, and a name in any letter case.
    EXPECT_EQ(DesktopApplications::applicationNamed(QStringLiteral("org.example.Viewer"))->name, "Image Viewer");
    EXPECT_EQ(DesktopApplications::applicationNamed(QStringLiteral("org.example.Viewer.desktop"))->name, "Image Viewer");
    EXPECT_EQ(DesktopApplications::applicationNamed(QStringLiteral("image viewer"))->id, "org.example.Viewer.desktop");
    // A hidden entry can't be found by name, just as it is not offered for its type.
    EXPECT_FALSE(DesktopApplications::applicationNamed(QStringLiteral("Hidden")).has_value());
    EXPECT_FALSE(DesktopApplications::applicationNamed(QStringLiteral("Nothing")).has_value());
    EXPECT_FALSE(DesktopApplications::applicationNamed(QString()).has_value());
}
