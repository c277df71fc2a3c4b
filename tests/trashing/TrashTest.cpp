/*
 * Exercises moving files to the trash and moving or removing them with privileges, on real files
 * below the test home folder. Two fakes stand in for the privileged tool and the user dialogs; the
 * fixture installs them before each test and withdraws them afterwards. Tests judge an operation
 * by its return value, by what is on disk and by what the fakes recorded.
 */
#include "trashing/Trash.h"
#include "foundation/UserPrompts.h"
#include "platform/mounts/MountTable.h"
#include "platform/privileged/PrivilegedRunner.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Stands in for pkexec: records every call and, when asked to, does what the tool would do.
class FakeRunner : public PrivilegedRunner {
public:
    struct Call {
        QString tool;
        QStringList arguments;
    };
    QList<Call> calls;
    // The two settings fail in different ways: a nonzero exitCode is a reported failure, while
    // perform set to false reports success and leaves the file where it was.
    int exitCode = 0;
    bool perform = true;

    Result run(const QString& tool, const QStringList& arguments) override
    {
        // Recorded before the outcome is decided, so refused runs count too.
        calls.append({tool, arguments});
        if (perform && exitCode == 0) {
            // The first argument is the option, such as -f, so the source is at 1 and the
            // destination at 2. Unlike the real tools, rename does not overwrite an existing file
            // and remove does not delete folders.
            if (tool == "/bin/mv")
                QFile::rename(arguments[1], arguments[2]);
            else if (tool == "/bin/rm")
                QFile::remove(arguments[1]);
        }
        return Result{true, exitCode, exitCode == 0 ? QString() : QStringLiteral("refused")};
    }
    bool isAvailable() const override { return true; }
};

// Answers no to each confirmation unless a test sets confirms, and accepts a single alert text:
// any other style, title or message fails the running test.
class FakePrompts : public UserPrompts {
public:
    int reports = 0;
    bool confirms = false;
    QString lastMessage;

    void alert(AlertStyle style, const QString& title, const QString& message) override
    {
        ++reports;
        EXPECT_EQ(style, AlertStyle::Warning);
        EXPECT_EQ(title, "No action taken");
        EXPECT_EQ(message, "A suitable trash for the file or folder could not be found.");
    }
    bool confirm(const QString&, const QString& message, const QString&, const QString&) override
    {
        lastMessage = message;
        return confirms;
    }
};

class TrashFixture : public testing::Test {
protected:
    void SetUp() override
    {
        // Numbered names depend on what the trash already holds, so leftovers from an earlier test
        // would shift the expected names.
        QDir(trashFiles()).removeRecursively();
        QDir(trashBase() + "/info").removeRecursively();
        setTrashPrivilegedRunner(&_runner);
        UserPrompts::install(&_prompts);
    }
    void TearDown() override
    {
        // Both fakes are members and die with the fixture, so their addresses must be withdrawn
        // first.
        setTrashPrivilegedRunner(nullptr);
        UserPrompts::install(nullptr);
        // The volume test points the mount table at a file inside _dir, which is deleted along
        // with the fixture.
        MountTable::setMountInfoPathForTesting(QString());
    }

    static QString trashBase() { return VoskTest::homeFolder() + "/.local/share/Trash"; }
    static QString trashFiles() { return trashBase() + "/files"; }

    QString makeFile(const QString& name)
    {
        // The file is closed, and its content written out, when the local QFile is destroyed on
        // return. Calling again with the same name makes the file anew once it has been moved
        // away.
        const QString path = _dir.path() + "/" + name;
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
        return path;
    }

    // Lies inside the home folder so that its files belong to the home trash.
    QTemporaryDir _dir{VoskTest::homeFolder() + "/trash-XXXXXX"};
    FakeRunner _runner;
    FakePrompts _prompts;
};

} // namespace

TEST_F(TrashFixture, MoveFileToTrashUsesTheHomeTrashAndNumbersTakenNames)
{
    // Each move frees the name for the next makeFile. The number goes before the extension, and
    // the info entry carries the full numbered name.
    EXPECT_TRUE(MoveFileToTrash(makeFile("photo.jpg")));
    EXPECT_TRUE(MoveFileToTrash(makeFile("photo.jpg")));
    EXPECT_TRUE(MoveFileToTrash(makeFile("photo.jpg")));
    EXPECT_TRUE(QFile::exists(trashFiles() + "/photo.jpg"));
    EXPECT_TRUE(QFile::exists(trashFiles() + "/photo 1.jpg"));
    EXPECT_TRUE(QFile::exists(trashFiles() + "/photo 2.jpg"));
    EXPECT_TRUE(QFile::exists(trashBase() + "/info/photo 2.jpg.trashinfo"));
    EXPECT_FALSE(MoveFileToTrash(_dir.path() + "/missing.jpg"));
    EXPECT_TRUE(_runner.calls.isEmpty());
}

TEST_F(TrashFixture, AuthenticatedMoveRunsMvWithTheExactArgumentList)
{
    ASSERT_TRUE(QDir().mkpath(trashFiles()));
    // The temporary QFile objects leave empty files behind. They have no info entries, so the
    // files alone mark photo.jpg and photo 1.jpg as taken and the next free name is photo 2.jpg.
    QFile(trashFiles() + "/photo.jpg").open(QIODevice::WriteOnly);
    QFile(trashFiles() + "/photo 1.jpg").open(QIODevice::WriteOnly);
    const QString path = makeFile("photo.jpg");

    EXPECT_TRUE(AuthenticatedMoveToTrash(path));
    ASSERT_EQ(_runner.calls.size(), 1);
    EXPECT_EQ(_runner.calls[0].tool, "/bin/mv");
    EXPECT_EQ(_runner.calls[0].arguments, (QStringList{"-f", path, trashFiles() + "/photo 2.jpg"}));
    EXPECT_TRUE(QFile::exists(trashBase() + "/info/photo 2.jpg.trashinfo"));
    EXPECT_EQ(_prompts.reports, 0);
}

TEST_F(TrashFixture, AuthenticatedMoveAnswersNoUnlessTheToolSucceededAndTheFileIsGone)
{
    const QString path = makeFile("kept.jpg");
    _runner.exitCode = 126;   // the password dialog was dismissed
    EXPECT_FALSE(AuthenticatedMoveToTrash(path));
    EXPECT_FALSE(QFile::exists(trashBase() + "/info/kept.jpg.trashinfo")) << "the reservation is given back";

    _runner.exitCode = 0;
    // A zero status is not enough: the source must also be gone before the move counts as done.
    _runner.perform = false;   // status 0, yet the file is still there
    EXPECT_FALSE(AuthenticatedMoveToTrash(path));
    EXPECT_TRUE(QFile::exists(path));
    EXPECT_EQ(_runner.calls.size(), 2);
}

TEST_F(TrashFixture, RefusesTheHomeFolderTopLevelFoldersAndVolumes)
{
    const QString volume = _dir.path() + "/Disk";
    ASSERT_TRUE(QDir().mkpath(volume));
    QFile table(_dir.path() + "/mountinfo");
    ASSERT_TRUE(table.open(QIODevice::WriteOnly));
    // The fifth field is the mount point, so the second line makes an ordinary folder look like a
    // mounted volume.
    table.write("1 0 8:1 / / rw - ext4 /dev/a rw\n");
    table.write(("2 1 8:2 / " + QFile::encodeName(volume) + " rw - ext4 /dev/b rw\n"));
    table.close();
    MountTable::setMountInfoPathForTesting(table.fileName());

    for (const QString& path : {VoskTest::homeFolder(), QString("/"), QString("/usr"), volume}) {
        // Reset on each turn, so that every refused path is shown to raise exactly one alert.
        _prompts.reports = 0;
        EXPECT_FALSE(AuthenticatedMoveToTrash(path)) << qPrintable(path);
        EXPECT_EQ(_prompts.reports, 1) << qPrintable(path);
    }
    _prompts.reports = 0;
    EXPECT_FALSE(AuthenticatedMoveToTrash(_dir.path() + "/missing"));
    EXPECT_FALSE(AuthenticatedMoveToTrash(QString()));
    EXPECT_FALSE(AuthenticatedMoveToTrash("relative/file"));
    EXPECT_EQ(_prompts.reports, 0) << "a missing file is refused without an alert";
    EXPECT_TRUE(_runner.calls.isEmpty());
}

TEST_F(TrashFixture, AuthenticatedRemoveAsksFirstAndShowsThePathLiterally)
{
    // The percent marks would be replaced if the path were put into the message ahead of another
    // QString::arg call.
    const QString path = makeFile("odd %2 %1 name");
    _prompts.confirms = false;
    EXPECT_FALSE(AuthenticatedRemove(path));
    EXPECT_TRUE(_runner.calls.isEmpty());
    EXPECT_TRUE(_prompts.lastMessage.contains(path));

    _prompts.confirms = true;
    EXPECT_TRUE(AuthenticatedRemove(path));
    ASSERT_EQ(_runner.calls.size(), 1);
    EXPECT_EQ(_runner.calls[0].tool, "/bin/rm");
    EXPECT_EQ(_runner.calls[0].arguments, (QStringList{"-rf", path}));
    // The fake really deleted the file above, so this repeat finds nothing there.
    EXPECT_FALSE(AuthenticatedRemove(path)) << "nothing left to remove";
    // An empty source and a relative destination are each refused.
    EXPECT_FALSE(AuthenticatedMove("", "/x"));
    EXPECT_FALSE(AuthenticatedMove(makeFile("m"), "relative"));
}

TEST_F(TrashFixture, TrashFolderOfAHomeFileIsTheHomeTrash)
{
    EXPECT_EQ(TrashFolderForPath(makeFile("t")), trashFiles());
    // Zero is the answer for a path that cannot be found, so an existing folder must give
    // something else.
    EXPECT_NE(VolumeRefNumAndNodeIDForPath(_dir.path()), 0u);
    EXPECT_EQ(VolumeRefNumAndNodeIDForPath(_dir.path() + "/missing"), 0u);
}
