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
#include "images/ZBPaletteAccumulator.h"
#include "images/ZBSizeFilter.h"
#include "search/ZBSearchState.h"
#include "tags/ZBTag.h"

#include <QFlags>
#include <QHash>

#include <array>
#include <atomic>
#include <optional>
#include <vector>

class ZBSearchEngineCache;
class ZBTagNameAccumulator;

using ZBTagList = QList<ZBTag>;

// Tag records by lower-case display name, in order of first sight; its own lock guards it.
// Tag names are interned: each one met is also kept by address, so counting it again hashes no
// text.
struct ZBTagDictionary {
    std::mutex lock;
    QHash<QString, qsizetype> index;
    QHash<const ZBTagName*, qsizetype> byTagName;
    ZBTagList tags;
};

class ZBBreloSearchEngine : public ZBSearchEngine, public ZBSearchEngineClient {
public:
    static ZBSearchEngineRef doSearch(const ZBSearchStateRef& state, const ZBSearchEngineClientRef& client,
                                      int32_t clientType);
    static ZBSearchEngineKey searchEngineKey(const ZBSearchState& state, int32_t clientType);
    static ZBSearchEngineCache& currentSearches();

    ZBBreloSearchEngine(ZBSearchStateRef state, int32_t clientType);
    ~ZBBreloSearchEngine() override;
    static std::shared_ptr<ZBBreloSearchEngine> make(const ZBSearchStateRef& state, int32_t clientType);

    const ZBSearchStateRef& searchState() const { return _searchState; }
    const ZBSearchStateRef& searchStateWithNoMeta() const { return _searchStateWithNoMeta; }
    int32_t clientType() const { return _clientType; }
    bool searchFinished() const override;
    // Both halves have finished and their last results are this engine's; the facts of the results
    // may still be cached in the background (searchFinished says when that is over too).
    bool halvesReported() const;
    bool resultsAreFinderListing() const;
    bool isHomeSearchState() const;
    // Invalid from now on; the halves used are refreshed too (looked up, never made).
    void refreshSearch() override;
    void killQuery() override;
    ZBSearchEngineRef mdQueryEngine() const;
    ZBSearchEngineRef fileSearchEngine() const;

    // Facets (ZBBreloSearchFacets.cpp): each is built from the results of the moment when first
    // asked for after a change dropped it; a reader gets a whole facet of its own. A facet built
    // while a change dropped it is handed to its reader but not kept.
    std::shared_ptr<const ZBTagList> zenTagsSorted();
    // The client type counts only when the facet is built.
    std::shared_ptr<const ZBTagList> fileTypeTagsSorted(int32_t clientType);
    std::shared_ptr<const ZBPaletteCountList> paletteArray();
    QList<ZBSizeFilter> sizeFilters();
    // The count of results passing each of sizeFilters, in the same order.
    QList<int32_t> sizeFilterResults();
    static constexpr int32_t numRatingLevels() { return 6; }
    // Results at the level or above; 0 for a level outside 0 to 5.
    int32_t numberOfDocsRatedOrHigher(int32_t level);
    // Counts the results under each folder, unless these very folders were counted last.
    void updateStoredFolderResults(const QStringList& paths);
    qint64 filesAtPath(const QString& path) const;
    QStringList pathsThatFoldersAreFor() const;

    // Tag counting: one record per lower-case display name, its types folded together.
    static void createTagsFromTagNamesArray(const ZBTagNameList& tagNames, ZBTagDictionary& dictionary);
    static void createTagsFromAccumulator(const ZBTagNameAccumulator& accumulator, ZBTagDictionary& dictionary);
    // The same for one name met occurrences times, without taking the dictionary's lock.
    static void addUTI(const ZBTagNameRef& tagName, ZBTagDictionary& dictionary, int32_t occurrences = 1);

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
    // A caching pass fills the results' folders and types, a file status each. While one fills,
    // a facet built meanwhile leaves those facts to it rather than reading them on the asking
    // thread (the server's), and counts such results under no folder or type for the moment; the
    // end of the fill (or the pass cut short) drops such facets, so they are built whole again.
    // The pass's own steps, public for tests; passEndsFilling says whether a facet left facts to
    // the fill.
    void passBeginsFilling();
    bool passEndsFilling();
    // From how many results a facet's build is shared with ParallelFor's helpers, each counting
    // spans of this many results into records of its own (below it the asking thread builds
    // alone: the helpers would not pay); tests lower both.
    static constexpr qsizetype kResultsForHelpers = 16384;
    static constexpr qsizetype kResultsPerHelperSpan = 8192;
    static void setHelperSplit(qsizetype fromResults, qsizetype spanResults);

    // The callbacks of the halves.
    void searchProgress(const ZBSearchEngineRef& engine) override;
    void searchFinished(const ZBSearchEngineRef& engine) override;
    void scannedALotOfDocs(const ZBSearchEngineRef& engine) override;

    // Ordering (ZBBreloSearchOrder.cpp). sortAndSetResults orders and publishes; the rest are its
    // steps, public for tests.
    // True when the order rests on facts that are up to date (a colour likeness, or the tags).
    bool sortAndSetResults(ZBDocList docs);
    // The same for a caching pass, which orders a snapshot of the results of generation on a
    // thread of its own: published only while no newer results were set meanwhile. False too
    // when they were not published.
    bool sortAndSetResultsIfStill(ZBDocList docs, quint64 generation);
    ZBDocList filterAndSortByPalette(const ZBDocList& docs) const;
    // Results at each rating level, index = level.
    using RatingCounts = std::array<int32_t, 6>;
    // levels, when given, receives the results at each rating level, as the ordering read them.
    // The list is reordered where it lies when no other holds it.
    static ZBDocList hasTagsSorted(ZBDocList docs, const ZBSearchState& state, RatingCounts* levels = nullptr);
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
    // Both orderings; publishes through setCurrentResultsIfStill when generation is given.
    bool orderAndPublish(ZBDocList docs, std::optional<quint64> generation);
    // A facet as stored: null while dropped; the generation counts the drops.
    template <typename T>
    struct FacetSlot {
        std::shared_ptr<const T> value;
        quint64 generation = 0;
    };
    struct SizeFacet {
        QList<ZBSizeFilter> filters;
        QList<int32_t> counts;
    };
    struct FolderCounts {
        QStringList paths;   // empty when the counts may be out of date
        QHash<QString, qint64> counts;
    };
    // The folders directly holding results, with how many each holds: what the counts per folder
    // are summed from for whatever folders are asked.
    struct FolderHolding {
        ZBPathCacheRef folder;
        qint64 count = 0;
    };
    using FolderHoldings = std::vector<FolderHolding>;
    // The facets one pass over the results builds: the one asked for and every other that a
    // change dropped, so a reader asking for each in turn walks the results once.
    enum class FacetKind : uint8_t {
        Tags = 1,
        Types = 2,
        Palettes = 4,
        Sizes = 8,
        Ratings = 16,
        Folders = 32,
    };
    using FacetKinds = QFlags<FacetKind>;
    struct BuiltFacets {
        std::shared_ptr<const ZBTagList> tags;
        std::shared_ptr<const ZBTagList> types;
        std::shared_ptr<const ZBPaletteCountList> palettes;
        std::shared_ptr<const SizeFacet> sizes;
        std::shared_ptr<const RatingCounts> ratings;
        std::shared_ptr<const FolderHoldings> folders;
    };
    template <typename T>
    std::shared_ptr<const T> facet(FacetSlot<T>& slot, FacetKind kind, int32_t clientType);
    template <typename T>
    void dropFacet(FacetSlot<T>& slot);
    // What the pass over the results counts, in its steps (ZBBreloSearchFacetPass.cpp).
    struct FacetTally;
    BuiltFacets buildFacets(FacetKinds kinds, int32_t clientType) const;
    BuiltFacets facetsOfTally(FacetTally& tally, quint64 generation, int32_t clientType) const;
    // The tags facet and the rating levels of the results, from the attribute caches by the items
    // (items[i] is the address of docs[i]'s), unsorted.
    ZBTagList countTags(const ZBDocList& docs, const std::vector<const MDItem*>& items) const;
    static RatingCounts countRatings(const ZBDocList& docs, const std::vector<const MDItem*>& items);
    static bool buildsWithHelpers(size_t results);
    static std::atomic<qsizetype> sResultsForHelpers;
    static std::atomic<qsizetype> sResultsPerHelperSpan;
    // The rating levels the ordering of these results (by the number of times results were set)
    // read, while the rating cache has not changed since; null otherwise.
    std::shared_ptr<const RatingCounts> levelsOrderedWith(quint64 results) const;
    static ZBTagList buildAllFileTypes(int32_t clientType);
    static QList<qint64> addPathsToCounts(const QStringList& paths, const FolderHoldings& holdings);
    static void iPhotoUnifyToCounts(const QStringList& paths, const FolderHoldings& holdings, QList<qint64>& counts);
    void logChange(const char* name);
    // The search now shows finished: every list's change is logged again (the lists themselves
    // stand), so that a window holding a reply of the unfinished search asks once more.
    void logSearchDone();
    // The results were replaced: what is summed from them directly goes, whether or not the
    // replacement is announced.
    void dropFolderHoldings();

    void observeChanges();
    void announceAll(bool withTags);
    void halfFailed(const QString& why);
    void finishIfDone();
    void startCaching();
    void cacheDocPaths();
    void endCachingPass();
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
    // The last report taken from a half and whether its order was right (worker thread only): a
    // half reports in batches faster than they are ordered, so a report may find its list taken
    // already.
    struct HandledReport {
        const ZBSearchEngine* half = nullptr;
        quint64 generation = 0;
        bool sortedCorrectly = false;
    };
    HandledReport _lastReport;
    std::atomic<bool> _allPathsAndTagsCalculated{false};
    std::atomic<int> _cachingPasses{0};
    std::atomic<int> _passesFilling{0};
    mutable std::atomic<bool> _factsLeftToPass{false};
    std::atomic<int> _halvesAsked{-1};   // bits of the halves used; -1 until they are asked for
    std::atomic<int> _halvesReported{0};
    // Guards the facets and the folder counts.
    mutable std::mutex _facetsLock;
    FacetSlot<ZBTagList> _zenTagsSorted;
    FacetSlot<ZBTagList> _fileTypeTagsSorted;
    FacetSlot<ZBPaletteCountList> _paletteArray;
    FacetSlot<SizeFacet> _sizeFilters;
    FacetSlot<RatingCounts> _ratingCounts;
    FacetSlot<FolderHoldings> _folderHoldings;
    FacetSlot<FolderCounts> _storedFolderResults;
    // The rating levels the last ordering read, with the results it set and the rating cache's
    // change count before it read them: the rating facet of those results, while the cache has
    // not changed, without a pass over the cache of its own.
    struct OrderedLevels {
        quint64 results = 0;
        quint64 ratingChanges = 0;
        std::shared_ptr<const RatingCounts> levels;
    };
    OrderedLevels _orderedLevels;

    std::vector<int> _defaultsObservers;
    std::vector<int> _notificationObservers;
};
