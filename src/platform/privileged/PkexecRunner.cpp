#include "platform/privileged/PrivilegedRunner.h"

#include <QFileInfo>
#include <QProcess>

namespace {

// pkexec's own statuses: the user dismissed the dialog, or the right was refused (also when no
// polkit agent is running to ask).
constexpr int kPkexecDismissed = 126;
constexpr int kPkexecNotAuthorized = 127;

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
    // The password dialog belongs to the polkit agent, so waiting here holds no dialog of ours.
    process.waitForFinished(-1);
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
