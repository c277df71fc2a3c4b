#include "platform/paths/PathNames.h"

#include <QStringList>

namespace PathNames {

bool isInSystemFolder(const QString& path)
{
    static const QStringList systemFolders = {
        QStringLiteral("/bin"), QStringLiteral("/boot"), QStringLiteral("/dev"), QStringLiteral("/etc"),
        QStringLiteral("/lib"), QStringLiteral("/lib32"), QStringLiteral("/lib64"), QStringLiteral("/libx32"),
        QStringLiteral("/lost+found"), QStringLiteral("/proc"), QStringLiteral("/run"), QStringLiteral("/sbin"),
        QStringLiteral("/snap"), QStringLiteral("/sys"), QStringLiteral("/usr"), QStringLiteral("/var"),
    };
    if (isSameOrBelow(path, QStringLiteral("/run/media")))
        return false;
    for (const QString& folder : systemFolders) {
        if (isSameOrBelow(path, folder))
            return true;
    }
    return false;
}

} // namespace PathNames
