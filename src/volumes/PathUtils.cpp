#include "volumes/PathUtils.h"

#include "foundation/ZBPool.h"
#include "platform/files/FileStatus.h"
#include "platform/paths/PathNames.h"
#include "volumes/BoundedPathCache.h"
#include "volumes/QWFileUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <optional>

namespace {

// Made once, on first use (a function-local static is initialised once even when threads race),
// and never freed, so no worker races their destruction at exit.
BoundedPathCache<QString>& displayNames()
{
    static auto* sCache = new BoundedPathCache<QString>(5000, 4000);
    return *sCache;
}

BoundedPathCache<std::optional<bool>>& packageFlags()
{
    static auto* sCache = new BoundedPathCache<std::optional<bool>>(3000, 20000);
    return *sCache;
}

BoundedPathCache<std::optional<bool>>& invisibilityFlags()
{
    static auto* sCache = new BoundedPathCache<std::optional<bool>>(8000, 5000);
    return *sCache;
}

// Folders shown as one file. Lower case; compared with the lower-cased extension.
const QStringList& packageExtensions()
{
    static const QStringList sExtensions{
        QStringLiteral("app"), QStringLiteral("bundle"), QStringLiteral("framework"), QStringLiteral("plugin"),
        QStringLiteral("kext"), QStringLiteral("photoslibrary"), QStringLiteral("photolibrary"),
        QStringLiteral("aplibrary"), QStringLiteral("rtfd"), QStringLiteral("pages"), QStringLiteral("numbers"),
        QStringLiteral("key"), QStringLiteral("nib"), QStringLiteral("xcodeproj"), QStringLiteral("xcworkspace"),
        QStringLiteral("workflow"), QStringLiteral("wdgt"), QStringLiteral("prefpane"), QStringLiteral("qlgenerator"),
        QStringLiteral("mdimporter"), QStringLiteral("saver")};
    return sExtensions;
}

// Linux's system folders: hidden from the user with everything below them. /home is not one.
// The desktop's per-folder list of hidden names: one name a line in the folder's ".hidden".
bool isNamedInHiddenFile(const QByteArray& folder, const QByteArray& name)
{
    return HiddenNamesInFolder(folder).contains(name);
}

} // namespace

QString DisplayNameAtPathCaching(const QString& path)
{
    return displayNames().value(path, [](const QString& p) {
        // A slow volume is never asked; here nothing is asked of any volume, so both agree.
        QString trimmed = p;
        while (trimmed.size() > 1 && trimmed.endsWith(QLatin1Char('/')))
            trimmed.chop(1);
        const QString name = trimmed.mid(trimmed.lastIndexOf(QLatin1Char('/')) + 1);
        return ZBPool::pooledString(name.isEmpty() ? trimmed : name);
    });
}

bool HasPackageExtension(const QString& path)
{
    const QString suffix = QFileInfo(path).suffix();
    return !suffix.isEmpty() && packageExtensions().contains(suffix.toLower());
}

bool IsFilePackageAtPathCaching(const QString& path)
{
    if (path.isEmpty())
        return false;
    return *packageFlags().value(path, [](const QString& p) {
        return std::optional<bool>(HasPackageExtension(p) && IsDirectory(p));
    });
}

bool IsInvisibleFileAtPathCaching(const QString& path)
{
    return *invisibilityFlags().value(path, [](const QString& p) { return std::optional<bool>(IsInvisibleFileAtPath(p)); });
}

bool IsInvisibleFileAtPath(const QString& path)
{
    return IsInvisibleFileAtPathCString(QFile::encodeName(path));
}

bool IsInvisibleFileAtPathCString(const QByteArray& path)
{
    if (CheckPathsForInvisible(QFile::decodeName(path)))
        return true;
    if (!FileStatus::of(path))
        return false;
    // Walk from the item up to the root: an item named in its folder's hidden list hides itself and
    // everything below it.
    QByteArray item = path;
    while (item.size() > 1) {
        while (item.endsWith('/') && item.size() > 1)
            item.chop(1);
        const qsizetype slash = item.lastIndexOf('/');
        if (slash < 0)
            return false;
        const QByteArray folder = slash == 0 ? QByteArray("/") : item.left(slash);
        if (isNamedInHiddenFile(folder == "/" ? QByteArray() : folder, item.mid(slash + 1)))
            return true;
        item = folder;
    }
    return false;
}

QSet<QByteArray> HiddenNamesInFolder(const QByteArray& folder)
{
    QSet<QByteArray> names;
    QFile hidden(QFile::decodeName(folder + "/.hidden"));
    if (!hidden.open(QIODevice::ReadOnly))
        return names;
    while (!hidden.atEnd())
        names.insert(hidden.readLine().trimmed());
    return names;
}

bool CheckPathsForInvisible(const QString& path)
{
    if (path.contains(QLatin1String("/.")))
        return true;
    return PathNames::isInSystemFolder(path);
}

std::optional<bool> CheckEntriesForInvisible(const QString& folder)
{
    if (folder.contains(QLatin1String("/.")))
        return true;
    return PathNames::isEveryEntryInSystemFolder(folder);
}

bool EqualsOrHasPrefixPath(const QString& path, const QString& prefix)
{
    if (!path.startsWith(prefix))
        return false;
    // A prefix ending in "/" ("/" itself) already ends at a separator.
    return path.size() == prefix.size() || prefix.endsWith(QLatin1Char('/')) || path.at(prefix.size()) == QLatin1Char('/');
}

bool IsDirectory(const QString& path)
{
    const std::optional<FileStatus> status = FileStatus::of(path, FileLinks::Followed);
    return status && status->isFolder();
}

bool CreateDirectoriesAtPath(const QString& path, const QVariantMap& attributes)
{
    Q_UNUSED(attributes);
    if (path.isEmpty())
        return false;
    QDir().mkpath(path);
    return QFileInfo::exists(path);
}
