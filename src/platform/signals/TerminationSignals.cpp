#include "platform/signals/TerminationSignals.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

namespace {

int sWriteEnd = -1;
constexpr int kSignals[] = {SIGINT, SIGTERM};

void onSignal(int signal)
{
    const int savedErrno = errno;
    ::signal(signal, SIG_DFL);
    const char byte = char(signal);
    [[maybe_unused]] const ssize_t written = ::write(sWriteEnd, &byte, 1);
    errno = savedErrno;
}

// Start-up pumps events before the main loop runs, and a quit asked for then is dropped; so the
// request waits, a turn at a time, until a loop runs that the quit can end.
void quitOnceTheLoopRuns()
{
    if (QThread::currentThread()->loopLevel() > 0) {
        QCoreApplication::quit();
        return;
    }
    QTimer::singleShot(0, QCoreApplication::instance(), &quitOnceTheLoopRuns);
}

bool makePipe()
{
    QCoreApplication* app = QCoreApplication::instance();
    int fds[2];
    if (!app || ::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    sWriteEnd = fds[1];
    const int readEnd = fds[0];
    auto* notifier = new QSocketNotifier(readEnd, QSocketNotifier::Read, app);
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [readEnd] {
        char bytes[16];
        while (::read(readEnd, bytes, sizeof bytes) > 0) {
        }
        qInfo("Terminating on a signal");
        quitOnceTheLoopRuns();
    });
    return true;
}

sigset_t terminationSignals()
{
    sigset_t set;
    sigemptyset(&set);
    for (int signal : kSignals)
        sigaddset(&set, signal);
    return set;
}

bool armHandlers()
{
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    bool ok = true;
    for (int signal : kSignals)
        ok = ::sigaction(signal, &action, nullptr) == 0 && ok;
    return ok;
}

} // namespace

namespace TerminationSignals {

void holdUntilHandled()
{
    const sigset_t held = terminationSignals();
    pthread_sigmask(SIG_BLOCK, &held, nullptr);
}

bool quitApplicationOnTermination()
{
    static const bool piped = makePipe();
    const bool armed = piped && armHandlers();
    // Held ones are taken only once they can quit the loop; unarmed, they keep their default.
    const sigset_t held = terminationSignals();
    pthread_sigmask(SIG_UNBLOCK, &held, nullptr);
    return armed;
}

} // namespace TerminationSignals
