#include "platform/signals/TerminationSignals.h"

#include "support/SpawnedChild.h"

#include <QCoreApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

namespace {

// Each signal ends a running loop through the normal quit, the process living on to shut down.
TEST(TerminationSignals, EachSignalQuitsTheRunningLoop)
{
    ASSERT_TRUE(TerminationSignals::quitApplicationOnTermination());
    ASSERT_TRUE(TerminationSignals::quitApplicationOnTermination());
    for (int signal : {SIGTERM, SIGINT}) {
        QTimer::singleShot(0, [signal] { ::kill(::getpid(), signal); });
        // A signal that never reached the loop would leave it to this guard; the code says which.
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(7); });
        guard.start(120000);
        EXPECT_EQ(QCoreApplication::exec(), 0) << signal;
        // A second signal of the same kind would end a shut-down that hangs.
        struct sigaction current {};
        ::sigaction(signal, nullptr, &current);
        EXPECT_EQ(current.sa_handler, SIG_DFL);
    }
}

// A signal that comes while start-up still pumps events, before the main loop runs, quits that
// loop once it runs instead of being lost. Runs in a child: the signal's handler is spent after.
TEST(TerminationSignals, ASignalDuringStartUpQuitsTheLoopOnceItRuns)
{
    expectChildTestPasses(u"TerminationSignalsChild.DISABLED_ASignalDuringStartUpQuitsTheLoopOnceItRuns"_qs);
}

TEST(TerminationSignalsChild, DISABLED_ASignalDuringStartUpQuitsTheLoopOnceItRuns)
{
    ASSERT_TRUE(TerminationSignals::quitApplicationOnTermination());
    // raise, not kill: the handler has run on this thread when it returns.
    ::raise(SIGTERM);
    QCoreApplication::processEvents();
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(7); });
    guard.start(120000);
    EXPECT_EQ(QCoreApplication::exec(), 0);
}

// A signal that comes while Qt itself starts, before the handlers exist, is held and then quits
// like any other: the process neither dies of it nor loses it.
TEST(TerminationSignals, ASignalBeforeTheHandlersExistIsHeldForThem)
{
    expectChildTestPasses(u"TerminationSignalsChild.DISABLED_ASignalBeforeTheHandlersExistIsHeldForThem"_qs);
}

TEST(TerminationSignalsChild, DISABLED_ASignalBeforeTheHandlersExistIsHeldForThem)
{
    TerminationSignals::holdUntilHandled();
    ::raise(SIGTERM);
    ASSERT_TRUE(TerminationSignals::quitApplicationOnTermination());
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(7); });
    guard.start(120000);
    EXPECT_EQ(QCoreApplication::exec(), 0);
}

} // namespace
