/*
 * Asks the file manager over the session bus to show a file or its properties; both public
 * functions go through one helper and differ only in the method name passed. An empty or missing
 * path ends as Failed before the bus is used, while a missing bus or an error reply falls back to
 * opening the containing folder. Without a bus call the outcome is reported before the helper
 * returns, otherwise from the watcher's finished signal.
 */
#include "platform/desktop/FileManager.h"

#include "platform/desktop/DesktopLaunch.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDebug>
#include <QFileInfo>
#include <QUrl>

namespace {

// A file manager that is started by the bus for the call may take a while to answer.
constexpr int kCallTimeoutMs = 10000;

void report(const FileManager::Done& done, FileManager::Outcome outcome)
{
    if (done)
        done(outcome);
}

FileManager::Outcome openFolderOf(const QString& file)
{
    // For "/home/a/b.txt" this is "/home/a"; a folder's own path likewise gives its parent.
    const QString folder = QFileInfo(file).absolutePath();
    return DesktopLaunch::openFile(folder) ? FileManager::Outcome::FolderOpened : FileManager::Outcome::Failed;
}

void callFileManager(const char* method, const QString& path, FileManager::Done done)
{
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists()) {
        report(done, FileManager::Outcome::Failed);
        return;
    }
    const QString file = info.absoluteFilePath();
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        report(done, openFolderOf(file));
        return;
    }
    QDBusMessage message = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QString::fromLatin1(method));
    // The interface takes a list of URIs and a startup id, left empty here. Full encoding turns "a
    // b.txt" into "a%20b.txt".
    message << QStringList{QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded)} << QString();
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(message, kCallTimeoutMs));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [watcher, file, done = std::move(done), method](QDBusPendingCallWatcher*) {
        // Deleted later, not at once, because this runs inside the watcher's own signal.
        watcher->deleteLater();
        if (!watcher->isError()) {
            report(done, FileManager::Outcome::FileManager);
            return;
        }
        qWarning() << "the file manager did not answer" << method << ":" << watcher->error().message();
        report(done, openFolderOf(file));
    });
}

} // namespace

namespace FileManager {

void revealFile(const QString& path, Done done)
{
    callFileManager("ShowItems", path, std::move(done));
}

void showProperties(const QString& path, Done done)
{
    callFileManager("ShowItemProperties", path, std::move(done));
}

} // namespace FileManager
