/*
 * Describes one search location by its raw paths, fixed at construction, and works out the rest
 * from them on each call. The search state takes the raw paths as they are, while the real folders
 * come from ZBSearchFolders. The tests for special places and the displayed name rest on comparing
 * a single raw path with a known token or folder.
 */
#include "search/ZBLocationItem.h"

#include "volumes/PathUtils.h"
#include "fileurls/zibUtils.h"
#include "locations/ZBScopeTokens.h"
#include "locations/ZBSearchFolders.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/paths/StandardFolders.h"
#include "platform/strings/StringTables.h"

namespace {

QString serverString(const char* key)
{
    const QString text = StringTables::stringIfPresent(QString::fromLatin1(key), QStringLiteral("ServerStrings"));
    return text.isNull() ? QString(QLatin1String("")) : text;
}

} // namespace

ZBLocationItem::ZBLocationItem(const QStringList& folders, const QString& displayNameOverride)
    : _displayName(displayNameOverride)
{
    const QStringList raws = folders.isEmpty() ? QStringList{ZBSearchFolders::instance().homeFolder()} : folders;
    for (const QString& raw : raws)
        _rawPaths.append(StandardFolders::expandTilde(raw));
}

// Resolved anew on each call, so the answer follows what ZBSearchFolders gives at that moment.
QStringList ZBLocationItem::fullPaths() const
{
    return ZBSearchFolders::instance().actualPaths(_rawPaths);
}

ZBSearchStateRef ZBLocationItem::searchState() const
{
    return ZBSearchState::blankSearchState()->searchStateWithNewContstraintFolders(_rawPaths);
}

std::optional<QStringList> ZBLocationItem::parentRawFolders() const
{
    // Several folders have no common step up, so they lead to the preferred locations.
    if (_rawPaths.size() != 1)
        return QStringList{ZBPrefLoc};
    std::optional<QStringList> parent = ZBSearchFolders::instance().parentRawPathsForPathDeepStyle(_rawPaths.first());
    if (parent && parent->size() == 1 && UserDefaults::standardUserDefaults().boolForKey(QStringLiteral("VKUnifyIPhoto"))) {
        // The up step from a photo library's Originals folder lands on the library as a whole.
        const QString library = zibUtils::iPhotoLibraryPath();
        // If the step up gives L/Originals and L is the library, the answer is L.
        if (!library.isEmpty() && parent->first() == library + QStringLiteral("/Originals"))
            return QStringList{library};
    }
    return parent;
}

// Compares the text as it stands, and a location of several folders matches nothing.
bool ZBLocationItem::isExactly(const QString& raw) const
{
    return _rawPaths.size() == 1 && _rawPaths.first() == raw;
}

bool ZBLocationItem::isHomeItem() const
{
    // Expanded just as the constructor does it; otherwise a home folder given with "~" would never
    // match.
    return isExactly(StandardFolders::expandTilde(ZBSearchFolders::instance().homeFolder()));
}

bool ZBLocationItem::isPreferredLocationsItem() const
{
    return isExactly(ZBPrefLoc);
}

bool ZBLocationItem::isNetworkItem() const
{
    return isExactly(kMDQueryScopeNetwork);
}

bool ZBLocationItem::isEverywhereItem() const
{
    return isExactly(ZBQueryScopeEverywhere);
}

bool ZBLocationItem::isComputerItem() const
{
    return isExactly(kMDQueryScopeComputer);
}

bool ZBLocationItem::isUsersHomeDirectory() const
{
    // The account's own home directory, whereas isHomeItem asks for the home folder that
    // ZBSearchFolders gives; the two may differ.
    return isExactly(StandardFolders::home());
}

QString ZBLocationItem::mostImportantPath() const
{
    const QStringList full = fullPaths();
    return full.isEmpty() ? QString(QLatin1String("")) : full.first();
}

QString ZBLocationItem::placeName() const
{
    // Only a single absolute path gets a display name; tokens and groups of folders show their
    // first real path.
    if (_rawPaths.size() == 1 && _rawPaths.first().startsWith(u'/'))
        return DisplayNameAtPathCaching(_rawPaths.first());
    return mostImportantPath();
}

// A name given to the constructor wins, then the special places, then the place itself.
QString ZBLocationItem::displayName() const
{
    if (!_displayName.isNull())
        return _displayName;
    if (isNetworkItem())
        return serverString("ZBSpotlightSearchNetwork");
    if (isEverywhereItem())
        return serverString("ZBSearchEverywhere");
    if (isComputerItem())
        return serverString("ZBSpotlightSearchComputer");
    if (isUsersHomeDirectory())
        return serverString("ZBSearchHome");
    if (isPreferredLocationsItem())
        return serverString("ZBSearchPreferredLocations");
    // The plus sign stands for the further folders: /A and /B, if they resolve to themselves, show
    // as "/A +".
    return _rawPaths.size() > 1 ? placeName() + QStringLiteral(" +") : placeName();
}
