/*
 * Turns the places a search can name into folders as they stand at the moment: actualPath sends a
 * raw path or token to the volume lists, the index roots, the home folder or the Filed Documents
 * folders, and the parent lookup builds on that result. The volume lists are made on first request
 * and kept until a mount change drops them all. One shared instance holds them and follows mounts
 * and the stored search folders; its constructor runs inside instance(), so code reached from
 * there must not call instance() itself.
 */
#include "locations/ZBSearchFolders.h"

#include "fileddocuments/QWFiledDocuments.h"
#include "volumes/QWFileUtils.h"
#include "volumes/PathUtils.h"
#include "volumes/Volumes.h"
#include "locations/ZBScopeTokens.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/mdindex/index/MDIndex.h"
#include "platform/mounts/MountWatcher.h"
#include "platform/paths/PathNames.h"
#include "platform/paths/StandardFolders.h"
#include "foundation/NSStringRusksAdditions.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

namespace {

const QString kAppFolderNameInAppSupport = QStringLiteral("vosk");

QString homeDirectory()
{
    return StandardFolders::home();
}

bool isFolderPath(const QString& raw)
{
    return raw.startsWith(u'/') || raw.startsWith(QLatin1String("~/"));
}

// The month folder that holds a day folder (year/month/day).
QString monthFolderOf(const QString& dayFolder)
{
    return PathNames::parentOf(dayFolder);
}

} // namespace

ZBSearchFolders& ZBSearchFolders::instance()
{
    // Both observers are added after the constructor has returned, so no callback meets a
    // half-built object.
    static ZBSearchFolders* sInstance = [] {
        auto* folders = new ZBSearchFolders;   // never freed: engine threads read it until exit
        MountWatcher::addObserver([folders] { folders->didMount(); });
        UserDefaults::standardUserDefaults().addObserver(QStringLiteral("ZBSearchFolders"),
                                                         [folders](const QString&) { folders->rebuildSearchFoldersList(); });
        return folders;
    }();
    return *sInstance;
}

ZBSearchFolders::ZBSearchFolders()
{
    // The alias records have to be in place before the rebuild, which looks up moved folders
    // through them and remembers each failure.
    readAliasFile();
    rebuildSpotlightAndSearchFolderAvailability();
}

QString ZBSearchFolders::appSupportFolder()
{
    const QString folder = QWFileUtils::appSupportFolderBase() + u'/' + kAppFolderNameInAppSupport;
    CreateDirectoriesAtPath(folder);
    return folder;
}

bool ZBSearchFolders::isPreferredLocation(const QString& string)
{
    return string == ZBPrefLoc || string == ZBQueryScopePreferredLocations;
}

QStringList ZBSearchFolders::actualPath(const QString& raw)
{
    if (isFolderPath(raw))
        return {StandardFolders::expandTilde(raw)};
    if (raw == ZBQueryScopeEverywhere) {
        QStringList folders = mountedVolumes();
        folders.append(homeDirectory());
        if (QWFiledDocuments::usesFiledDocuments())
            folders.append(QWFiledDocuments::filedDocumentsRoot());
        return folders;
    }
    if (isPreferredLocation(raw))
        return trackingFolders();
    if (raw == kMDQueryScopeHome)
        return {homeDirectory()};
    if (raw == kMDQueryScopeNetwork)
        return mountedNetworkVolumes();
    // The volume list comes back by value, so appending home leaves the cached one alone.
    if (raw == kMDQueryScopeComputer)
        return mountedLocalVolumes() << homeDirectory();
    if (raw.startsWith(ZBQueryScopeFiledDocuments))
        return filedDocumentsFolders(raw);
    return {};
}

QStringList ZBSearchFolders::actualPaths(const QStringList& raws)
{
    QStringList folders;
    for (const QString& raw : raws)
        folders.append(actualPath(raw));
    return folders;
}

QStringList ZBSearchFolders::trackingFolders()
{
    return MDIndex::shared().roots();
}

QStringList ZBSearchFolders::cachedVolumes(std::optional<QStringList>& slot, QStringList (*make)())
{
    {
        std::lock_guard guard(_volumesLock);
        if (slot)
            return *slot;
    }
    // Made outside the lock: the spotlightable list looks at the volumes' roots.
    QStringList made = make();
    std::lock_guard guard(_volumesLock);
    // Another thread may have filled the slot meanwhile; its list is kept and this one dropped, so
    // both callers get the same answer.
    if (!slot)
        slot = std::move(made);
    return *slot;
}

QStringList ZBSearchFolders::mountedVolumes()
{
    return cachedVolumes(_mountedVolumes, &MountedVolumes);
}

QStringList ZBSearchFolders::mountedLocalVolumes()
{
    return cachedVolumes(_localVolumes, &MountedLocalVolumes);
}

QStringList ZBSearchFolders::mountedNetworkVolumes()
{
    return cachedVolumes(_networkVolumes, &MountedNetworkVolumes);
}

QStringList ZBSearchFolders::mountedLocalSpotlightableVolumes()
{
    return cachedVolumes(_spotlightableVolumes, &MountedLocalSpotlightableVolumes);
}

bool ZBSearchFolders::isOnOtherVolume(const QString& path)
{
    for (const QString& volume : mountedVolumes()) {
        // The root volume contains every absolute path, so counting it would make this true
        // everywhere. "/media/Disk/a" matches a mounted "/media/Disk"; a home folder on the root
        // file system matches nothing.
        if (volume != u"/" && PathNames::isSameOrBelow(path, volume))
            return true;
    }
    return false;
}

void ZBSearchFolders::didMount()
{
    {
        std::lock_guard guard(_volumesLock);
        _mountedVolumes.reset();
        _localVolumes.reset();
        _networkVolumes.reset();
        _spotlightableVolumes.reset();
    }
    rebuildSearchFoldersList();
    rebuildSpotlightAndSearchFolderAvailability();
}

QStringList ZBSearchFolders::filedDocumentsFolders(const QString& token, const QDateTime& now)
{
    if (token == ZBQueryScopeFiledDocuments)
        return {QWFiledDocuments::filedDocumentsRoot()};
    // Today's folder is given even when it does not exist yet, unlike the past days below, which
    // are tested.
    if (token == ZBQueryScopeFiledDocumentsFiledToday)
        return {QWFiledDocuments::currentFiledDocumentsPath(now)};
    if (token == ZBQueryScopeFiledDocumentsFiledPast7Days) {
        QStringList days;
        for (int i = 0; i < 7; ++i) {
            // Steps of 86400 seconds, from 0 to 6 days back, newest first: on 3 May the dates run
            // from 3 May to 27 April.
            const QString day = QWFiledDocuments::filedDocumentsPathForDate(now.addSecs(-qint64(i) * 86400));
            if (QFileInfo(day).isDir())
                days.append(day);
        }
        return days;
    }
    if (token == ZBQueryScopeFiledDocumentsFiledThisMonth) {
        QStringList months{monthFolderOf(QWFiledDocuments::currentFiledDocumentsPath(now))};
        for (int i = 0; i < 3 && months.size() < 2; ++i) {
            // Steps of 1728000 seconds, 20 days, look for one earlier month beside the current
            // one. On 10 March the second round lands in February; on 25 March it is still March,
            // and the third, 40 days back, finds February. The loop ends once two months are held.
            const QString month = monthFolderOf(QWFiledDocuments::filedDocumentsPathForDate(now.addSecs(-qint64(i) * 1728000)));
            if (!months.contains(month) && QFileInfo(month).isDir())
                months.append(month);
        }
        return months;
    }
    return {};
}

std::optional<QStringList> ZBSearchFolders::parentRawPathsForPathDeepStyle(const QString& raw)
{
    if (raw == u"/")
        return std::nullopt;
    const QStringList expanded = actualPath(raw);
    if (expanded.size() != 1)
        return std::nullopt;
    // Roots are compared as plain strings below, so a trailing "/" or a ".." has to go first.
    const QString p = QDir::cleanPath(expanded.first());
    if (p == u"/")
        return std::nullopt;
    const QString q = PathNames::parentOf(p);
    const QStringList tracking = trackingFolders();
    QString found;
    // A root's parent counts only if another root contains that root; for other folders the parent
    // itself must be a root or lie below one. With the single root "/data", "/data/a/b" gives
    // "/data/a" and "/data/a" gives "/data", while "/data" and "/srv/x" lead to the token for all
    // roots.
    if (tracking.contains(p))
        found = trackingFolderThatIsParentOf(p);
    else if (tracking.contains(q))
        return QStringList{q};
    else
        found = trackingFolderThatIsParentOf(q);
    if (found.isNull())
        return QStringList{ZBPrefLoc};
    return QStringList{q};
}

QStringList ZBSearchFolders::parentFullPathsForPathDeepStyle(const QString& raw)
{
    const std::optional<QStringList> parent = parentRawPathsForPathDeepStyle(raw);
    return parent ? actualPaths(*parent) : QStringList();
}

QString ZBSearchFolders::trackingFolderThatIsParentOf(const QString& p)
{
    for (const QString& folder : trackingFolders()) {
        if (path(p, folder))
            return folder;
    }
    return QString();
}

bool ZBSearchFolders::pathIsInTrackingFolders(const QString& p)
{
    const QStringList tracking = trackingFolders();
    return tracking.contains(p) || !trackingFolderThatIsParentOf(p).isNull();
}

QString ZBSearchFolders::homeFolder()
{
    // A stored folder that is gone gives way to "~" without touching the default, so it counts
    // again once it is back.
    const QString stored = UserDefaults::standardUserDefaults().stringForKey(QStringLiteral("ZBHomeFolder"));
    if (!stored.isEmpty() && QFileInfo::exists(StandardFolders::expandTilde(stored)))
        return stored;
    return QStringLiteral("~");
}

QString ZBSearchFolders::urlForFolder(const QString& folder)
{
    return QStringLiteral("con=") + stringByAddingPercentEscapesURLArgument(folder);
}

QString ZBSearchFolders::homeFolderURL()
{
    // A bare "~" names no folder in a search, so the home location goes out expanded.
    return urlForFolder(StandardFolders::expandTilde(homeFolder()));
}

bool ZBSearchFolders::pathOKToAddToSearchFolders(const QString& p)
{
    // Only the volume is tested here; addSearchFolder also asks for an existing directory.
    return !IsNetworkVolume(StandardFolders::expandTilde(p));
}

bool ZBSearchFolders::proposedHomeLocationIsOK(const QString& p)
{
    const QString expanded = StandardFolders::expandTilde(p);
    return IsDirectory(expanded) && !IsNetworkVolume(expanded);
}
