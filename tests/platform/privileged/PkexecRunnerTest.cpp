#include "platform/privileged/PrivilegedRunner.h"

#include <QFile>
#include <QTemporaryDir>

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
