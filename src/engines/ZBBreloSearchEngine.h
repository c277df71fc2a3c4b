#pragma once

// The engine the query server asks for: one per search state (its URL form) and client type. It
// runs the index half and the folder half of its state as their client, takes the documents of
// whichever half reports (filtering index results by what the index query cannot say), hides
// photo-library originals that have an edited copy, orders the results, fills missing facts in
// the background and says when the whole search is finished. Its change log tells the windows
// what changed.
//
// The halves are never combined: each report replaces the results. Once the index half has
// reported, the shallow folder half no longer replaces its results; a search whose folders lie
// outside the index's roots is served by the folder half alone. A state with neither half, or a
// half that fails, finishes with what it has (a failed half also makes the engine invalid, and the
// change log says why).
//
// Threads: the halves' callbacks run on the engine's worker; caching passes on detached threads;
// the server reads results and the log from its own thread.

#include "changelog/ZBMessageLog.h"
#include "engines/ZBSearchEngine.h"
#include "search/ZBSearchState.h"

class ZBSearchEngineCache;

class ZBBreloSearchEngine : public ZBSearchEngine, public ZBSearchEngineClient {
public:
    static ZBSearchEngineRef doSearch(const ZBSearchStateRef& state, const ZBSearchEngineClientRef& client,
                                      int32_t clientType);
    static QString searchEngineKey(const ZBSearchState& state, int32_t clientType);
    static ZBSearchEngineCache& currentSearches();

    ZBBreloSearchEngine(ZBSearchStateRef state, int32_t clientType);
    ~ZBBreloSearchEngine() override;
    static std::shared_ptr<ZBBreloSearchEngine> make(const ZBSearchStateRef& state, int32_t clientType);

    const ZBSearchStateRef& searchState() const { return _searchState; }
    const ZBSearchStateRef& searchStateWithNoMeta() const { return _searchStateWithNoMeta; }
    int32_t clientType() const { return _clientType; }
    bool searchFinished() const override;
    bool resultsAreFinderListing() const;
    bool isHomeSearchState() const;
    // Invalid from now on; the halves used are refreshed too (looked up, never made).
    void refreshSearch() override;
    void killQuery() override;
    ZBSearchEngineRef mdQueryEngine() const;
    ZBSearchEngineRef fileSearchEngine() const;

    // The change log: "notification" -> a change name; "searchFailed" -> why a half failed.
    const ZBMessageLog& messages() const { return _messages; }
    QList<ZBEngineMessage> getMessagesSince(double time) const;
    void resultsChanged();
    void tagsChanged();
    void fileTypesChanged();
    void palettesChanged();
    void sizesChanged();
    void ratingsChanged();
    void foldersChanged();

    // The callbacks of the halves.
    void searchProgress(const ZBSearchEngineRef& engine) override;
    void searchFinished(const ZBSearchEngineRef& engine) override;
    void scannedALotOfDocs(const ZBSearchEngineRef& engine) override;

    // Ordering (ZBBreloSearchOrder.cpp). sortAndSetResults orders and publishes; the rest are its
    // steps, public for tests.
    void sortAndSetResults(ZBDocList docs);
    ZBDocList filterAndSortByPalette(const ZBDocList& docs) const;
    static ZBDocList hasTagsSorted(const ZBDocList& docs, const ZBSearchState& state);
    static ZBDocList removeOriginalsThatAreInModified(const ZBDocList& docs);
    bool sortDependingOnPaletteMatch() const { return !_searchState->entirePaletteToMatch().isNull(); }
    bool sortDependingOnSize() const { return !sortDependingOnPaletteMatch(); }
    static bool tagsUpToDate();
    // Waits up to 0.1 s at a time while the tag caches are not up to date, 5 s in all per process.
    static void waitForTags();

protected:
    void searchThreadContents() override;
    void prepareResults() override {}

private:
    void observeChanges();
    void announceAll(bool withTags);
    void halfFailed(const QString& why);
    void finishIfDone();
    void startCaching();
    void cacheDocPaths();
    std::shared_ptr<ZBBreloSearchEngine> self();

    const ZBSearchStateRef _searchState;
    const ZBSearchStateRef _searchStateWithNoMeta;
    const int32_t _clientType;
    ZBMessageLog _messages{ZBMessageLog::Retention::NewestPerValue};

    mutable std::mutex _halvesLock;
    ZBSearchEngineRef _mdEngine;
    ZBSearchEngineRef _fileEngine;

    std::atomic<bool> _fileListSearchDone{false};
    std::atomic<bool> _mdQuerySearchDone{false};
    std::atomic<bool> _mdHalfReported{false};
    std::atomic<bool> _resultsSortedCorrectlyAtLastProgress{false};
    std::atomic<bool> _allPathsAndTagsCalculated{false};
    std::atomic<int> _cachingPasses{0};
    std::vector<int> _defaultsObservers;
    std::vector<int> _notificationObservers;
};
