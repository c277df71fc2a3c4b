/*
 * Compares FileStatus, by path and by name within an open folder, with what the test made on disk
 * and with the kernel's own stat answers. SetUp() lays out a file, a folder, a link to the file
 * and a link to nothing; the tests read them with links followed or not, change times through
 * FileOperations and read them again. Failures are told by an empty result together with errno, so
 * the tests clear errno before the calls whose reason they check.
 */
#include "platform/files/FileOperations.h"
#include "platform/files/FileStatus.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class FileStatusTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(_dir.isValid());
        QFile file(path("file"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Exactly 12 bytes, the size the first test expects; close() then makes sure they are on
        // disk before anything looks.
        file.write("twelve bytes");
        file.close();
        // Set outright, so the 0640 expected later does not depend on the umask.
        ASSERT_TRUE(QFile::setPermissions(path("file"), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
        // The leading 1 is the sticky bit. mkdir applies the umask, but a usual one such as 022
        // takes nothing from 0750.
        ASSERT_EQ(::mkdir(QFile::encodeName(path("folder")).constData(), 01750), 0);
        // Relative targets are looked up from the link's own folder. Both texts have four letters,
        // hence the size 4 expected of the links themselves.
        ASSERT_EQ(::symlink("file", QFile::encodeName(path("link")).constData()), 0);
        ASSERT_EQ(::symlink("gone", QFile::encodeName(path("dangling")).constData()), 0);
    }

    QString path(const char* name) const { return _dir.filePath(QString::fromLatin1(name)); }
    QByteArray fsPath(const char* name) const { return QFile::encodeName(path(name)); }

    // The kernel's own answer, to compare identities with.
    static quint64 inodeOf(const QByteArray& path, bool follow)
    {
        // Returns 0 when the entry cannot be examined, so a failed lookup does not pass for a real
        // inode.
        struct stat st {};
        const int result = follow ? ::stat(path.constData(), &st) : ::lstat(path.constData(), &st);
        return result == 0 ? quint64(st.st_ino) : 0;
    }

    QTemporaryDir _dir;
};

TEST_F(FileStatusTest, TypesSizesAndPermissionsOfEachKindOfEntry)
{
    struct Case {
        const char* name;
        FileLinks links;
        FileStatus::Type type;
        qint64 size;          // -1: not checked (folders and links vary by file system)
        quint32 permissions;  // 0: not checked
        // True where the link leads to "file", whose inode must then be the one reported.
        bool followsToFile;
    };
    const Case cases[] = {
        {"file", FileLinks::NotFollowed, FileStatus::Type::Regular, 12, 0640, false},
        {"folder", FileLinks::NotFollowed, FileStatus::Type::Folder, -1, 01750, false},
        {"link", FileLinks::NotFollowed, FileStatus::Type::SymLink, 4, 0, false},
        {"link", FileLinks::Followed, FileStatus::Type::Regular, 12, 0640, true},
        {"dangling", FileLinks::NotFollowed, FileStatus::Type::SymLink, 4, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.links == FileLinks::Followed ? " followed" : ""));
        const std::optional<FileStatus> status = FileStatus::of(path(c.name), c.links);
        ASSERT_TRUE(status);
        EXPECT_EQ(status->type, c.type);
        if (c.size >= 0) {
            EXPECT_EQ(status->size, c.size);
        }
        if (c.permissions) {
            EXPECT_EQ(status->permissions, c.permissions);
        }
        EXPECT_EQ(status->owner, ::getuid());
        EXPECT_EQ(status->inode, inodeOf(fsPath(c.name), c.links == FileLinks::Followed));
        if (c.followsToFile) {
            EXPECT_EQ(status->inode, inodeOf(fsPath("file"), false));
        }
    }
    EXPECT_TRUE(FileStatus::of(path("folder"))->isSticky());
    EXPECT_FALSE(FileStatus::of(path("file"))->isSticky());
    // A link not followed has an inode of its own but lies on the same device as its neighbour.
    EXPECT_EQ(FileStatus::of(path("file"))->device, FileStatus::of(path("link"))->device);
}

TEST_F(FileStatusTest, NothingWithTheReasonWhenThereIsNothingToExamine)
{
    struct Case {
        const char* what;
        QString path;
        FileLinks links;
        int error;
    };
    const Case cases[] = {
        {"missing", path("missing"), FileLinks::NotFollowed, ENOENT},
        {"below a file", path("file") + QStringLiteral("/inside"), FileLinks::NotFollowed, ENOTDIR},
        {"dangling link followed", path("dangling"), FileLinks::Followed, ENOENT},
        {"empty path", QString(), FileLinks::NotFollowed, ENOENT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Cleared first, so that a code left over from an earlier case cannot pass for this one's.
        errno = 0;
        EXPECT_FALSE(FileStatus::of(c.path, c.links));
        EXPECT_EQ(errno, c.error);
    }
}

TEST_F(FileStatusTest, TimesKeepTheirNanosecondsAndLinksKeepTheirOwn)
{
    const FileTime accessed{1200000000, 123456789};
    const FileTime modified{1300000000, 987654321};
    // The file and the link get different times, so a call that went through the link by mistake
    // would show in the checks below.
    ASSERT_TRUE(FileOperations::setTimes(fsPath("file"), accessed, modified, FileLinks::NotFollowed));
    const FileTime linkAccessed{1100000000, 5};
    const FileTime linkModified{1100000001, 999999999};
    ASSERT_TRUE(FileOperations::setTimes(fsPath("link"), linkAccessed, linkModified, FileLinks::NotFollowed));

    const std::optional<FileStatus> file = FileStatus::of(path("file"));
    ASSERT_TRUE(file);
    EXPECT_EQ(file->accessed, accessed);
    EXPECT_EQ(file->modified, modified);
    // 1300000000 seconds times 1000000000 plus 987654321: this needs a 64-bit integer, as a double
    // would lose the last digits.
    EXPECT_EQ(file->modified.totalNanoseconds(), 1300000000987654321);
    // Near 1.3 billion a double moves in steps of about 0.24 microseconds, so this holds to
    // rounding and not to the nanosecond.
    EXPECT_DOUBLE_EQ(file->modified.totalSeconds(), 1300000000.987654321);
    const std::optional<FileStatus> link = FileStatus::of(path("link"));
    ASSERT_TRUE(link);
    EXPECT_EQ(link->accessed, linkAccessed);
    EXPECT_EQ(link->modified, linkModified);
    // Following the link gives the file's time, so setting the link's own left its target alone.
    EXPECT_EQ(FileStatus::of(path("link"), FileLinks::Followed)->modified, modified);
    // Setting times changes the inode, so ctime is now, long after both.
    EXPECT_GT(file->changed.seconds, modified.seconds);
}

TEST_F(FileStatusTest, TouchSetsTheTargetsTimesToNow)
{
    // Far in the past, so that a touch which did nothing could not pass.
    ASSERT_TRUE(FileOperations::setTimes(fsPath("file"), {1000, 0}, {1000, 0}, FileLinks::NotFollowed));
    // The folder was made in SetUp(), so its ctime is an earlier reading of the clock that stamps
    // files. That is a fairer lower bound than the program's clock, which can run slightly ahead
    // of file stamps.
    const qint64 before = FileStatus::of(path("folder"))->changed.seconds;
    // Called on the link, while the times are read from the file: touch follows links.
    ASSERT_TRUE(FileOperations::touch(fsPath("link")));
    const std::optional<FileStatus> file = FileStatus::of(path("file"));
    ASSERT_TRUE(file);
    EXPECT_GE(file->modified.seconds, before);
    EXPECT_GE(file->accessed.seconds, before);
    errno = 0;
    // With no target to touch it fails, and does not create one.
    EXPECT_FALSE(FileOperations::touch(fsPath("dangling")));
    EXPECT_EQ(errno, ENOENT);
}

TEST_F(FileStatusTest, BirthTimeWhereTheFileSystemKeepsOne)
{
    const std::optional<FileStatus> file = FileStatus::of(path("file"));
    ASSERT_TRUE(file);
    // The birth time is optional because not every file system stores it.
    if (!file->born)
        GTEST_SKIP() << "the temporary folder's file system keeps no birth time";
    // Born when made: changing the times afterwards leaves it alone.
    const FileTime born = *file->born;
    // Equal seconds are allowed, since the file was made only moments ago.
    EXPECT_LE(born.seconds, file->changed.seconds);
    ASSERT_TRUE(FileOperations::setTimes(fsPath("file"), {1000, 0}, {1000, 0}, FileLinks::NotFollowed));
    EXPECT_EQ(FileStatus::of(path("file"))->born, born);
}

TEST_F(FileStatusTest, AnEntryOfAnOpenFolderAgreesWithItsPath)
{
    const int folder = ::open(QFile::encodeName(_dir.path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder, 0);
    // at() is asked for just these fields, so permissions, owner and the other times are not
    // compared. The device is not named here, yet it must be filled in, as the loop below checks
    // it.
    const FileFields walkFields = FileField::Type | FileField::Inode | FileField::Size | FileField::Modified
                                  | FileField::Changed;
    struct Case {
        const char* name;
        FileLinks links;
    };
    const Case cases[] = {
        {"file", FileLinks::NotFollowed},
        {"folder", FileLinks::NotFollowed},
        {"link", FileLinks::NotFollowed},
        {"link", FileLinks::Followed},
        {"dangling", FileLinks::NotFollowed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.links == FileLinks::Followed ? " followed" : ""));
        const std::optional<FileStatus> byPath = FileStatus::of(path(c.name), c.links);
        // Looked up relative to the folder's descriptor; the result has to match the lookup by
        // full path, for followed links too.
        const std::optional<FileStatus> byName = FileStatus::at(folder, c.name, walkFields, c.links);
        ASSERT_TRUE(byPath);
        ASSERT_TRUE(byName);
        EXPECT_EQ(byName->type, byPath->type);
        EXPECT_EQ(byName->device, byPath->device);
        EXPECT_EQ(byName->inode, byPath->inode);
        EXPECT_EQ(byName->size, byPath->size);
        EXPECT_EQ(byName->modified, byPath->modified);
        EXPECT_EQ(byName->changed, byPath->changed);
    }

    struct Failure {
        const char* what;
        // With -1 a relative name has no folder to start from, so the kernel answers EBADF.
        int folderFd;
        const char* name;
        int error;
    };
    const Failure failures[] = {
        {"missing", folder, "missing", ENOENT},
        {"empty name", folder, "", ENOENT},
        {"below a file", folder, "file/inside", ENOTDIR},
        {"closed folder", -1, "file", EBADF},
    };
    for (const Failure& f : failures) {
        SCOPED_TRACE(f.what);
        errno = 0;
        EXPECT_FALSE(FileStatus::at(f.folderFd, f.name, walkFields));
        EXPECT_EQ(errno, f.error);
    }
    ::close(folder);
}

TEST_F(FileStatusTest, LinkTextsAsStored)
{
    struct Case {
        const char* name;
        // Empty where there is no link text: a plain file, or no entry at all.
        std::optional<QByteArray> text;
    };
    ASSERT_EQ(::symlink("/an/absolute/target", fsPath("absolute").constData()), 0);
    // Long enough to outgrow a small read buffer, yet below Linux's limit of 4096 bytes for a
    // path. A link's target need not exist, so the text can be anything.
    const QByteArray longTarget(3000, 'x');
    ASSERT_EQ(::symlink(longTarget.constData(), fsPath("long").constData()), 0);
    const Case cases[] = {
        {"link", QByteArray("file")},
        {"dangling", QByteArray("gone")},
        {"absolute", QByteArray("/an/absolute/target")},
        {"long", longTarget},
        {"file", std::nullopt},
        {"missing", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The text comes back as it was stored: relative targets stay relative, and a dangling
        // link reads like any other.
        EXPECT_EQ(FileOperations::readLink(fsPath(c.name)), c.text);
    }
    EXPECT_EQ(FileOperations::readLink(QByteArray()), std::nullopt);
}

} // namespace
