#include "volumes/QWFileUtils.h"

#include "platform/mounts/MountTable.h"
#include "platform/mounts/MountWatcher.h"
#include "platform/paths/StandardFolders.h"
#include "volumes/PathUtils.h"
#include "volumes/Volumes.h"

#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>

#include <algorithm>
#include <mutex>

namespace {

struct SlowVolumes {
    std::mutex lock;      // guards paths and mounts
    QStringList paths;    // the slow volumes
    // The mount points at or inside slow volumes with whether each is a slow volume, deepest first:
    // a path belongs to the first that holds it, so a local disk mounted inside a slow volume (or
    // a slow "/") is not slow.
    QList<QPair<QString, bool>> mounts;
};

SlowVolumes& slowVolumeList()
{
    static auto* sList = new SlowVolumes;   // never freed
    return *sList;
}

std::once_flag sSlowVolumesMade;

// Reads the mount table outside the list's lock (it never touches a volume, but a reader should
// not wait on a refill either way), then swaps the answer in.
void refillSlowVolumes()
{
    const QList<MountEntry> mounts = MountTable::current();
    QStringList slow;
    for (const QString& volume : MountedVolumes()) {
        if (FileSystemNameMeansSlow(MountTable::mountForPath(mounts, volume).fsType))
            slow.append(volume);
    }
    // Only mounts at or inside a slow volume can decide anything: the list stays a handful unless
    // "/" itself is slow.
    const auto insideSlow = [&slow](const QString& point) {
        return std::any_of(slow.cbegin(), slow.cend(), [&point](const QString& volume) { return EqualsOrHasPrefixPath(point, volume); });
    };
    QList<QPair<QString, bool>> points;
    for (const MountEntry& mount : mounts) {
        if (!insideSlow(mount.mountPoint))
            continue;
        // A later mount on the same point hides the earlier one.
        points.removeIf([&mount](const QPair<QString, bool>& point) { return point.first == mount.mountPoint; });
        points.append({mount.mountPoint, slow.contains(mount.mountPoint)});
    }
    std::stable_sort(points.begin(), points.end(), [](const auto& a, const auto& b) { return a.first.size() > b.first.size(); });
    SlowVolumes& list = slowVolumeList();
    std::lock_guard lock(list.lock);
    list.paths.swap(slow);
    list.mounts.swap(points);
}

// Makes the list and registers for mount notices exactly once; true for the call that did it.
bool makeSlowVolumesOnce()
{
    bool made = false;
    std::call_once(sSlowVolumesMade, [&made] {
        refillSlowVolumes();
        MountWatcher::addObserver([] { QWFileUtils::didMount(); });
        made = true;
    });
    return made;
}

} // namespace

bool QWFileUtils::pathIsOnSlowVolume(const QString& path)
{
    return !slowMountHoldingPath(path).isNull();
}

QString QWFileUtils::slowMountHoldingPath(const QString& path)
{
    if (path.isEmpty())
        return QString();
    makeSlowVolumesOnce();
    SlowVolumes& list = slowVolumeList();
    std::lock_guard lock(list.lock);
    for (const auto& [mountPoint, slow] : std::as_const(list.mounts)) {
        if (EqualsOrHasPrefixPath(path, mountPoint))
            return slow ? mountPoint : QString();
    }
    return QString();
}

void QWFileUtils::rebuildSlowVolumes()
{
    if (!makeSlowVolumesOnce())
        refillSlowVolumes();
}

void QWFileUtils::didMount()
{
    rebuildSlowVolumes();
}

void QWFileUtils::didUnmount()
{
    rebuildSlowVolumes();
}

QStringList QWFileUtils::slowVolumes()
{
    makeSlowVolumesOnce();
    SlowVolumes& list = slowVolumeList();
    std::lock_guard lock(list.lock);
    return list.paths;
}

double QWFileUtils::GBFreeOnHome()
{
    const QStorageInfo storage(StandardFolders::home());
    if (!storage.isValid())
        return 0.0;
    return double(storage.bytesAvailable()) / 1e9;
}

QString QWFileUtils::documentsFolder()
{
    const QString folder = StandardFolders::documents();
    if (!folder.isEmpty())
        return folder;
    return StandardFolders::expandTilde(QStringLiteral("~/Documents/"));
}

QString QWFileUtils::appSupportFolderBase()
{
    const QString folder = StandardFolders::applicationSupport();
    if (!folder.isEmpty())
        return folder;
    return StandardFolders::mapPath(QStringLiteral("~/Library/Application Support/"));
}

QString QWFileUtils::numberedFileName(const QString& fileName, int n)
{
    // The extension is what follows the last ".", unless that dot begins the name.
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    const QString number = QLatin1Char(' ') + QString::number(n);
    if (dot <= 0)
        return fileName + number;
    return fileName.left(dot) + number + fileName.mid(dot);
}

QString QWFileUtils::findUnusedPath(const QString& path)
{
    const auto exists = [](const QString& p) { return QFileInfo(p).exists() || QFileInfo(p).isSymLink(); };
    if (!exists(path))
        return path;
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const QString folder = path.left(slash + 1);
    const QString name = path.mid(slash + 1);
    for (int n = 1; n <= 1000; ++n) {
        const QString candidate = folder + numberedFileName(name, n);
        if (!exists(candidate))
            return candidate;
    }
    qWarning("findUnusedPath: every numbered name of %s is taken", qPrintable(path));
    return {};
}
