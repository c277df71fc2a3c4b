/*
 * Hands each request about a result's file straight to the desktop layer or the trash, while
 * current() picks the object that receives it.
 */
#include "results/ResultsDesktop.h"

#include "trashing/Trash.h"
#include "platform/desktop/DesktopLaunch.h"
#include "platform/desktop/FileManager.h"

#include <QDesktopServices>
#include <QFileInfo>

namespace {

ResultsDesktop* gInstalledDesktop = nullptr;

} // namespace

bool ResultsDesktop::openFile(const QString& path)
{
    return DesktopLaunch::openFile(path);
}

bool ResultsDesktop::openFileWith(const QString& path, const QString& application)
{
    // Read afresh at each call; "/a/b.desktop" passes "b.desktop" as the second argument. An
    // unreadable entry launches nothing.
    const std::optional<DesktopEntry> entry = DesktopEntry::read(application, QFileInfo(application).fileName());
    if (!entry) {
        qWarning().noquote() << "not an application:" << application;
        return false;
    }
    return DesktopLaunch::openFileWith(path, *entry);
}

void ResultsDesktop::reveal(const QString& path)
{
    FileManager::revealFile(path);
}

void ResultsDesktop::showProperties(const QString& path)
{
    FileManager::showProperties(path);
}

void ResultsDesktop::mailFile(const QString& path, std::function<void(bool mailed)> ended)
{
    DesktopLaunch::mailFileAsAttachment(path, std::move(ended));
}

bool ResultsDesktop::openURL(const QUrl& url)
{
    return QDesktopServices::openUrl(url);
}

bool ResultsDesktop::moveToTrash(const QString& path)
{
    // The second attempt runs only after the first returns false.
    return MoveFileToTrash(path) || AuthenticatedMoveToTrash(path);
}

ResultsDesktop& ResultsDesktop::current()
{
    // Made at the first call and never deleted, so the reference stays valid even during static
    // destruction.
    static ResultsDesktop* const standard = new ResultsDesktop;
    // Chosen at each call: a reference kept across install() still names the former desktop.
    return gInstalledDesktop ? *gInstalledDesktop : *standard;
}

void ResultsDesktop::install(ResultsDesktop* desktop)
{
    gInstalledDesktop = desktop;
}
