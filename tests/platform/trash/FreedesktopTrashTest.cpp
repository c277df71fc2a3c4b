/*
 * Tests moving files to the trash laid out as a files folder and an info folder, where each
 * trashed file has a matching .trashinfo file. A caller passes a function that turns an attempt
 * number into a candidate name; moveToTrash tries candidates until one can be reserved, and the
 * info file is what holds the reservation. The fixture's tests work on the real folders under the
 * test home, so each starts by emptying the trash there.
 */
#include "platform/trash/FreedesktopTrash.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QUrl>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// A folder inside the test home, so it shares a device with the home trash.
class HomeTrashFixture : public testing::Test {
protected:
    void SetUp() override
    {
        // The trash has a fixed place shared by these tests, so a name left by an earlier one
        // would shift the numbers expected later. The source folder lies outside it and survives.
        QDir(trashBase()).removeRecursively();
        ASSERT_TRUE(_dir.isValid());
    }

    static QString trashBase() { return VoskTest::homeFolder() + QStringLiteral("/.local/share/Trash"); }

    // The file is closed when it goes out of scope, so its byte is on disk before a caller uses
    // the path.
    QString makeFile(const QString& name)
    {
        const QString path = _dir.path() + QLatin1Char('/') + name;
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
        return path;
    }

    QTemporaryDir _dir{VoskTest::homeFolder() + QStringLiteral("/trashtest-XXXXXX")};
};

QString readAll(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened reads as an empty string, so the comparison in the test fails
    // rather than this helper.
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

FreedesktopTrash::NameForAttempt plainNames(const QString& name)
{
    // Attempt 0 gives "a.txt", attempt 1 "a.txt.1". The name is captured by value because the
    // function outlives this call.
    return [name](int attempt) { return attempt == 0 ? name : name + QStringLiteral(".%1").arg(attempt); };
}

} // namespace

TEST(FreedesktopTrash, InfoFileEscapesThePathAndIsRelativeOnOtherVolumes)
{
    const QDateTime when(QDate(2026, 12, 16), QTime(9, 5, 7));
    // An empty top folder marks the home trash, whose Path entries are absolute; for the volume
    // below, "/media/disk/" is cut off, leaving DCIM/p.jpg. Slashes stay unescaped in both.
    const FreedesktopTrash::TrashDir home{QString(), "/h/files", "/h/info"};
    EXPECT_EQ(FreedesktopTrash::infoFileContents(home, "/home/me/a b%.jpg", when),
              "[Trash Info]\nPath=/home/me/a%20b%25.jpg\nDeletionDate=2026-12-16T09:05:07\n");
    const FreedesktopTrash::TrashDir volume{"/media/disk", "/media/disk/.Trash-1000/files", "/media/disk/.Trash-1000/info"};
    EXPECT_EQ(FreedesktopTrash::infoFileContents(volume, "/media/disk/DCIM/p.jpg", when),
              "[Trash Info]\nPath=DCIM/p.jpg\nDeletionDate=2026-12-16T09:05:07\n");
}

TEST_F(HomeTrashFixture, MovesIntoTheHomeTrashOfXdgDataHomeWithInfo)
{
    const QString path = makeFile(QStringLiteral("photo.jpg"));
    const QString trashed = FreedesktopTrash::moveToTrash(path, plainNames("photo.jpg"));
    EXPECT_EQ(trashed, trashBase() + "/files/photo.jpg");
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_TRUE(QFile::exists(trashed));
    const QString info = readAll(trashBase() + "/info/photo.jpg.trashinfo");
    // The comparison stops at the date because the time of the move is not known here.
    EXPECT_TRUE(info.startsWith("[Trash Info]\nPath=" + QUrl::toPercentEncoding(path, "/") + "\nDeletionDate="));
    EXPECT_EQ(QFile::permissions(trashBase()) & QFileDevice::ReadGroup, 0);
}

TEST_F(HomeTrashFixture, ATakenNameIsNeverOverwritten)
{
    const QString first = makeFile(QStringLiteral("a.txt"));
    ASSERT_FALSE(FreedesktopTrash::moveToTrash(first, plainNames("a.txt")).isNull());
    // An info file left behind without its file still reserves the name.
    QFile orphan(trashBase() + "/info/a.txt.1.trashinfo");
    ASSERT_TRUE(orphan.open(QIODevice::WriteOnly));
    orphan.close();
    const QString second = makeFile(QStringLiteral("a.txt"));
    // Attempt 0 meets the trashed a.txt, attempt 1 the orphaned info file, so attempt 2 wins.
    EXPECT_EQ(FreedesktopTrash::moveToTrash(second, plainNames("a.txt")), trashBase() + "/files/a.txt.2");
    EXPECT_EQ(readAll(trashBase() + "/files/a.txt"), "x");

    const QString third = makeFile(QStringLiteral("a.txt"));
    // By now a.txt, a.txt.1 and a.txt.2 are all taken, so a limit of 2 ends the search before the
    // free a.txt.3.
    EXPECT_TRUE(FreedesktopTrash::moveToTrash(third, plainNames("a.txt"), 2).isNull());
    EXPECT_TRUE(QFile::exists(third)) << "a file that found no name stays where it was";
}

TEST_F(HomeTrashFixture, ReservationIsExclusiveAndReleasable)
{
    const auto dir = FreedesktopTrash::trashDirForPath(makeFile("r"), true);
    ASSERT_TRUE(dir.has_value());
    EXPECT_TRUE(dir->topDir.isEmpty());
    EXPECT_TRUE(FreedesktopTrash::reserveName(*dir, "r", "/x/r"));
    EXPECT_FALSE(FreedesktopTrash::reserveName(*dir, "r", "/x/r"));
    // A name with a path separator would place the info file outside the info folder, so it is
    // refused.
    EXPECT_FALSE(FreedesktopTrash::reserveName(*dir, "../escape", "/x/r"));
    FreedesktopTrash::releaseName(*dir, "r");
    EXPECT_TRUE(FreedesktopTrash::reserveName(*dir, "r", "/x/r"));
}

TEST_F(HomeTrashFixture, TheTrashItselfIsNotTrashed)
{
    const QString path = makeFile(QStringLiteral("t"));
    const QString trashed = FreedesktopTrash::moveToTrash(path, plainNames("t"));
    ASSERT_FALSE(trashed.isNull());
    // The name "t.1" is still free, so the refusal comes from where the file lies, not from a lack
    // of names.
    EXPECT_TRUE(FreedesktopTrash::moveToTrash(trashed, plainNames("t")).isNull());
    EXPECT_TRUE(QFile::exists(trashed));
}
