#include "platform/privileged/PrivilegedRunner.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

// These run PkexecRunner with harmless programs standing in for pkexec: what matters is that the
// tool and its arguments arrive as one list, untouched, and that the status decides the result.

TEST(PkexecRunner, ArgumentsArriveAsAListAndStatusZeroSucceeds)
{
    QTemporaryDir dir;
    const QString odd = dir.path() + QStringLiteral("/a b; rm -rf $HOME \"x\"");
    QFile file(odd);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // "env test -e <path>" exits 0 only when the path arrived whole.
    PkexecRunner runner(QStringLiteral("/usr/bin/env"));
    const PrivilegedRunner::Result result = runner.run(QStringLiteral("test"), {QStringLiteral("-e"), odd});
    EXPECT_TRUE(result.started);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_TRUE(result.succeeded());
    EXPECT_TRUE(QFile::exists(odd));
}

TEST(PkexecRunner, NonZeroStatusAndMissingProgramAreFailures)
{
    PkexecRunner refusing(QStringLiteral("/usr/bin/env"));
    const PrivilegedRunner::Result refused = refusing.run(QStringLiteral("false"), {});
    EXPECT_TRUE(refused.started);
    EXPECT_FALSE(refused.succeeded());
    EXPECT_FALSE(refused.error.isEmpty());

    PkexecRunner missing(QStringLiteral("/nonexistent/pkexec"));
    EXPECT_FALSE(missing.isAvailable());
    const PrivilegedRunner::Result notStarted = missing.run(QStringLiteral("/bin/true"), {});
    EXPECT_FALSE(notStarted.started);
    EXPECT_FALSE(notStarted.succeeded());
}

// The password dialog may stay up for minutes: while the runner waits on the GUI thread, that
// thread's events (painting, timers) keep flowing. The stand-in tool ends only once a timer of the
// calling thread has fired, and gives up with status 3 after some ten seconds.
TEST(PkexecRunner, WaitingOnTheGuiThreadKeepsItsEventsFlowing)
{
    QTemporaryDir dir;
    const QString release = dir.path() + QStringLiteral("/release");
    bool fired = false;
    QTimer::singleShot(0, [&] {
        fired = true;
        QFile file(release);
        file.open(QIODevice::WriteOnly);
    });
    PkexecRunner runner(QStringLiteral("/bin/sh"));
    const PrivilegedRunner::Result result = runner.run(
        QStringLiteral("-c"),
        {QStringLiteral("n=0; until [ -e \"$0\" ]; do n=$((n+1)); [ $n -gt 1000 ] && exit 3; sleep 0.01; done"), release});
    EXPECT_TRUE(fired);
    EXPECT_TRUE(result.succeeded()) << qPrintable(result.error);
}
