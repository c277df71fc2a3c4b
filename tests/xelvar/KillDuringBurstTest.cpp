// A writer process killed in the middle of a burst of tag writes, or quitting right after one.

#include "XelvarFixture.h"

#include "platform/plist/PropertyList.h"

#include <QProcess>

#include <csignal>

namespace {

constexpr int kFiles = 24;

class WriterProcessTest : public XelvarFixture {
protected:
    void SetUp() override
    {
        XelvarFixture::SetUp();
        for (int i = 0; i < kFiles; ++i)
            makeFile(QStringLiteral("f%1").arg(i));
    }

    QString fileAt(int i) const { return dir.filePath(QStringLiteral("f%1").arg(i)); }

    // Reads the writer's output up to and including a line that starts with prefix.
    static bool readUntil(QProcess& writer, const QByteArray& prefix)
    {
        while (writer.state() != QProcess::NotRunning || writer.canReadLine()) {
            if (!writer.canReadLine() && !writer.waitForReadyRead(60000))
                return false;
            while (writer.canReadLine()) {
                if (writer.readLine().startsWith(prefix))
                    return true;
            }
        }
        return false;
    }
};

TEST_F(WriterProcessTest, KillDuringABurstLosesNoTagsOnceRestoreHasRun)
{
    QProcess writer;
    writer.start(QStringLiteral(XELVAR_TEST_WRITER), {QStringLiteral("burst"), dir.path(), QString::number(kFiles)});
    ASSERT_TRUE(writer.waitForStarted());
    ASSERT_TRUE(readUntil(writer, "backed-up"));
    ASSERT_TRUE(readUntil(writer, "round 3"));
    ::kill(static_cast<pid_t>(writer.processId()), SIGKILL);
    ASSERT_TRUE(writer.waitForFinished());

    // No backup file is left half-written.
    for (const QString& name : backupFiles()) {
        const PropertyList::DecodeResult backup = PropertyList::readFile(XelvarBackup::currentBackupPath() + QLatin1Char('/') + name);
        EXPECT_TRUE(backup.ok()) << qPrintable(name) << ": " << qPrintable(backup.error);
    }

    QList<QStringList> tagsAtKill;
    for (int i = 0; i < kFiles; ++i) {
        tagsAtKill.append(Xelvar::getUserTagsNoRestore(fileAt(i)));
        EXPECT_TRUE(tagsAtKill.last().contains(QStringLiteral("base-%1").arg(i))) << i;
    }
    // Half of the files lose every attribute, as a copy by a careless program would.
    for (int i = 0; i < kFiles; i += 2)
        removeAllAttributes(fileAt(i));

    EXPECT_EQ(XelvarBackup::restoreAllMetadata(false, std::chrono::milliseconds(0)), kFiles / 2);
    for (int i = 0; i < kFiles; ++i) {
        const QStringList tags = Xelvar::getUserTags(fileAt(i));
        EXPECT_TRUE(tags.contains(QStringLiteral("base-%1").arg(i))) << i << ": " << qPrintable(tags.join(u','));
        if (i % 2 == 1) {
            EXPECT_EQ(tags, tagsAtKill[i]) << "a file that kept its tags keeps them";
        }
    }
}

TEST_F(WriterProcessTest, QuittingRightAfterWritesLosesNoBackup)
{
    QProcess writer;
    writer.start(QStringLiteral(XELVAR_TEST_WRITER), {QStringLiteral("quit"), dir.path(), QString::number(kFiles)});
    ASSERT_TRUE(writer.waitForFinished(60000));
    // A crash on the way out (a thread left running into the clean-up) shows as a crash exit.
    EXPECT_EQ(writer.exitStatus(), QProcess::NormalExit);
    EXPECT_TRUE(writer.readAllStandardOutput().contains("done"));
    EXPECT_EQ(backupFiles().size(), kFiles);
}

TEST_F(WriterProcessTest, NoBackupsPleaseMarkerStopsEveryBackupOfTheRun)
{
    QTemporaryDir data;
    ASSERT_TRUE(QDir().mkpath(data.filePath("Xelvar/backups.noindex")));
    QFile marker(data.filePath("Xelvar/backups.noindex/No Backups Please.txt"));
    ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
    marker.close();

    QProcess writer;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_DATA_HOME"), data.path());
    writer.setProcessEnvironment(environment);
    writer.start(QStringLiteral(XELVAR_TEST_WRITER), {QStringLiteral("quit"), dir.path(), QString::number(kFiles)});
    ASSERT_TRUE(writer.waitForFinished(60000));
    // A crash on the way out (a thread left running into the clean-up) shows as a crash exit.
    EXPECT_EQ(writer.exitStatus(), QProcess::NormalExit);
    EXPECT_TRUE(writer.readAllStandardOutput().contains("done"));
    EXPECT_EQ(Xelvar::getUserTagsNoRestore(fileAt(0)), (QStringList{QStringLiteral("base-0"), QStringLiteral("round-0")}));
    const QStringList left = QDir(data.filePath("Xelvar/backups.noindex")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    EXPECT_EQ(left, QStringList{QStringLiteral("No Backups Please.txt")});
}

} // namespace
