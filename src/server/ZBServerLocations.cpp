// The locations list behind a window's folders section, and the folder search behind its filter.

#include "server/ZBServerLists.h"

#include "documents/ZBDocCache.h"
#include "engines/ZBBreloSearchEngine.h"
#include "engines/ZBMDSearchEngine.h"
#include "fileurls/zibUtils.h"
#include "locations/ZBScopeTokens.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/mdindex/queries/MetadataQuery.h"
#include "platform/threads/ProcessState.h"
#include "search/ZBLocationItem.h"
#include "search/ZBPredicateBuilder.h"
#include "server/ZBServer.h"
#include "server/ZBServerResults.h"
#include "volumes/PathUtils.h"

#include <QDebug>
#include <QDir>

namespace ZBServerLists {

using namespace ZBServerReplies;

namespace {

const QString kNavID = QString::fromLatin1(kNavCategory.ID);
// Where the client puts the percent-escaped path of the folder the user picked.
const QString kPathPlaceholder = QStringLiteral("xxx_path_xxx");
// The system's picture names of the two places.
const QString NSImageNameComputer = QStringLiteral("NSComputer");
const QString NSImageNameNetwork = QStringLiteral("NSNetwork");

// Real folders, scope tokens and the placeholder all go through here, so the placeholder ends up
// in the url where a real path would be.
QString constrainedURL(const ZBSearchState& state, const QStringList& folders)
{
    return state.searchStateWithNewContstraintFolders(folders)->urlFormattedQuery();
}

// These items carry a "filePath" and may get further keys from the caller, so they are built as a
// map and not through the longer form of addItem.
ZBReplyItem locationItem(const QString& title, const QString& url, const QString& count, const QString& filePath)
{
    return ZBReplyItem{{QStringLiteral("title"), title},
                       {QStringLiteral("url"), url},
                       {QStringLiteral("count"), count},
                       {QStringLiteral("filePath"), filePath}};
}

void locationsListHeader(ZBServerReply& args, const ZBBreloSearchEngine& engine, int32_t clientType)
{
    const ZBSearchState& state = *engine.searchState();
    setupStandardArgs(args, QStringLiteral("locationsList"), engine, clientType);
    args.insert(QStringLiteral("mainCategoryID"), kNavID);
    addCategory(kNavCategory, args);
    // The whole computer is given as a scope token and not as a path.
    args.insert(QStringLiteral("computerURL"), constrainedURL(state, {kMDQueryScopeComputer}));
    args.insert(QStringLiteral("templateURL"), constrainedURL(state, {kPathPlaceholder}));
    // Sent only when true; its absence means the search is not at its home location.
    if (engine.isHomeSearchState())
        args.insert(QStringLiteral("isHomeLocation"), QStringLiteral("YES"));
}

void addUpItem(ZBServerReply& args, const ZBBreloSearchEngine& engine, const ZBLocationItem& location,
               const QStringList& fullPaths)
{
    // No parents means there is nowhere to go up to, so both "upURL" and the item are left out.
    // The parents can be several folders, and the url then covers all of them.
    const std::optional<QStringList> parents = location.parentRawFolders();
    if (!parents)
        return;
    const QString url = constrainedURL(*engine.searchState(), *parents);
    args.insert(QStringLiteral("upURL"), url);
    // A path is given only when the location is exactly one folder; with none or several it stays
    // empty.
    const QString single = fullPaths.size() == 1 ? fullPaths.first() : QString(QLatin1String(""));
    // A preferred-locations item that comes down to "/" alone shows the display name of that path;
    // other locations show their own name.
    const QString title = location.isPreferredLocationsItem() && single == u"/" ? DisplayNameAtPathCaching(single)
                                                                               : location.displayName();
    // The item stands for the present location, so its count is that of the whole search.
    ZBReplyItem item = locationItem(title, url, QString::number(engine.resultCount()), single);
    // Clicking it leaves the present location for its parents, so it is marked as part of the
    // search.
    item.insert(QStringLiteral("clickRemoves"), QStringLiteral("yes"));
    addItem(args, item, kNavID);
}

void addFolderItems(ZBServerReply& args, ZBBreloSearchEngine& engine, const QStringList& folders)
{
    // The search without its folders, made once for the loop. Each item then adds its own folder
    // to it; starting from the present state would leave the old folder condition in the url as
    // well.
    const ZBSearchStateRef anywhere = engine.searchState()->searchStateWithNewContstraintFolders({});
    // The engine is given the whole list before the loop asks it for the folders one by one
    // through filesAtPath, so this call must stay ahead of the loop.
    engine.updateStoredFolderResults(folders);
    int counted = 0;
    for (const QString& folder : folders) {
        const qint64 stored = engine.filesAtPath(folder);
        // One fewer than the limit is listed: the count reaches it before the last would be added.
        if (++counted >= kMaxFolders)
            break;
        const ZBDocRef doc = ZBDocCache::docAtPath(folder);
        // A folder with no document is left out but has already been counted, so the list can end
        // up shorter than the limit allows.
        if (!doc)
            continue;
        const ZBSearchStateRef inFolder = anywhere->searchStateWithAND(*ZBLocationItem(QStringList{folder}).searchState());
        addItem(args, locationItem(doc->fsDisplayName(), inFolder->urlFormattedQuery(), QString::number(stored), folder),
                kNavID);
    }
}

void addComputerAndAnywhereCategory(ZBServerReply& args, const ZBSearchState& state)
{
    addCategory(kOtherPlacesCategory, args);
    const std::pair<QString, QString> places[] = {{kMDQueryScopeComputer, NSImageNameComputer},
                                                  {kMDQueryScopeNetwork, NSImageNameNetwork}};
    // Both tokens go through ZBLocationItem, which supplies the name to show and the paths for the
    // url. The image path is the prefix plus the picture name, as in
    // "/bq/di/namedImage/NSComputer", and the count is left empty.
    for (const auto& [token, image] : places) {
        const ZBLocationItem place(QStringList{token});
        addItem(args, place.displayName(), constrainedURL(state, place.rawPaths()),
                QStringLiteral("/bq/di/namedImage/") + image, QString(QLatin1String("")),
                QString::fromLatin1(kOtherPlacesCategory.ID));
    }
}

} // namespace

std::optional<QStringList> foldersMatching(const QString& filter, const QStringList& scope)
{
    // Quotes and backslashes are escaped so the filter stays one value; a "*" the user typed keeps
    // its meaning as a wildcard.
    const QString escaped = ZBPredicateBuilder::quoted(filter, ZBPredicateBuilder::Stars::Wildcards).mid(1).chopped(1);
    // The text from quoted() has lost its outer quotes above, as the query supplies its own. The
    // filter "a" becomes "a*" and "ab" becomes "*ab*". The length is taken from the filter before
    // escaping, so a lone quote still counts as one character.
    const QString pattern = (filter.size() > 1 ? QStringLiteral("*") : QString()) + escaped + u'*';
    // The "cd" after the value makes the comparison ignore case and diacritics.
    const QString text = QStringLiteral("(kMDItemContentType == \"public.folder\") && "
                                        "(kMDItemSupportFileType != MDSystemFile) && "
                                        "(kMDItemDisplayName == \"%1\"cd)")
                             .arg(pattern);
    std::unique_ptr<MetadataQuery> query = MetadataQuery::create(text);
    // nullopt is not the same as an empty list: on nullopt locationsList falls back to the
    // unfiltered folders, while an empty list is shown as no matches.
    if (!query)
        return std::nullopt;
    query->setSearchScope(ZBMDSearchEngine::reduceScope(scope));
    query->setMaxCount(kMaxFolders);
    // Runs synchronously, so the server thread waits here and the results can be read straight
    // after.
    if (!query->execute(MetadataQuery::Mode::Synchronous, MetadataQuery::Updates::Once))
        return std::nullopt;
    QStringList paths;
    for (qsizetype i = 0; i < query->resultCount(); ++i) {
        // A result without an item is skipped, so there can be fewer paths than results.
        if (const MDItemRef item = query->resultAtIndex(i))
            paths.append(item->path());
        // Checked at each result so that a long list does not hold up the end of the process; the
        // paths gathered so far are dropped.
        if (gIsTerminating.load())
            return std::nullopt;
    }
    return paths;
}

QStringList subPathsToShowUser(const QString& folder)
{
    QString shown = folder;
    if (UserDefaults::standardUserDefaults().boolForKey(QStringLiteral("VKUnifyIPhoto"))) {
        const QString library = zibUtils::iPhotoLibraryPath();
        // Both paths are cleaned first, so a trailing slash does not stop a match. Without the
        // test for an empty library path, an empty folder would match it and turn into
        // "/Originals".
        if (!library.isEmpty() && QDir::cleanPath(folder) == QDir::cleanPath(library))
            shown = QDir::cleanPath(library) + QStringLiteral("/Originals");
    }
    const ZBDocRef doc = ZBDocCache::docAtPath(shown);
    // A folder with no document gives an empty list and not an error.
    return doc ? doc->childDirectories(true) : QStringList();
}

void locationsList(ZBServerReply& args, ZBBreloSearchEngine& engine, int32_t clientType, const QString& filter)
{
    const ZBSearchState& state = *engine.searchState();
    locationsListHeader(args, engine, clientType);
    const ZBLocationItem location(state.constraintFolders());
    const QStringList fullPaths = location.fullPaths();
    // Sent only when the location is a single folder, as there is no one path to name otherwise.
    if (fullPaths.size() == 1)
        args.insert(QStringLiteral("locationPath"), fullPaths.first());

    // Stays unset both when there is no filter and when the folder search failed, so one fallback
    // serves the two cases.
    std::optional<QStringList> folders;
    if (!filter.isEmpty())
        folders = foldersMatching(filter, fullPaths);
    // A single folder is opened up into its sub-folders. Several folders are listed themselves,
    // and with none the list is empty.
    if (!folders)
        folders = fullPaths.size() == 1 ? subPathsToShowUser(fullPaths.first()) : fullPaths;

    args.insert(QStringLiteral("sectionSummary"), serverString(QStringLiteral("ZBLocationMenuTitle")));
    // Added ahead of the folders, so the way up is the first item of the section.
    addUpItem(args, engine, location, fullPaths);
    addFolderItems(args, engine, *folders);
    // The computer and network places are offered only at the home location.
    if (location.isHomeItem())
        addComputerAndAnywhereCategory(args, state);
    organizeCategories(args);
}

void locationsList(ZBServerReply& args)
{
    const QString filter = ZBServer::valueForArg(QStringLiteral("filter"), args.value(QStringLiteral("query")).toString());
    if (const auto engine = ZBServerResults::replyEngine(args))
        locationsList(args, *engine, ZBServer::clientType(args), filter);
}

} // namespace ZBServerLists
