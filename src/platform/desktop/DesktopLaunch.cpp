/*
 * Opens a file in an installed application as a separate process, or hands it to xdg-email as an
 * attachment. Both routes first need the absolute path of something that exists. Opening goes from
 * file type to application to argument list to detached process, and true means that the process
 * started, not that it could show the file. Mailing reports through a callback instead, which
 * relies on the calling thread's event loop.
 */
#include "platform/desktop/DesktopLaunch.h"

#include "platform/desktop/DesktopApplications.h"

#include <QDebug>
#include <QFileInfo>
#include <QProcess>

namespace {

// Absolute, so a name can never start with "-" and be read as an option.
QString existingAbsolutePath(const QString& path)
{
    if (path.isEmpty())
        return {};
    const QFileInfo info(path);
    // Folders pass as well; a symbolic link whose target is gone does not.
    return info.exists() ? info.absoluteFilePath() : QString();
}

bool startDetached(const QStringList& commandLine)
{
    QStringList arguments = commandLine;
    // Needs a non-empty list; commandLine ensures it by giving null when Exec has no program.
    const QString program = arguments.takeFirst();
    if (QProcess::startDetached(program, arguments))
        return true;
    qWarning() << "cannot start" << program;
    return false;
}

} // namespace

namespace DesktopLaunch {

bool openFileWith(const QString& path, const DesktopEntry& application)
{
    const QString file = existingAbsolutePath(path);
    if (file.isEmpty())
        return false;
    const std::optional<QStringList> commandLine = application.commandLine(file);
    if (!commandLine) {
        qWarning() << "the desktop entry" << application.path << "has no command that opens a file";
        return false;
    }
    return startDetached(*commandLine);
}

bool openFile(const QString& path)
{
    const QString file = existingAbsolutePath(path);
    if (file.isEmpty())
        return false;
    const QList<DesktopEntry> applications = DesktopApplications::applicationsForFile(file);
    if (applications.isEmpty()) {
        qWarning() << "no application opens" << DesktopApplications::mimeTypeOfFile(file);
        return false;
    }
    // The first application is the preferred one. If it fails to start, the next is not tried.
    return openFileWith(file, applications.first());
}

void mailFileAsAttachment(const QString& path, std::function<void(bool mailed)> ended)
{
    const QString file = existingAbsolutePath(path);
    if (file.isEmpty()) {
        // Here the callback runs before this function returns.
        ended(false);
        return;
    }
    // Not detached: only the exit status tells whether a mail program was found. Not owned
    // either: a mail program that xdg-email waits for may outlive the window that asked.
    auto* process = new QProcess;
    QObject::connect(process, &QProcess::finished, process, [process, ended](int exitCode, QProcess::ExitStatus status) {
        // The exit code means nothing after a crash, so the status is tested too.
        const bool mailed = status == QProcess::NormalExit && exitCode == 0;
        if (!mailed)
            qWarning() << "xdg-email found no mail program to take" << process->arguments().constLast() << "(exit" << exitCode << ")";
        // Deletion is deferred because the process is still emitting this signal.
        process->deleteLater();
        ended(mailed);
    });
    QObject::connect(process, &QProcess::errorOccurred, process, [process, ended](QProcess::ProcessError error) {
        // A crash is also reported here, but finished follows it and answers; replying twice would
        // call ended twice. A failed start has no finished signal, so it is answered below.
        if (error != QProcess::FailedToStart)
            return;
        qWarning() << "cannot start xdg-email";
        process->deleteLater();
        ended(false);
    });
    process->start(QStringLiteral("xdg-email"), {QStringLiteral("--attach"), file});
}

} // namespace DesktopLaunch
