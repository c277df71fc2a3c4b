#include "platform/privileged/PrivilegedRunner.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

namespace {

// pkexec's own statuses: the user dismissed the dialog, or the right was refused (also when no
// polkit agent is running to ask).
constexpr int kPkexecDismissed = 126;
constexpr int kPkexecNotAuthorized = 127;

// The password dialog belongs to the polkit agent and may stay up for minutes. On the GUI thread
// the wait runs a local event loop, so the windows keep painting; user input waits meanwhile, so
// no second command starts inside the first. Other threads simply block.
void waitForExit(QProcess& process)
{
    const QCoreApplication* application = QCoreApplication::instance();
    if (!application || QThread::currentThread() != application->thread()) {
        process.waitForFinished(-1);
        return;
    }
    QEventLoop loop;
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&process, &QProcess::errorOccurred, &loop, [&process, &loop] {
        if (process.state() == QProcess::NotRunning)
            loop.quit();
    });
    if (process.state() != QProcess::NotRunning)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
}

} // namespace

PrivilegedRunner& PrivilegedRunner::standard()
{
    static PkexecRunner* sRunner = new PkexecRunner;   // never freed, like every process-wide service
    return *sRunner;
}

PkexecRunner::PkexecRunner(QString program)
    : _program(std::move(program))
{
}

bool PkexecRunner::isAvailable() const
{
    return QFileInfo(_program).isExecutable();
}

PrivilegedRunner::Result PkexecRunner::run(const QString& tool, const QStringList& arguments)
{
    Result result;
    QProcess process;
    process.setProgram(_program);
    process.setArguments(QStringList{tool} + arguments);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start();
    if (!process.waitForStarted(-1)) {
        result.error = QStringLiteral("%1 could not be started: %2").arg(_program, process.errorString());
        qWarning("%s", qPrintable(result.error));
        return result;
    }
    result.started = true;
    waitForExit(process);
    if (process.exitStatus() != QProcess::NormalExit) {
        result.error = QStringLiteral("%1 %2 crashed").arg(_program, tool);
        qWarning("%s", qPrintable(result.error));
        return result;
    }
    result.exitCode = process.exitCode();
    if (result.exitCode == kPkexecDismissed)
        result.error = QStringLiteral("administrator rights for %1 were not given").arg(tool);
    else if (result.exitCode == kPkexecNotAuthorized)
        result.error = QStringLiteral("administrator rights for %1 were refused (is a polkit agent running?)").arg(tool);
    else if (result.exitCode != 0)
        result.error = QStringLiteral("%1 ended with status %2").arg(tool).arg(result.exitCode);
    if (!result.error.isEmpty())
        qWarning("%s", qPrintable(result.error));
    return result;
}
