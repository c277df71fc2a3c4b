/*
 * Checks where StandardFolders places each folder, how the XDG variables and user-dirs.dirs move
 * them, and how mapPath and the tilde functions rewrite paths. Expected values are built from the
 * test home that VoskTest::homeFolder() gives. The state the tests share is the process
 * environment: ScopedEnv changes a variable for one scope and then restores it. StandardFolders
 * has to look at the environment on each call, or these changes would not show.
 */
#include "platform/paths/StandardFolders.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

namespace {

// Sets or unsets one environment variable for the scope and puts the earlier value back.
class ScopedEnv {
public:
    // A nullopt `value` unsets the variable, while an empty string sets it to empty text; the two
    // are different cases below. The name is kept as a pointer and must outlive the object, as the
    // string literals used here do.
    ScopedEnv(const char* name, std::optional<QString> value) : name_(name)
    {
        // Asked first because qEnvironmentVariable returns an empty string for an unset variable
        // too. When it was unset, `earlier_` stays nullopt and the destructor unsets it again.
        if (qEnvironmentVariableIsSet(name))
            earlier_ = qEnvironmentVariable(name);
        if (value)
            qputenv(name, QFile::encodeName(*value));
        else
            qunsetenv(name);
    }
    // Locals are destroyed in reverse order, so nested guards on one variable end with the value
    // that stood before the first.
    ~ScopedEnv()
    {
        if (earlier_)
            qputenv(name_, QFile::encodeName(*earlier_));
        else
            qunsetenv(name_);
    }
    // A copy would restore the old value a second time, at the end of its own scope, and could
    // undo a later change.
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* name_;
    std::optional<QString> earlier_;
};

// Joins the texts as they are, so `rest` has to begin with its own slash, as in "/.cache".
QString underHome(const char* rest)
{
    return VoskTest::homeFolder() + QLatin1String(rest);
}

} // namespace

TEST(StandardFolders, FollowTheMovedHomeAndXdgFolders)
{
    EXPECT_EQ(StandardFolders::home(), VoskTest::homeFolder());
    // The function names are macOS terms but the places are XDG ones: application support is the
    // data folder and preferences the config folder.
    EXPECT_EQ(StandardFolders::applicationSupport(), underHome("/.local/share"));
    EXPECT_EQ(StandardFolders::caches(), underHome("/.cache"));
    EXPECT_EQ(StandardFolders::preferences(), underHome("/.config"));
    EXPECT_EQ(StandardFolders::documents(), underHome("/Documents"));
    EXPECT_EQ(StandardFolders::desktop(), underHome("/Desktop"));
    EXPECT_EQ(StandardFolders::pictures(), underHome("/Pictures"));
    EXPECT_EQ(StandardFolders::downloads(), underHome("/Downloads"));
}

TEST(StandardFolders, UnsetEmptyOrRelativeXdgVariableFallsBackToTheDefault)
{
    struct Row {
        const char* variable;
        // A function rather than a ready path, so that the folder is worked out inside the loop,
        // after the variable has been changed.
        QString (*folder)();
        const char* defaultUnderHome;
    };
    const Row rows[] = {
        {"XDG_DATA_HOME", &StandardFolders::applicationSupport, "/.local/share"},
        {"XDG_CACHE_HOME", &StandardFolders::caches, "/.cache"},
        {"XDG_CONFIG_HOME", &StandardFolders::preferences, "/.config"},
    };
    QTemporaryDir elsewhere;
    ASSERT_TRUE(elsewhere.isValid());
    for (const Row& row : rows) {
        SCOPED_TRACE(row.variable);
        {
            // Each block ends its guard before the next begins, so every case starts from the
            // original environment.
            ScopedEnv env(row.variable, std::nullopt);
            EXPECT_EQ(row.folder(), underHome(row.defaultUnderHome)) << "unset";
        }
        {
            // QString() still fills the optional, so the variable is set to empty text here, not
            // unset.
            ScopedEnv env(row.variable, QString());
            EXPECT_EQ(row.folder(), underHome(row.defaultUnderHome)) << "empty";
        }
        {
            // Taken as it stands, a relative folder would depend on the current directory, so the
            // default must win.
            ScopedEnv env(row.variable, QStringLiteral("relative/folder"));
            EXPECT_EQ(row.folder(), underHome(row.defaultUnderHome)) << "relative";
        }
        {
            // The trailing slash is dropped, so a caller can append "/name" without doubling it.
            // The folder "x" is not created, which shows that the answer does not depend on its
            // existence.
            ScopedEnv env(row.variable, elsewhere.path() + QStringLiteral("/x/"));
            EXPECT_EQ(row.folder(), elsewhere.path() + QStringLiteral("/x")) << "absolute, trailing slash";
        }
    }
}

TEST(StandardFolders, EveryFolderFollowsHomeAtEachCall)
{
    QTemporaryDir otherHome;
    ASSERT_TRUE(otherHome.isValid());
    ScopedEnv home("HOME", otherHome.path());
    // A set XDG variable would win over HOME, so both are unset to let the defaults follow the new
    // home. The config folder matters for documents() too, because user-dirs.dirs is looked up
    // there.
    ScopedEnv data("XDG_DATA_HOME", std::nullopt);
    ScopedEnv config("XDG_CONFIG_HOME", std::nullopt);
    EXPECT_EQ(StandardFolders::home(), otherHome.path());
    EXPECT_EQ(StandardFolders::applicationSupport(), otherHome.path() + QStringLiteral("/.local/share"));
    EXPECT_EQ(StandardFolders::documents(), otherHome.path() + QStringLiteral("/Documents"));
    EXPECT_EQ(StandardFolders::expandTilde(QStringLiteral("~/a")), otherHome.path() + QStringLiteral("/a"));
}

TEST(StandardFolders, UserFoldersHonourUserDirsFile)
{
    QTemporaryDir config;
    ASSERT_TRUE(config.isValid());
    QFile dirs(config.filePath(QStringLiteral("user-dirs.dirs")));
    ASSERT_TRUE(dirs.open(QIODevice::WriteOnly));
    // "$HOME" is written literally, and expanding it is left to StandardFolders. The comment line
    // must be skipped.
    dirs.write("# written by the test\n"
               "XDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n"
               "XDG_PICTURES_DIR=\"$HOME/Fotos\"\n"
               "XDG_DOWNLOAD_DIR=\"$HOME/Incoming\"\n");
    dirs.close();
    // Nothing here removes these folders from the test home. Later tests still get the default
    // names, because the file that points to these goes out of use with `env`.
    QDir(VoskTest::homeFolder()).mkpath(QStringLiteral("Papers"));
    QDir(VoskTest::homeFolder()).mkpath(QStringLiteral("Fotos"));
    QDir(VoskTest::homeFolder()).mkpath(QStringLiteral("Incoming"));
    ScopedEnv env("XDG_CONFIG_HOME", config.path());

    EXPECT_EQ(StandardFolders::documents(), underHome("/Papers"));
    EXPECT_EQ(StandardFolders::pictures(), underHome("/Fotos"));
    EXPECT_EQ(StandardFolders::downloads(), underHome("/Incoming"));
    EXPECT_EQ(StandardFolders::desktop(), underHome("/Desktop")) << "not configured: the default";
    // mapPath has to go through the configured folder: "~/Documents" becomes the home's "Papers"
    // and "/Filed" is kept.
    EXPECT_EQ(StandardFolders::mapPath(QStringLiteral("~/Documents/Filed")), underHome("/Papers/Filed"));
}

TEST(StandardFolders, MapPathMapsTheDesignsFolders)
{
    QTemporaryDir data;
    ASSERT_TRUE(data.isValid());
    // Only the data folder moves away from home, so a path sent to the wrong kind of folder shows
    // in the result.
    ScopedEnv env("XDG_DATA_HOME", data.path());
    const QString home = VoskTest::homeFolder();
    struct Row {
        QString design;
        QString expected;
    };
    // Only a leading match of whole components is mapped, and the rest is kept, trailing slash
    // included. "~/Library/CachesOld/x" merely begins like "Library/Caches", so only its tilde is
    // expanded. Paths outside the home folder come back unchanged, as does the home path with "2"
    // added, which is a sibling folder.
    const Row rows[] = {
        {QStringLiteral("~/Library/Application Support/Xelvar/backups.noindex"), data.path() + QStringLiteral("/Xelvar/backups.noindex")},
        {QStringLiteral("~/Library/Application Support/"), data.path() + QStringLiteral("/")},
        {QStringLiteral("~/Library/Application Support"), data.path()},
        {home + QStringLiteral("/Library/Application Support/Vosk"), data.path() + QStringLiteral("/Vosk")},
        {QStringLiteral("~/Library/Caches/com.nembic.palettes.plist"), home + QStringLiteral("/.cache/com.nembic.palettes.plist")},
        {QStringLiteral("~/Library/Caches/Nembic/QuickLook/.cache/"), home + QStringLiteral("/.cache/Nembic/QuickLook/.cache/")},
        {QStringLiteral("~/Library/Preferences/com.nembic.palette.plist"), home + QStringLiteral("/.config/com.nembic.palette.plist")},
        {QStringLiteral("~/Documents/"), home + QStringLiteral("/Documents/")},
        {QStringLiteral("~/Pictures/a.jpg"), home + QStringLiteral("/Pictures/a.jpg")},
        {QStringLiteral("~/Library/CachesOld/x"), home + QStringLiteral("/Library/CachesOld/x")},
        {QStringLiteral("~/Library/Fonts"), home + QStringLiteral("/Library/Fonts")},
        {QStringLiteral("~/photo.jpg"), home + QStringLiteral("/photo.jpg")},
        {QStringLiteral("~"), home},
        {QStringLiteral("~other/Library/Caches"), QStringLiteral("~other/Library/Caches")},
        {QStringLiteral("/Library/Caches/x"), QStringLiteral("/Library/Caches/x")},
        {QStringLiteral("/Volumes/Disk/Library/Caches"), QStringLiteral("/Volumes/Disk/Library/Caches")},
        {home + QStringLiteral("2/Library/Caches"), home + QStringLiteral("2/Library/Caches")},
        {QString(), QString()},
    };
    for (const Row& row : rows)
        EXPECT_EQ(StandardFolders::mapPath(row.design), row.expected) << qPrintable(row.design);
}

TEST(StandardFolders, TildeExpandsAndAbbreviatesOnlyWholeHomeFolder)
{
    const QString home = VoskTest::homeFolder();
    struct Row {
        QString expanded;
        QString abbreviated;
    };
    // Each row is checked both ways, so abbreviating and expanding must undo each other, down to
    // the trailing slash.
    const Row roundTrips[] = {
        {home, QStringLiteral("~")},
        {home + QStringLiteral("/"), QStringLiteral("~/")},
        {home + QStringLiteral("/Pictures/a b.jpg"), QStringLiteral("~/Pictures/a b.jpg")},
    };
    for (const Row& row : roundTrips) {
        EXPECT_EQ(StandardFolders::abbreviateWithTilde(row.expanded), row.abbreviated);
        EXPECT_EQ(StandardFolders::expandTilde(row.abbreviated), row.expanded);
    }
    // The home path followed by "x/a" starts with the same text but names a sibling folder, so it
    // must not become "~x/a".
    const QString unchanged[] = {home + QStringLiteral("x/a"), QStringLiteral("/tmp/a"), QStringLiteral("relative/a"), QString()};
    for (const QString& path : unchanged)
        EXPECT_EQ(StandardFolders::abbreviateWithTilde(path), path) << qPrintable(path);
    // The tilde means the home folder only as the whole first component. "~user" is another user's
    // home, and further along a path "~" is an ordinary file name.
    const QString notExpanded[] = {QStringLiteral("~user/a"), QStringLiteral("a/~/b"), QStringLiteral("/~")};
    for (const QString& path : notExpanded)
        EXPECT_EQ(StandardFolders::expandTilde(path), path) << qPrintable(path);
}

TEST(StandardFolders, RootAsHomeNeitherAbbreviatesEverythingNorDoublesSlashes)
{
    // With "/" as home, every absolute path lies under it, and a plain prefix test would
    // abbreviate them all.
    ScopedEnv env("HOME", QStringLiteral("/"));
    EXPECT_EQ(StandardFolders::abbreviateWithTilde(QStringLiteral("/etc/hosts")), QStringLiteral("/etc/hosts"));
    // Simply joining "/" and "/a" would give "//a"; one slash has to go.
    EXPECT_EQ(StandardFolders::expandTilde(QStringLiteral("~/a")), QStringLiteral("/a"));
}
