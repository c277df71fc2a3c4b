// What a document does to its file at the user's request.

#include "documents/ZBDoc.h"

#include "trashing/Trash.h"
#include "filecomments/ZBAppleEvents.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/desktop/DesktopApplications.h"
#include "platform/desktop/DesktopLaunch.h"
#include "platform/desktop/FileManager.h"
#include "platform/paths/StandardFolders.h"
#include "xelvar/Xelvar.h"

#include <QFileInfo>

namespace {

// The document's path when its file is still there.
QString existingPath(ZBDoc& doc)
{
    const QString path = doc.filePath();
    // An empty result covers both a document without a path and a file that is gone, so callers
    // test only isEmpty(). QFileInfo::exists() follows symbolic links, so a dangling link counts
    // as gone.
    return !path.isEmpty() && QFileInfo::exists(path) ? path : QString();
}

} // namespace

void ZBDoc::openDocExternalWithSearchString(const QString&)
{
    const QString path = existingPath(*this);
    if (path.isEmpty())
        return;
    docOpened();
    DesktopLaunch::openFile(path);
}

bool ZBDoc::openDocWithApp(const QString& applicationName)
{
    const QString path = existingPath(*this);
    const std::optional<DesktopEntry> application = DesktopApplications::applicationNamed(applicationName);
    // Both checks come before docOpened(), so a missing file or unknown application returns false
    // without that call.
    if (path.isEmpty() || !application)
        return false;
    docOpened();
    return DesktopLaunch::openFileWith(path, *application);
}

QString ZBDoc::applicationNameForExternalOpening()
{
    return UserDefaults::standardUserDefaults().stringForKey(QStringLiteral("ZBOpenWith"));
}

void ZBDoc::revealInFinder()
{
    const QString path = existingPath(*this);
    if (!path.isEmpty())
        FileManager::revealFile(path);
}

void ZBDoc::openFinderInfoWindow()
{
    const QString path = existingPath(*this);
    if (!path.isEmpty())
        FileManager::showProperties(path);
}

bool ZBDoc::moveFileToTrash()
{
    const QString path = filePath();
    // The added slash limits the match to whole folder names: with a library at /a/Mail, /a/Mail/x
    // is refused but /a/Mailbox/x is not.
    if (isEmailMessage() && path.startsWith(StandardFolders::mailLibrary() + u'/'))
        return false;
    if (existingPath(*this).isEmpty())
        return false;
    // The authenticated move runs only when the plain one returns false.
    return MoveFileToTrash(path) || AuthenticatedMoveToTrash(path);
}

bool ZBDoc::setFinderComment(const QString& comment)
{
    // The path goes on without the existingPath() test, so the result is wholly the callee's.
    return ZBAppleEvents::setFinderCommentAE(comment, filePath());
}

QString ZBDoc::getFinderComment()
{
    return ZBAppleEvents::getFinderCommentAE(filePath());
}

QString ZBDoc::getURL()
{
    // A QVariant that holds no list converts to an empty one, which gives an empty string below.
    const QVariantList bookmarks = Xelvar::getNSArrayMetaData(kMDItemXVBookmarks, filePath()).toList();
    return bookmarks.isEmpty() ? QString() : bookmarks.last().toString();
}

bool ZBDoc::setURL(const QString& url)
{
    // An empty optional means success, hence the negation. The one-element list holds just this
    // URL, which getURL() reads as the last entry.
    return !Xelvar::setNSArrayMetaData(QVariantList{url}, kMDItemXVBookmarks, filePath()).has_value();
}
