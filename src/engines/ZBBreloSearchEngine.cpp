#include "engines/ZBBreloSearchEngine.h"

#include "documents/ZBDocCaches.h"
#include "engines/ZBFileSearchEngine.h"
#include "engines/ZBMDSearchEngine.h"
#include "engines/ZBResultFacts.h"
#include "engines/ZBSearchEngineCache.h"
#include "locations/ZBSearchFolders.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/notifications/NotificationCenter.h"
#include "platform/paths/StandardFolders.h"
#include "platform/threads/DetachedThread.h"
#include "platform/threads/ProcessState.h"
#include "search/ZBMasterQuery.h"
#include "foundation/ZBTimer.h"

#include <QThread>

namespace {

// Bits of the halves asked for and of those whose finish was handled.
constexpr int kIndexHalf = 1;
constexpr int kFolderHalf = 2;

ZBSearchStateRef noMetaState(const ZBSearchState& state)
{
    ZBSearchStateRef plain = state.searchStateWithAllMetaRemoved();
    if (!plain->goodEnoughToPerformSearch())
        plain = plain->searchStateWithNewFinderListing(true, false);
    return plain;
}

// Whether some folder of the state lies in the index's roots (a state without folders searches
// the home folder, which does).
bool scopeInIndex(const ZBSearchState& state)
{
    ZBSearchFolders& folders = ZBSearchFolders::instance();
    const QStringList paths = state.isFileListSearch() ? state.searchFoldersToUseForMDQuery()
                                                       : folders.actualPaths(state.constraintFolders());
    if (paths.isEmpty())
        return true;
    const QStringList roots = folders.trackingFolders();
    for (const QString& path : paths) {
        for (const QString& root : roots) {
            if (path == root || ZBSearchFolders::path(path, root))
                return true;
        }
    }
    return false;
}

} // namespace

ZBSearchEngineCache& ZBBreloSearchEngine::currentSearches()
{
    static ZBSearchEngineCache* cache = new ZBSearchEngineCache({13000, 100, 240.0});
    return *cache;
}

ZBSearchEngineKey ZBBreloSearchEngine::searchEngineKey(const ZBSearchState& state, int32_t clientType)
{
    return state.urlFormattedQuery() + QString::number(clientType);
}

ZBSearchEngineRef ZBBreloSearchEngine::doSearch(const ZBSearchStateRef& state, const ZBSearchEngineClientRef& client,
                                                int32_t clientType)
{
    if (!state)
        return nullptr;
    return currentSearches().handOut(searchEngineKey(*state, clientType), client,
                                     [&] { return make(state, clientType); }, false);
}

ZBBreloSearchEngine::ZBBreloSearchEngine(ZBSearchStateRef state, int32_t clientType)
    : _searchState(std::move(state)), _searchStateWithNoMeta(noMetaState(*_searchState)), _clientType(clientType)
{
}

ZBBreloSearchEngine::~ZBBreloSearchEngine()
{
    for (int token : _defaultsObservers)
        UserDefaults::standardUserDefaults().removeObserver(token);
    for (int token : _notificationObservers)
        NotificationCenter::defaultCenter().removeObserver(token);
}

std::shared_ptr<ZBBreloSearchEngine> ZBBreloSearchEngine::make(const ZBSearchStateRef& state, int32_t clientType)
{
    auto engine = std::make_shared<ZBBreloSearchEngine>(state, clientType);
    engine->observeChanges();
    engine->startSearchThread();
    return engine;
}

std::shared_ptr<ZBBreloSearchEngine> ZBBreloSearchEngine::self()
{
    return std::static_pointer_cast<ZBBreloSearchEngine>(shared_from_this());
}

void ZBBreloSearchEngine::observeChanges()
{
    const std::weak_ptr<ZBBreloSearchEngine> weak = self();
    for (const char* key : {"ZBSearchFolders", "ZBSearchStateAlwaysSearchSystemFiles", "ZBCloudKeywords",
                            "ZBMaximumNumberOfTags"}) {
        _defaultsObservers.push_back(UserDefaults::standardUserDefaults().addObserver(QString::fromLatin1(key), [weak](const QString&) {
            if (const auto engine = weak.lock())
                engine->setValid(false);
        }));
    }
    _notificationObservers.push_back(NotificationCenter::defaultCenter().addObserver(
        QStringLiteral("tagsAttributeCacheChanged_Server"), {}, [weak](const Notification&) {
            // Posted when a document's values leave the attribute caches: its rating goes with
            // its tags, and a rating count built before the new value came would stay for good.
            if (const auto engine = weak.lock()) {
                engine->tagsChanged();
                engine->ratingsChanged();
            }
        }));
    _notificationObservers.push_back(NotificationCenter::defaultCenter().addObserver(
        QStringLiteral("server_palettesCalculated"), {}, [weak](const Notification&) {
            if (const auto engine = weak.lock())
                engine->palettesChanged();
        }));
}

// --- The halves -----------------------------------------------------------------------------------

void ZBBreloSearchEngine::searchThreadContents()
{
    const ZBSearchEngineClientRef client = self();
    const ZBSearchEngineRef fileEngine = ZBFileSearchEngine::doSearch(_searchStateWithNoMeta, client);
    // Outside the index's roots the index has nothing to say; the folder half serves the search.
    const bool askIndex = !fileEngine || scopeInIndex(*_searchStateWithNoMeta);
    // Alone, a new index half runs on this worker: its reports reach this engine with no other
    // thread woken. Beside a folder half it gets a worker of its own, since waiting for the master
    // query there would hold up the folder half's reports.
    const Placement placement = fileEngine ? Placement::OwnWorker : Placement::CallersWorker;
    const ZBSearchEngineRef mdEngine = askIndex ? ZBMDSearchEngine::doSearch(_searchStateWithNoMeta, client, placement)
                                                : nullptr;
    {
        const std::lock_guard<std::mutex> guard(_halvesLock);
        _mdEngine = mdEngine;
        _fileEngine = fileEngine;
    }
    if (!mdEngine)
        _mdQuerySearchDone.store(true);
    if (!fileEngine)
        _fileListSearchDone.store(true);
    // Finishes may already be queued to this thread; they are handled after this returns.
    _halvesAsked.store((mdEngine ? kIndexHalf : 0) | (fileEngine ? kFolderHalf : 0));
    if (!mdEngine && !fileEngine) {
        // Nothing to ask: an empty search, finished at once. Every list is told, as at the end
        // of a caching pass: a window may have asked before this ran and hold "not done".
        setCurrentResults({});
        _allPathsAndTagsCalculated.store(true);
        logSearchDone();
        callDelegatesSearchFinished();
        stopRunning();
    }
}

ZBSearchEngineRef ZBBreloSearchEngine::mdQueryEngine() const
{
    const std::lock_guard<std::mutex> guard(_halvesLock);
    return _mdEngine;
}

ZBSearchEngineRef ZBBreloSearchEngine::fileSearchEngine() const
{
    const std::lock_guard<std::mutex> guard(_halvesLock);
    return _fileEngine;
}

void ZBBreloSearchEngine::searchProgress(const ZBSearchEngineRef& engine)
{
    if (wasKilled() || gIsTerminating.load())
        return;
    const bool fromIndex = engine == mdQueryEngine();
    if (!fromIndex && _mdHalfReported.load())
        return;   // the index half's results stand; the folder listing does not replace them
    if (fromIndex)
        _mdHalfReported.store(true);
    quint64 generation = 0;
    const ZBDocList reported = engine->currentResults(&generation);
    if (_lastReport.half == engine.get() && _lastReport.generation == generation && _lastReport.sortedCorrectly)
        return;   // nothing new since the list last ordered
    ZBDocList docs;
    if (fromIndex && _searchState->needsDocFilterAfterMDQuery()) {
        docs.reserve(reported.size());
        for (const ZBDocRef& doc : reported) {
            if (_searchState->docPassesMDQuery(*doc))
                docs.append(doc);
        }
    } else {
        docs = reported;
    }
    if (UserDefaults::standardUserDefaults().boolForKey(QStringLiteral("VKIncludeIPhotoImages")))
        docs = removeOriginalsThatAreInModified(docs);
    _lastReport = {engine.get(), generation, sortAndSetResults(std::move(docs))};
    foldersChanged();
    fileTypesChanged();
    palettesChanged();
    sizesChanged();
    ratingsChanged();
    resultsChanged();
    callDelegatesSearchProgress();
}

void ZBBreloSearchEngine::searchFinished(const ZBSearchEngineRef& engine)
{
    if (wasKilled() || gIsTerminating.load())
        return;
    const bool fromIndex = engine == mdQueryEngine();
    if (engine->hasFailed())
        halfFailed(fromIndex ? "The index could not run this search." : "The folders of this search could not be listed.");
    if (fromIndex)
        _mdQuerySearchDone.store(true);
    else if (engine == fileSearchEngine())
        _fileListSearchDone.store(true);
    else
        return;   // a half this engine no longer uses
    if (_resultsSortedCorrectlyAtLastProgress.load())
        announceAll(true);
    else
        searchProgress(engine);
    // The half's results are final here: whether their facts need caching is the pass's question.
    _halvesReported.fetch_or(fromIndex ? kIndexHalf : kFolderHalf);
    startCaching();
}

void ZBBreloSearchEngine::scannedALotOfDocs(const ZBSearchEngineRef&)
{
    callDelegatesScannedALotOfDocs();
}

void ZBBreloSearchEngine::halfFailed(const QString& why)
{
    if (hasFailed())
        return;
    setFailed(why);
    _messages.addMessage(QStringLiteral("searchFailed"), why);
    qWarning("Search engine: %s (%s)", qPrintable(why), qPrintable(_searchState->urlFormattedQuery().left(200)));
}

bool ZBBreloSearchEngine::halvesReported() const
{
    const int asked = _halvesAsked.load();
    return asked >= 0 && (_halvesReported.load() & asked) == asked;
}

bool ZBBreloSearchEngine::searchFinished() const
{
    // A search that cannot run is done: nothing more will come of it.
    return hasFailed() || (_mdQuerySearchDone.load() && _fileListSearchDone.load() && _allPathsAndTagsCalculated.load());
}

void ZBBreloSearchEngine::announceAll(bool withTags)
{
    foldersChanged();
    fileTypesChanged();
    palettesChanged();
    sizesChanged();
    ratingsChanged();
    if (withTags)
        tagsChanged();
    resultsChanged();
}

// --- Background caching -------------------------------------------------------------------------------

namespace {

// Whether a caching pass would fill in some fact of the results.
bool resultsLackCachedFacts(const ZBDocList& docs)
{
    for (qsizetype i = 0; i < docs.size(); ++i) {
        prefetchAhead(docs, i);
        const ZBDoc& doc = *docs[i];
        if (!doc.pathCacheAttached() || !doc.utiTagNameIfCached() || !doc.paletteSet() || !doc.imageSizeSet())
            return true;
    }
    return false;
}

} // namespace

void ZBBreloSearchEngine::startCaching()
{
    _allPathsAndTagsCalculated.store(false);
    _cachingPasses.fetch_add(1);
    // Results whose facts are all known already (a search run before, or one the index half
    // offered them to) need no pass once the caches' first runs are over: the results were just
    // ordered on this thread, so the look costs far less than a thread and a walk over them on
    // another core.
    if (ZBMDAttributeCache::allCachingDone() && !resultsLackCachedFacts(currentResults())) {
        endCachingPass();
        return;
    }
    const auto engine = self();
    if (!startDetachedThread(QStringLiteral("Search caching"), [engine] { engine->cacheDocPaths(); },
                             ThreadCounting::NotCounted)) {
        _cachingPasses.fetch_sub(1);
    }
}

void ZBBreloSearchEngine::passBeginsFilling()
{
    _passesFilling.fetch_add(1);
}

bool ZBBreloSearchEngine::passEndsFilling()
{
    _passesFilling.fetch_sub(1);
    return _factsLeftToPass.exchange(false);
}

void ZBBreloSearchEngine::cacheDocPaths()
{
    passBeginsFilling();
    // The caches' first runs must be over, or the facts read now would be read again.
    if (ZBMasterQuery::masterQuery())
        ZBMasterQuery::masterQueryWhenReady();
    while (!ZBMDAttributeCache::allCachingDone() && !gIsTerminating.load() && !wasKilled())
        QThread::msleep(100);
    ZBTimer timer;
    bool paths = false, types = false, palettes = false, sizes = false;
    // The worker may publish a newer half's results meanwhile; this pass orders the ones it cached
    // and publishes them only while they are still the results of the moment.
    quint64 generation = 0;
    const ZBDocList docs = currentResults(&generation);
    for (const ZBDocRef& doc : docs) {
        if (gIsTerminating.load() || wasKilled()) {
            // Cut short: the facets built without what it was to fill are not left standing.
            if (passEndsFilling()) {
                foldersChanged();
                fileTypesChanged();
            }
            _cachingPasses.fetch_sub(1);
            return;
        }
        paths |= doc->updatePathCache();
        types |= doc->updateUTI();
        palettes |= doc->loadPalette();
        sizes |= doc->cacheImageSize();
        if (timer.elapsedSeconds() > 2.5) {
            if (paths)
                foldersChanged();
            if (types)
                fileTypesChanged();
            if (palettes)
                palettesChanged();
            if (sizes)
                sizesChanged();
            timer.reset();
            paths = types = palettes = sizes = false;
        }
    }
    if (passEndsFilling())
        paths = types = true;
    if (paths)
        foldersChanged();
    if (types)
        fileTypesChanged();
    if (palettes) {
        if (sortDependingOnPaletteMatch())
            sortAndSetResultsIfStill(docs, generation);
        palettesChanged();
    }
    if (sizes) {
        if (sortDependingOnSize())
            sortAndSetResultsIfStill(docs, generation);
        sizesChanged();
    }
    endCachingPass();
}

void ZBBreloSearchEngine::endCachingPass()
{
    // The worker is given back before the finish shows, so a search started on seeing it finds
    // the worker free rather than starting another.
    if (_mdQuerySearchDone.load() && _fileListSearchDone.load())
        stopRunning();
    // The last pass to end tells; an earlier pass ending after a later one began says nothing.
    if (_cachingPasses.fetch_sub(1) == 1) {
        _allPathsAndTagsCalculated.store(true);
        // Logged only once the search shows finished: a window that polled between the halves'
        // last changes and this moment holds replies that say "not done", and no later change
        // of their lists might ever come to make it ask again.
        logSearchDone();
    } else {
        resultsChanged();
    }
    callDelegatesSearchFinished();
}

// --- Refresh, kill, state questions -----------------------------------------------------------------

void ZBBreloSearchEngine::refreshSearch()
{
    setValid(false);
    if (const ZBSearchEngineRef md = mdQueryEngine())
        md->refreshSearch();
    if (const ZBSearchEngineRef files = fileSearchEngine())
        files->refreshSearch();
}

void ZBBreloSearchEngine::killQuery()
{
    ZBSearchEngineRef md, files;
    {
        const std::lock_guard<std::mutex> guard(_halvesLock);
        md = _mdEngine;
        files = _fileEngine;
    }
    if (md)
        md->removeClient(this);
    if (files)
        files->removeClient(this);
    ZBSearchEngine::killQuery();
}

bool ZBBreloSearchEngine::resultsAreFinderListing() const
{
    return !_searchState->goodEnoughToPerformSearch() || _searchState->isFinderListing();
}

bool ZBBreloSearchEngine::isHomeSearchState() const
{
    if (_searchState->goodEnoughToPerformSearch())
        return false;
    const QStringList folders = _searchState->constraintFolders();
    if (folders.isEmpty())
        return true;
    return StandardFolders::expandTilde(folders.last())
           == StandardFolders::expandTilde(ZBSearchFolders::instance().homeFolder());
}

// --- Change log ---------------------------------------------------------------------------------------

QList<ZBEngineMessage> ZBBreloSearchEngine::getMessagesSince(double time) const
{
    return ::getMessagesSince(_messages, time);
}
