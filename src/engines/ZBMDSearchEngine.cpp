#include "engines/ZBMDSearchEngine.h"

#include "documents/ZBDocCache.h"
#include "documents/ZBImageSizeCache.h"
#include "documents/ZBPathCacheExcludeSet.h"
#include "documents/palettes/ZBPaletteCache.h"
#include "engines/ZBDocIdentitySet.h"
#include "engines/ZBMDResultsWalk.h"
#include "engines/ZBSearchEngineCache.h"
#include "platform/threads/ParallelFor.h"
#include "platform/threads/ProcessState.h"
#include "search/ZBMasterQuery.h"

#include <QDebug>
#include <QThread>

#include <utility>

namespace {

// Documents of one pass that may lack a palette or a pixel size before the query is started again
// carrying them.
constexpr qsizetype kMaxDocsMissingFacts = 500;
// Documents one thread offers their facts at a time.
constexpr qsizetype kOfferSpan = 256;
// Items of a pass's walk one thread takes at a time: all of them. Shared out in spans of 2,048
// among the helpers, a pass over 50,000 results took 15-25% less wall time in bench_engines
// (2.4-2.8 ms against 3.0-3.5) but 50-70% more CPU (4.8-5.9 ms against 3.0-3.6), and in warm
// starts of the program, whose other threads keep the cores busy, no less wall time.
constexpr qsizetype kWalkSpan = qsizetype(1) << 40;

// Offers each document the palette and pixel size its result carries: docs[k] was found by the
// result at foundAt[k] (an index into items, kept in 4 bytes rather than the item's 8 beside the
// document's: the pass's peak memory is counted per result). An offer touches its own document
// only, so the offers are shared out among ParallelFor's helpers: over 100,000 results they took
// 40-60 ms of the pass's 110-145 on the worker alone, much of it in new memory for the palettes.
// False when the program began terminating, which ends them at the next span.
bool offerFacts(const ZBDocRef* docs, const std::vector<quint32>& foundAt, const std::vector<MDItemRef>& items,
                ZBPaletteCache* palettes, ZBImageSizeCache* sizes)
{
    ParallelFor::run(qsizetype(foundAt.size()), kOfferSpan, [&](qsizetype from, qsizetype to) {
        if (gIsTerminating.load())
            return;
        for (qsizetype k = from; k < to; ++k) {
            ZBDoc& doc = *docs[k];
            const MDItem& item = *items[foundAt[size_t(k)]];
            if (palettes)
                palettes->setValueForDoc(doc, item);
            if (sizes)
                sizes->setValueForDoc(doc, item);
            doc.setOn(kQueryFactsOffered);
        }
    });
    return !gIsTerminating.load();
}

} // namespace

ZBSearchEngineCache& ZBMDSearchEngine::currentSearches()
{
    static ZBSearchEngineCache* cache = new ZBSearchEngineCache({10000, 30, 60.0});
    return *cache;
}

void ZBMDSearchEngine::stopAllQueries()
{
    currentSearches().removeAllSearchesWait();
}

ZBSearchEngineKey ZBMDSearchEngine::queryKey(const ZBSearchState& state, QStringList* scope)
{
    QStringList reduced = reduceScope(state.searchFoldersWhereSpotlightWorks());
    if (reduced.isEmpty())
        reduced = reduceScope(ZBSearchState::defaultScope());
    const QString query = state.mdQueryString();
    if (scope)
        *scope = reduced;
    if (query.isEmpty())
        return QString();
    return query + reduced.join(u',');
}

ZBSearchEngineRef ZBMDSearchEngine::doSearch(const ZBSearchStateRef& state, const ZBSearchEngineClientRef& client,
                                             Placement placement)
{
    if (!state)
        return nullptr;
    QStringList scope;
    const ZBSearchEngineKey key = queryKey(*state, &scope);
    if (key.isEmpty())
        return nullptr;
    const QString query = state->mdQueryString();
    return currentSearches().handOut(key, client, [&] { return make(query, scope, placement); }, false);
}

ZBSearchEngineRef ZBMDSearchEngine::searchEngineForSearchState(const ZBSearchState& state)
{
    const ZBSearchEngineKey key = queryKey(state, nullptr);
    return key.isEmpty() ? nullptr : currentSearches().searchEngine(key);
}

void ZBMDSearchEngine::removeClient(const ZBSearchEngineClient* client, const ZBSearchState& state)
{
    if (const ZBSearchEngineRef engine = searchEngineForSearchState(state))
        engine->removeClient(client);
}

MetadataQueryBatching ZBMDSearchEngine::batchingParamsForSearch()
{
    // The index's defaults raised to floors that deliver large batches.
    const MetadataQueryBatching defaults;
    MetadataQueryBatching batching;
    batching.firstMaxItems = std::max<qsizetype>(defaults.firstMaxItems, 500);
    batching.firstMaxMs = std::max(defaults.firstMaxMs, 1000);
    batching.progressMaxItems = std::max<qsizetype>(defaults.progressMaxItems, 50000);
    batching.progressMaxMs = std::max(defaults.progressMaxMs, 1500);
    batching.updateMaxItems = std::max<qsizetype>(defaults.updateMaxItems, 10000);
    batching.updateMaxMs = std::max(defaults.updateMaxMs, 2500);
    return batching;
}

ZBMDSearchEngine::ZBMDSearchEngine(QString queryString, QStringList searchScope)
    : _queryString(std::move(queryString)), _searchScope(std::move(searchScope))
{
}

ZBSearchEngineRef ZBMDSearchEngine::make(const QString& queryString, const QStringList& searchScope, Placement placement)
{
    auto engine = std::make_shared<ZBMDSearchEngine>(queryString, searchScope);
    engine->startSearchThread(placement);
    return engine;
}

void ZBMDSearchEngine::searchThreadContents()
{
    startMDQuery();
}

void ZBMDSearchEngine::startMDQuery()
{
    _mdResultsUpToDate = false;
    _pass = {};
    // Always named, whether the passes hand them on or not: naming them costs nothing until they
    // are read, and a pass that turns to prefetching then needs no second query (below).
    const QStringList values{QStringLiteral("kNembicPalette"), QStringLiteral("kMDItemPixelWidth"),
                             QStringLiteral("kMDItemPixelHeight")};
    if (ZBMasterQuery::masterQuery()) {
        if (MetadataQuery* master = ZBMasterQuery::masterQueryWhenReady())
            _mdQuery = MetadataQuery::createSubset(*master, _queryString, values);
    } else {
        _mdQuery = MetadataQuery::create(_queryString, values);
    }
    if (!_mdQuery) {
        // A text the index cannot parse (a typed raw query, or one longer than it compiles):
        // nothing to publish, and nothing more will come, so the engine is finished with no results.
        qWarning("Search engine: the index cannot run the query %s", qPrintable(_queryString.left(200)));
        setFailed(QStringLiteral("The index cannot run this search."));
        _mdQueryFinished.store(true);
        callDelegatesSearchProgress();
        callDelegatesSearchFinished();
        stopRunning();
        return;
    }
    _queriesMade.fetch_add(1);
    _mdQuery->setBatchingParameters(batchingParamsForSearch());
    // The pass reads the new results from the query: no list of each batch is made for it.
    QObject::connect(_mdQuery.get(), &MetadataQuery::batchHandedOut, _mdQuery.get(), [this] { progressMDQuery(); });
    QObject::connect(_mdQuery.get(), &MetadataQuery::finished, _mdQuery.get(), [this] { finishedMDQuery(); });
    if (!_searchScope.isEmpty())
        _mdQuery->setSearchScope(_searchScope);
    _mdQuery->setMaxCount(kMaxSpotlightResults);
    const bool started = _mdQuery->execute(MetadataQuery::Mode::Asynchronous, MetadataQuery::Updates::Once);
    if (!started) {
        qWarning("Search engine: the index query did not start: %s", qPrintable(_queryString));
        _mdQuery.reset();
        setFailed(QStringLiteral("The index did not start this search."));
        _mdQueryFinished.store(true);
        callDelegatesSearchProgress();
        callDelegatesSearchFinished();
        stopRunning();
    }
}

void ZBMDSearchEngine::progressMDQuery()
{
    if (gIsTerminating.load() || !keepQueryRunning())
        return;
    _mdResultsUpToDate = false;
    progressOrFinishedMDResults();
}

void ZBMDSearchEngine::finishedMDQuery()
{
    if (gIsTerminating.load() || !keepQueryRunning())
        return;
    // A pass cut short or restarted published nothing: its finish is not this query's to report.
    if (!_mdResultsUpToDate && !progressOrFinishedMDResults())
        return;
    _mdQueryFinished.store(true);
    _pass = {};
    // The query is inside its own signal: it is stopped now and deleted when the run ends. The
    // worker is given back before the clients hear, so a search started on the news finds it free.
    _mdQuery->stop();
    stopRunning();
    callDelegatesSearchFinished();
}

bool ZBMDSearchEngine::progressOrFinishedMDResults()
{
    const std::vector<MDItemRef>& items = _mdQuery->results();
    const size_t count = items.size();
    // A query run once only appends to its results, so a pass takes up where the last one ended;
    // should they ever have shrunk, the pass starts over.
    if (count < _pass.walked)
        _pass = {};
    // Sized for the whole first pass at once: growing batch by batch costs more than the pass.
    const size_t expected = std::max(count, size_t(std::max<qsizetype>(0, _mdQuery->firstPassCount())));
    if (!_pass.seen)
        _pass.seen = std::make_unique<ZBDocIdentitySet>(expected);
    _maxxedOutSpotlight.store(qsizetype(count) >= kMaxSpotlightResults);
    startingProgress();
    if (!_pass.excluded)
        _pass.excluded = std::make_unique<ZBPathCacheExcludeSet>(ZBPathCacheExcludeSet::dynamicallyExcludedFolders());
    ZBPaletteCache* const palettes = sMDXVPalettes;
    ZBImageSizeCache* const sizes = sMDImageSizes;
    const bool prefetch = _usingPrefetch.load();
    const QThread* const worker = QThread::currentThread();
    ZBMDResultsWalk walk{items, *_pass.excluded, *_pass.seen, [this, worker] {
        // The spans go on while the query does; the throttled reports go out from the worker.
        if (gIsTerminating.load() || !keepQueryRunning())
            return false;
        if (QThread::currentThread() == worker)
            handleProgress();
        return true;
    }};
    // A document the index has already offered its facts to would gain nothing from a second
    // offer: only the others make starting again worth it, from the 502nd of them on.
    walk.span = kWalkSpan;
    walk.countLacking = !prefetch && (palettes || sizes);
    walk.lackingBefore = _pass.missing;
    walk.lackingLimit = kMaxDocsMissingFacts + 2;
    const qsizetype docsBefore = _pass.docs.size();
    std::vector<quint32> foundAt;
    if (prefetch)
        foundAt.reserve(count - std::min(count, _pass.walked));
    switch (walk.walk(_pass.walked, qsizetype(expected), _pass.docs, prefetch ? &foundAt : nullptr)) {
    case ZBMDResultsWalk::End::Stopped:
        // What the walk placed in the set was never appended: a pass after it starts over.
        _pass = {};
        return false;
    case ZBMDResultsWalk::End::TooManyLackFacts:
        stopCurrentQueryStartOneWithPrefetch();
        // Once: with prefetching on, no pass starts over.
        return progressOrFinishedMDResults();
    case ZBMDResultsWalk::End::Walked:
        break;
    }
    _pass.missing += walk.lackingCounted;
    _pass.walked = count;
    if (!offerFacts(std::as_const(_pass.docs).constData() + docsBefore, foundAt, items, palettes, sizes))
        return false;
    // The published list shares the pass's; the next pass appends to a new one.
    setCurrentResults(_pass.docs);
    _mdResultsUpToDate = true;
    // The query evaluates its first pass whole and hands it out in batches on the next turns of
    // the loop: clients told of a batch whose rest is already found would order the results once
    // per batch. The batch is published; the report of the last one tells.
    if (count >= size_t(std::max<qsizetype>(0, _mdQuery->firstPassCount())))
        callDelegatesSearchProgress();
    return true;
}

void ZBMDSearchEngine::stopCurrentQueryStartOneWithPrefetch()
{
    // The query carries the palettes and sizes already: a new one would only find the same items
    // again, evaluating the whole search a second time (some 0.02-0.05 s over 100,000 images,
    // more on a busy machine, in every new process, whose caches are always cold). The pass
    // starts over at the first item instead, as a new query's first pass would. What the pass
    // found goes; its room stays (sized for the whole first pass, it took another 0.01-0.02 s
    // to fault in anew), and so do the folders left out.
    _usingPrefetch.store(true);
    _pass.walked = 0;
    _pass.missing = 0;
    _pass.seen->clear();
    _pass.docs.clear();
}

void ZBMDSearchEngine::cleanUpQuery()
{
    if (!_mdQuery)
        return;
    _mdQuery->stop();
    _mdQuery.reset();
}

void ZBMDSearchEngine::dealWithNoClients()
{
    if (!_mdQueryFinished.load())
        killQuery();
}
