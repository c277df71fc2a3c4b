#pragma once

// The index half of a search: one index query for one query text and one reduced scope, a subset
// of the master query when there is one, run once (no live updates) on the engine's worker. Each
// progress and the finish publish the query's current items as documents, leaving out those in
// dynamically excluded folders; a pass walks only the items that came since the last one (a query
// run once only appends). Clients hear of a first-pass batch only once the batches the query
// has already found are all published, so they do not order the same results once per batch.
// Engines are cached by query text and scope, so requests that differ only in what the index does
// not see share one query.
//
// While the documents' palettes and pixel sizes are mostly unknown (more than 501 of the query's
// results), the engine starts its pass over once with prefetching: walking the results from the
// first again, it hands the values the query carries to the palette and size caches. The query
// carries them from its start, so starting over needs no second query. A document whose values
// have been offered so no longer counts as unknown, so later engines do not start over for it.
//
// Threads: the query lives on the worker, so its signals and every pass run there one at a time;
// a prefetching pass shares its offers of facts out among ParallelFor's helpers and waits for them.
// Waiting for the master query is the only wait of its run; an engine that asks for it where no
// other half reports may have it share its own worker.

#include "documents/ZBPathCacheExcludeSet.h"
#include "engines/ZBDocIdentitySet.h"
#include "engines/ZBSearchEngine.h"
#include "platform/mdindex/queries/MetadataQuery.h"
#include "search/ZBSearchState.h"

#include <memory>

class ZBSearchEngineCache;

inline constexpr qsizetype kMaxSpotlightResults = 100000;

class ZBMDSearchEngine : public ZBSearchEngine {
public:
    // Null, making nothing, when the state has no index query text; otherwise the cached valid
    // engine of its key or a new one (run where placement says), with the client added.
    static ZBSearchEngineRef doSearch(const ZBSearchStateRef& state, const ZBSearchEngineClientRef& client,
                                      Placement placement = Placement::OwnWorker);
    // The key (query text followed by the scope's entries joined by ","), null without a query
    // text; scope receives the reduced scope.
    static ZBSearchEngineKey queryKey(const ZBSearchState& state, QStringList* scope);
    static ZBSearchEngineRef searchEngineForSearchState(const ZBSearchState& state);
    static void removeClient(const ZBSearchEngineClient* client, const ZBSearchState& state);
    static ZBSearchEngineCache& currentSearches();
    static void stopAllQueries();

    // Scope normalisation: tokens resolved, missing paths dropped, files replaced by their folder,
    // paths inside another entry dropped; empty when nothing is left.
    static QStringList reduceScope(const QStringList& scope);
    static QStringList doIPhotoThing(const QString& path);
    static QStringList subFoldersOfFolder(const QString& path);
    static MetadataQueryBatching batchingParamsForSearch();

    ZBMDSearchEngine(QString queryString, QStringList searchScope);
    static ZBSearchEngineRef make(const QString& queryString, const QStringList& searchScope,
                                  Placement placement = Placement::OwnWorker);

    const QString& queryString() const { return _queryString; }
    const QStringList& searchScope() const { return _searchScope; }
    bool searchFinished() const override { return _mdQueryFinished.load(); }
    bool maxxedOut() const override { return _maxxedOutSpotlight.load(); }
    bool usingPrefetch() const { return _usingPrefetch.load(); }
    // Queries run so far (tests: starting over with prefetching runs none).
    int queriesMade() const { return _queriesMade.load(); }

protected:
    void searchThreadContents() override;
    void prepareResults() override {}
    void cleanUpQuery() override;
    void dealWithNoClients() override;

private:
    void startMDQuery();
    void progressMDQuery();
    void finishedMDQuery();
    // False when the pass published nothing: stopped.
    bool progressOrFinishedMDResults();
    void stopCurrentQueryStartOneWithPrefetch();

    const QString _queryString;
    const QStringList _searchScope;
    std::unique_ptr<MetadataQuery> _mdQuery;   // worker thread only
    std::atomic<bool> _usingPrefetch{false};
    std::atomic<int> _queriesMade{0};
    bool _mdResultsUpToDate = false;           // worker thread only
    // What the passes over the current query have walked so far (worker thread only).
    struct Pass {
        size_t walked = 0;
        qsizetype missing = 0;
        std::unique_ptr<ZBDocIdentitySet> seen;
        // The folders left out, found once for the query's items: finding them reads the
        // desktop's folder settings and examines the library's folder.
        std::unique_ptr<ZBPathCacheExcludeSet> excluded;
        ZBDocList docs;
    };
    Pass _pass;
    std::atomic<bool> _mdQueryFinished{false};
    std::atomic<bool> _maxxedOutSpotlight{false};
};
