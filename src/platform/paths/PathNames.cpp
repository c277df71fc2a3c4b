#include "platform/paths/PathNames.h"

#include <QStringList>

namespace PathNames {

namespace {

const QStringList& systemFolders()
{
    static const QStringList folders = {
        QStringLiteral("/bin"), QStringLiteral("/boot"), QStringLiteral("/dev"), QStringLiteral("/etc"),
        QStringLiteral("/lib"), QStringLiteral("/lib32"), QStringLiteral("/lib64"), QStringLiteral("/libx32"),
        QStringLiteral("/lost+found"), QStringLiteral("/proc"), QStringLiteral("/run"), QStringLiteral("/sbin"),
        QStringLiteral("/snap"), QStringLiteral("/sys"), QStringLiteral("/usr"), QStringLiteral("/var"),
    };
    return folders;
}

// Where removable disks are mounted: the user's, though below /run.
const QString& removableMedia()
{
    static const QString folder = QStringLiteral("/run/media");
    return folder;
}

} // namespace

bool isInSystemFolder(const QString& path)
{
    if (isSameOrBelow(path, removableMedia()))
        return false;
    for (const QString& folder : systemFolders()) {
        if (isSameOrBelow(path, folder))
            return true;
    }
    return false;
}

std::optional<bool> isEveryEntryInSystemFolder(const QString& folder)
{
    if (parentOf(removableMedia()) == folder)
        return std::nullopt;
    for (const QString& system : systemFolders()) {
        if (parentOf(system) == folder)
            return std::nullopt;
    }
    // Every entry lies below the folder, so below whatever the folder lies in or below.
    return isInSystemFolder(folder);
}

} // namespace PathNames
