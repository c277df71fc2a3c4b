// The lock that tells the processes of one user which came first: another process holding it keeps
// it from this one until that process ends (killed, here), and what this process holds another
// cannot take (util-linux's flock, as any program locks a file).

#include "platform/files/ProcessFileLock.h"

#include "support/SpawnedChild.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <cstdio>

namespace {

// flock's status when the lock is taken by someone else and it was told not to wait (-n).
constexpr int kFlockRefused = 7;

// Run only as the child of the test below: takes the lock it is given and holds it until killed.
TEST(ProcessFileLockChild, DISABLED_HoldsTheLockUntilKilled)
{
    ASSERT_TRUE(ProcessFileLock::holdUntilExit(qEnvironmentVariable("VOSK_LOCK_TO_HOLD")));
    std::printf("held\n");
    std::fflush(stdout);
    QThread::sleep(60);
}

TEST(ProcessFileLock, HeldUntilTheProcessEndsAndRefusedWhileAnotherHoldsIt)
{
    const QString flock = QStandardPaths::findExecutable(QStringLiteral("flock"));
    if (flock.isEmpty())
        GTEST_SKIP() << "util-linux's flock is not installed";
    // Held for the life of this process: each run takes files of its own.
    const QTemporaryDir runFolder(VoskTest::homeFolder() + QStringLiteral("/locks-XXXXXX"));
    ASSERT_TRUE(runFolder.isValid());
    const QString home = runFolder.path();

    // Held by another process: refused, and taken once that process has ended.
    const QString shared = home + QStringLiteral("/shared.lock");
    {
        SpawnedChild holder({"--gtest_filter=ProcessFileLockChild.DISABLED_HoldsTheLockUntilKilled",
                             "--gtest_also_run_disabled_tests"},
                            {"VOSK_LOCK_TO_HOLD=" + shared});
        ASSERT_TRUE(holder.started());
        ASSERT_TRUE(holder.readUntil("held", std::chrono::seconds(20)).contains("held"));
        EXPECT_FALSE(ProcessFileLock::holdUntilExit(shared));
        holder.kill();
    }
    EXPECT_TRUE(ProcessFileLock::holdUntilExit(shared));

    // Free, in a folder not made yet: taken, asked again still held, and another process is refused.
    const QString fresh = home + QStringLiteral("/not/made/yet.lock");
    EXPECT_TRUE(ProcessFileLock::holdUntilExit(fresh));
    EXPECT_TRUE(QFile::exists(fresh));
    EXPECT_TRUE(ProcessFileLock::holdUntilExit(fresh)) << "held already";
    for (const QString& held : {shared, fresh}) {
        SpawnedChild other(flock, {QStringLiteral("-n"), QStringLiteral("-E"), QString::number(kFlockRefused), held,
                                   QStringLiteral("true")}, {});
        EXPECT_EQ(other.waitForExit(), kFlockRefused) << held.toStdString();
    }
}

} // namespace
