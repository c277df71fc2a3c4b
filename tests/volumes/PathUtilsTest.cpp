/*
 * Checks path rules against tables and real folders: which paths count as hidden, what lies below
 * a prefix, and what is a package or a folder. Rules about the text of a path are tested with
 * fixed strings, while those that look at the disk get a temporary folder of their own. A path
 * cache with a small limit and the string pool are checked through their counts and through object
 * identity.
 */
#include "foundation/ZBPool.h"
#include "support/TestSupport.h"
#include "volumes/BoundedPathCache.h"
#include "volumes/PathUtils.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using VoskTest::writeFile;

// System folders match by whole components: /usr/local is hidden but /usrlocal is not, /lib64/x is
// but /library is not. Below /run the media folder is an exception, since desktops mount users'
// disks there. A component with a leading dot hides the path, whether it is the last one or a
// parent.
TEST(PathUtils, CheckPathsForInvisibleTable)
{
    struct Case {
        const char* path;
        bool invisible;
    } cases[] = {
        {"/usr", true},
        {"/usr/local", true},
        {"/usrlocal", false},
        {"/home/me/.Trash/x", true},
        {"/home/me/.config", true},
        {"/home/me/Pictures", false},
        {"/home", false},
        {"/home/me", false},
        {"/lib64/x", true},
        {"/library", false},
        {"/proc/1", true},
        {"/run/user/1000", true},
        {"/run/media/me/Disk/DCIM", false},
        {"/media/me/Disk", false},
        {"/var", true},
        {"/tmp/x", false},
        {"/", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CheckPathsForInvisible(QString::fromUtf8(c.path)), c.invisible) << c.path;
}

// One answer for a folder stands for its entries together. An empty answer means that the entries
// differ and must be tested one by one: / holds both usr and home, and /run holds both user and
// media. Where there is an answer, CheckPathsForInvisible must give the same for each sample name.
TEST(PathUtils, CheckEntriesForInvisibleAgreesWithEachEntrysPath)
{
    const struct {
        const char* folder;
        std::optional<bool> answer;
    } cases[] = {
        {"/", std::nullopt},
        {"/run", std::nullopt},
        {"/run/media", false},
        {"/run/media/me", false},
        {"/run/user", true},
        {"/usr", true},
        {"/usr/share", true},
        {"/usrx", false},
        {"/home/me", false},
        {"/home/me/.cache", true},
        {"/home/me/.cache/x", true},
        {"/home/.x/y", true},
    };
    const QStringList names = {"media", "usr", "run", "home", "a", "lib64"};
    for (const auto& c : cases) {
        const QString folder = QString::fromUtf8(c.folder);
        EXPECT_EQ(CheckEntriesForInvisible(folder), c.answer) << c.folder;
        if (!c.answer)
            continue;
        for (const QString& name : names) {
            const QString path = folder == u"/" ? folder + name : folder + u'/' + name;
            EXPECT_EQ(CheckPathsForInvisible(path), *c.answer) << path.toStdString();
        }
    }
}

// A prefix matches up to a slash or the end of the path, so /mnt/Share does not cover
// /mnt/Share2/a. The prefix may itself end in a slash, as /mnt/ does, and / covers absolute paths
// but not relative/a.
TEST(PathUtils, EqualsOrHasPrefixPathTable)
{
    struct Case {
        const char* path;
        const char* prefix;
        bool expected;
    } cases[] = {
        {"/mnt/Share", "/mnt/Share", true},
        {"/mnt/Share/a", "/mnt/Share", true},
        {"/mnt/Share2/a", "/mnt/Share", false},
        {"/mnt/Shar", "/mnt/Share", false},
        {"/mnt", "/mnt/Share", false},
        {"/", "/", true},
        {"/home/me/a.jpg", "/", true},
        {"/mnt/Share/a", "/mnt/", true},
        {"relative/a", "/", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(EqualsOrHasPrefixPath(c.path, c.prefix), c.expected) << c.path << " " << c.prefix;
}

TEST(PathUtils, HiddenFolderHidesEverythingInsideAndMissingPathsAreVisible)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + "/Secret";
    ASSERT_TRUE(QDir().mkpath(folder + "/inner"));
    writeFile(folder + "/inner/photo.jpg");
    writeFile(dir.path() + "/visible.jpg");
    // The .hidden file names entries of its own folder, one to a line. Secret stands second, so a
    // reader that stops after the first line would miss it.
    writeFile(dir.path() + "/.hidden", "other\nSecret\n");

    EXPECT_TRUE(IsInvisibleFileAtPath(folder));
    // The listed name is a parent here, so the check has to look at the folders above the file as
    // well.
    EXPECT_TRUE(IsInvisibleFileAtPath(folder + "/inner/photo.jpg"));
    EXPECT_FALSE(IsInvisibleFileAtPath(dir.path() + "/visible.jpg"));
    // Secret-not begins with a listed name without being equal to it, and nothing exists at this
    // path.
    EXPECT_FALSE(IsInvisibleFileAtPath(dir.path() + "/Secret-not/missing.jpg"));
    EXPECT_TRUE(IsInvisibleFileAtPathCaching(folder + "/inner"));
}

TEST(PathUtils, PackagesAreFoldersWithAPackageExtension)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir().mkpath(dir.path() + "/Tool.app/Contents"));
    ASSERT_TRUE(QDir().mkpath(dir.path() + "/Shots.PhotosLibrary"));
    ASSERT_TRUE(QDir().mkpath(dir.path() + "/plain.folder"));
    // A plain file with a package extension must not pass for a package.
    writeFile(dir.path() + "/file.app");

    EXPECT_TRUE(IsFilePackageAtPathCaching(dir.path() + "/Tool.app"));
    EXPECT_TRUE(IsFilePackageAtPathCaching(dir.path() + "/Shots.PhotosLibrary"));
    EXPECT_FALSE(IsFilePackageAtPathCaching(dir.path() + "/plain.folder"));
    EXPECT_FALSE(IsFilePackageAtPathCaching(dir.path() + "/file.app"));
    EXPECT_FALSE(IsFilePackageAtPathCaching(QString()));
    EXPECT_TRUE(IsDirectory(dir.path() + "/Tool.app"));
}

TEST(PathUtils, IsDirectoryFollowsLinksToFolders)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir().mkpath(dir.path() + "/folder"));
    writeFile(dir.path() + "/file");
    ASSERT_TRUE(QFile::link(dir.path() + "/folder", dir.path() + "/link"));
    EXPECT_TRUE(IsDirectory(dir.path() + "/link"));
    EXPECT_FALSE(IsDirectory(dir.path() + "/file"));
    EXPECT_FALSE(IsDirectory(dir.path() + "/missing"));
    EXPECT_FALSE(IsDirectory(QString()));
}

TEST(PathUtils, DisplayNameIsTheLastComponentPooled)
{
    EXPECT_EQ(DisplayNameAtPathCaching("/media/me/Photo Disk"), "Photo Disk");
    EXPECT_EQ(DisplayNameAtPathCaching("/"), "/");
    EXPECT_EQ(DisplayNameAtPathCaching("/media/me/Disk/"), "Disk");
    EXPECT_EQ(DisplayNameAtPathCaching("plain"), "plain");
    const QString name = DisplayNameAtPathCaching("/a/b/pooled-name.jpg");
    // Equal text is not enough here: the name must be the very object the pool holds.
    EXPECT_TRUE(ZBPool::isSameObject(name, ZBPool::pooledString("pooled-name.jpg")));
}

TEST(BoundedPathCache, EmptiesWholeWhenAboveItsLimitAndNeverPoolsKeys)
{
    BoundedPathCache<QString> cache(10, 3);
    int computed = 0;
    const auto compute = [&computed](const QString& p) {
        ++computed;
        return p + "!";
    };
    const qsizetype pooledBefore = ZBPool::count();
    // The limit is 3 and is compared before storing: the fourth key finds 3 entries, which is not
    // above 3, so it is stored and makes 4.
    for (int i = 0; i < 4; ++i)
        cache.value(QStringLiteral("/unpooled/key/%1").arg(i), compute);
    EXPECT_EQ(cache.count(), 4u);
    EXPECT_EQ(cache.value("/unpooled/key/0", compute), "/unpooled/key/0!");
    EXPECT_EQ(computed, 4) << "a hit computes nothing";
    // Above the limit: the next miss empties the cache, then stores its own answer.
    cache.value("/unpooled/key/new", compute);
    EXPECT_EQ(cache.count(), 1u);
    EXPECT_EQ(ZBPool::count(), pooledBefore);
}

TEST(PathUtils, CreateDirectoriesMakesEveryParent)
{
    QTemporaryDir dir;
    EXPECT_TRUE(CreateDirectoriesAtPath(dir.path() + "/a/b/c"));
    // Asking again for folders that already exist counts as success.
    EXPECT_TRUE(CreateDirectoriesAtPath(dir.path() + "/a/b/c"));
    writeFile(dir.path() + "/file");
    // A plain file stands where a parent folder is needed, so the call fails.
    EXPECT_FALSE(CreateDirectoriesAtPath(dir.path() + "/file/sub"));
}
