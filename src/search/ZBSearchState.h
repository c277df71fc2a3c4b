#pragma once

// One search as an immutable value: which tags results must carry or not carry, the text sought
// and where, file types, colours, sizes and shapes, rating, date window, folders or files, and
// whether folders are listed instead of searched. Every change makes a new state (the
// derivations); a state travels as its URL form (urlFormattedQuery), which is also the engines'
// cache key, and gives the index query (mdQueryString).
//
// The native dictionary (keys in ZBSearchStateKeys.h) holds QStringList for lists, ZBTagNameList
// for the two file-type lists, bool for flags, double for day counts and QString for the rating
// and the client's "m_" texts. It never changes after construction.
//
// Threads: a state is shared (ZBSearchStateRef) and read by an engine's thread and the server's
// thread at once. Its derived values are computed on first use under std::call_once and then read
// without a lock.

#include "images/ZBSizeFilter.h"
#include "tags/ZBTagName.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

class ZBDoc;
class ZBSearchState;
using ZBSearchStateRef = std::shared_ptr<const ZBSearchState>;
// The saved dictionary of a state: the native one with its lists and numbers in the forms the URL
// form is written from and read into.
using ZBSearchStateDictionary = QVariantMap;

class ZBSearchState : public std::enable_shared_from_this<ZBSearchState> {
public:
    // initWithNativeDictionary: the dictionary's values are shared, not copied.
    explicit ZBSearchState(const QVariantMap& nativeDictionary = {});
    ZBSearchState(const ZBSearchState&) = delete;
    ZBSearchState& operator=(const ZBSearchState&) = delete;
    ~ZBSearchState();

    static ZBSearchStateRef blankSearchState();
    static ZBSearchStateRef searchStateWithNativeDictionary(const QVariantMap& nativeDictionary);
    // copyWithZone: the same dictionary, fresh caches.
    ZBSearchStateRef copy() const;
    const QVariantMap& nativeDictionary() const { return _searchState; }
    // True when the saved forms are equal (so the URL forms are byte-identical).
    bool isEqualToSearchState(const ZBSearchState& other) const;

    // --- The URL form and the saved dictionary ---------------------------------------------------
    // Reads any "&"-separated argument text; malformed pairs, unknown names and values whose
    // escapes cannot be undone are skipped. Never fails: the worst text gives the blank state.
    static ZBSearchStateRef searchStateWithURLQuery(const QString& query);
    QString urlFormattedQuery() const;
    static ZBSearchStateRef searchStateWithDictionary(const ZBSearchStateDictionary& saved);
    ZBSearchStateDictionary searchStateDictionary() const;
    static ZBSearchStateDictionary searchStateDictionaryFromNative(const QVariantMap& native);
    static QVariantMap nativeDictFromSearchStateDictionary(const ZBSearchStateDictionary& saved);
    // The key of a short name and back; a name not in the table comes back unchanged.
    static QString urlArgToKey(const QString& name);
    static QString keyToURLArg(const QString& key);

    // --- Plain readers (empty or null when the key is absent) ------------------------------------
    QString ratingString() const;
    QStringList sizeAndShapeFilters() const;
    QStringList colours() const;
    ZBTagNameList explicitFileUTITags() const;
    ZBTagNameList explicitFileUTITagsToExclude() const;
    QStringList excludeTags() const;
    QStringList constraintFolders() const;
    QStringList searchStrings() const;
    bool isShowBundleContents() const;
    bool searchHasDateRange() const;
    // The value of an "m_" key; null for any other key.
    QString metaDataItem(const QString& key) const;
    std::optional<double> daysBeforeNowStart() const;
    std::optional<double> daysBeforeNowEnd() const;

    // --- Derived readers -------------------------------------------------------------------------
    QString searchString() const;
    QStringList fileUTIs() const;
    std::optional<QDateTime> startDate(const QDateTime& now = QDateTime::currentDateTime()) const;
    std::optional<QDateTime> endDate(const QDateTime& now = QDateTime::currentDateTime()) const;
    // The "ZBSearchStateAlwaysSearchSystemFiles" default, read on every call.
    static bool alwaysShowSystemFiles();

    // --- Flags, computed once per state ----------------------------------------------------------
    bool isFinderListing() const { return cache()._isFinderListing; }
    bool isDeep() const { return cache()._isDeep; }
    bool isShowingTaggedDocuments() const { return cache()._isShowingTaggedDocuments; }
    bool isShowingUntaggedDocuments() const { return cache()._isShowingUnTaggedDocuments; }
    bool searchContents() const { return cache()._isContents; }
    bool searchMetaData() const { return cache()._isMetaData; }
    bool searchFileNames() const { return cache()._isFileNames; }
    bool isFileListSearch() const { return cache()._isFileListSearch; }
    // The "ZBCloudUserEntered" and "ZBCloudKeywords" defaults as this state first saw them.
    bool searchUserTags() const { return cache()._searchUserTags; }
    bool searchReadOnlyKeywords() const { return cache()._searchReadOnlyKeywords; }
    bool searchShouldShowDocsEveryWhere() const;
    bool needToDoFolderCheckForMDQuery() const { return isFinderListing() && !isDeep(); }
    bool isNonGeniusColorSearch() const { return cache()._firstNonGeniusSearchNumber >= 0; }

    // --- Lists, computed once per state ----------------------------------------------------------
    QStringList searchTags() const;
    // Lower-case, decomposed (NFD) and pooled, so tag tests compare string identity with
    // ZBTagName::displayNameLC.
    const QStringList& searchTagsLC() const { return cache()._searchTagsLC_Pooled; }
    const QStringList& excludeTagsPooledLC() const { return cache()._excludeTagsLC_Pooled; }
    const QStringList& delimitedSearchStrings() const { return cache()._delimitedSearchStrings; }
    const QStringList& delimitedSearchStringsLC() const { return cache()._delimitedSearchStringsLC; }
    // The file list with tokens expanded and a single link or alias followed; empty when none.
    const QStringList& fileListSearch() const;
    const ZBTagNameList& treedFileTypeNames() const { return cache()._fileTypeUTIsTree; }
    const ZBTagNameList& equalToFileTypeNames() const { return cache()._fileTypeUTIsEqual; }
    const ZBTagNameList& treedFileTypeNamesExclude() const { return cache()._fileTypeUTIsTreeExclude; }
    const ZBTagNameList& equalToFileTypeNamesExclude() const { return cache()._fileTypeUTIsEqualExclude; }

    // --- Membership and colours ------------------------------------------------------------------
    bool hasSearchTag(const QString& tag) const;    // exact text
    bool hasExcludeTag(const QString& tag) const;   // exact text
    bool hasUTTag(const ZBTagNameRef& tagName) const;
    bool hasTag(const ZBTagNameRef& tagName) const;
    bool hasSizeOrShape(const QString& code) const;
    bool hasSearchColor(const QString& code) const;
    bool hasSearchColoursSet() const;
    // The first whole palette among the colour codes (6 characters or more); null when none.
    QString entirePaletteToMatch() const;
    int firstNonGeniusColor() const;

    // --- Summary ---------------------------------------------------------------------------------
    bool goodEnoughToPerformSearch() const;
    bool isBlank() const;
    bool isBlankish() const;
    bool tagsOnly() const;
    bool searchIsOnAllFolders() const;
    bool isAllFileTypes() const;
    bool utiIsInconsistent() const;

    // --- Derivations (each returns a new state, or this one where noted) -------------------------
    ZBSearchStateRef searchStateWithNewTags(const QStringList& tags) const;
    ZBSearchStateRef searchStateWithNewExcludeTags(const QStringList& tags) const;
    ZBSearchStateRef searchStateWithNewUTIs(const ZBTagNameList& types) const;
    ZBSearchStateRef searchStateWithNewExcludeUTIs(const ZBTagNameList& types) const;
    ZBSearchStateRef searchStateWithColours(const QStringList& codes) const;
    ZBSearchStateRef searchStateWithSizeAndShapeFilters(const QStringList& codes) const;
    ZBSearchStateRef searchStateWithNewContstraintFolders(const QStringList& folders) const;
    // A null rating removes it.
    ZBSearchStateRef searchStateWithNewRating(const QString& rating) const;
    ZBSearchStateRef searchStateWithNewSearchString(const QString& text, bool searchContents, bool searchMeta,
                                                    bool searchFileNames) const;
    ZBSearchStateRef searchStateWithNewFinderListing(bool listing, bool goDeep) const;
    ZBSearchStateRef searchStateWithNewShowBundleContents(bool show) const;
    ZBSearchStateRef searchStateWithDeepAndBundleRemoved() const;
    // No list removes the file list.
    ZBSearchStateRef searchStateWithNewFileList(const std::optional<QStringList>& files) const;
    ZBSearchStateRef searchStateWithNewTaggedFiles(bool tagged) const;
    ZBSearchStateRef searchStateWithNewUntaggedFiles(bool untagged) const;
    ZBSearchStateRef searchStateWithNewDateRange(std::optional<double> daysBeforeNowStart,
                                                 std::optional<double> daysBeforeNowEnd) const;
    // A key without the "m_" prefix: this state. An invalid value removes the key.
    ZBSearchStateRef searchStateWithNewMetaData(const QVariant& value, const QString& forKey) const;
    ZBSearchStateRef searchStateWithAllMetaRemoved() const;

    ZBSearchStateRef searchStateByAddingTag(const QString& tag) const;
    ZBSearchStateRef searchStateByAddingExcludeTag(const QString& tag) const;
    ZBSearchStateRef searchStateByClearingTag(const QString& tag) const;
    ZBSearchStateRef searchStateByAddingUTIExcludeTag(const ZBTagNameRef& type) const;
    ZBSearchStateRef searchStateByClearingUTITag(const ZBTagNameRef& type) const;
    ZBSearchStateRef searchStateByAddingColour(const QString& code) const;
    ZBSearchStateRef searchStateByClearingColour(const QString& code) const;
    ZBSearchStateRef searchStateByRemovingGeniusColourPalettes() const;
    ZBSearchStateRef searchStateByAddingSizeOrShape(const QString& code) const;
    ZBSearchStateRef searchStateByClearingSizeOrShape(const QString& code) const;

    // --- Index query and scope -------------------------------------------------------------------
    // The query text in our index's language, or null when the state has nothing to ask the index.
    QString mdQueryString() const;
    QString tagSearch(const QString& tag) const;
    QString excludeTagSearch(const QString& tag) const;
    static QString colourSearch(const QString& code);
    // The parent folders of a file list's files; otherwise the constraint folders (empty for none).
    QStringList searchFoldersToUseForMDQuery() const;
    QStringList searchFoldersWhereSpotlightWorks() const;
    static QStringList defaultScope();
    static QStringList reduceScopeOfFilesToParentFolders(const QStringList& files);
    // The paths that exist and do not lie strictly inside another path of the list, in order.
    static QStringList reduceScopeActualPaths(const QStringList& paths);
    static bool pathUnderSomePathInFolderArray(const QString& path, const QStringList& folderArray);

    // --- Document filters, by the facts of one document ---------------------------------------------
    // The AND of two searches (the receiver's values win where only one can stay).
    ZBSearchStateRef searchStateWithAND(const ZBSearchState& other) const;
    // The types both lists allow; the inconsistent type when they share none; empty when both are.
    static ZBTagNameList utiArrayAND(const ZBTagNameList& one, const ZBTagNameList& two);
    // The more specific of two folder lists: the one with more path components in all (two on a tie).
    static QStringList combineContraintFoldersAND(const QStringList& one, const QStringList& two);

    // The constraint folders resolved, reduced (unless listing without descending), each ending
    // "/", with "/" itself taken out into rootFound. Empty with rootFound false: no constraint.
    const QStringList& optimizedConstraintFolders(bool* rootFound) const;
    // Whether path lies in or below one of folders (each ending "/"); with rootPath every path on
    // the root file system passes.
    static bool pathInOptimizedFolderArray(const QStringList& folders, const QString& path, bool rootPath);
    // Whether path is one of folders or directly inside one.
    static bool pathInOptimizedFolderArrayNotDeep(const QStringList& folders, const QString& path, bool rootPath);

    bool passesFileType(const ZBTagNameRef& type) const;
    bool passesConstraintFolders(const QString& path) const;
    // userTags and keywords: the document's tag names of each kind.
    bool passesExcludeTags(const ZBTagNameList& userTags, const ZBTagNameList& keywords) const;
    bool passesTags(const ZBTagNameList& userTags, const ZBTagNameList& keywords) const;
    bool passesFileList(const QString& path) const;
    // mtime in seconds since 1970.
    bool passesDateRange(double modificationSeconds) const;
    // Without size or shape filters every image passes; with them, an image of unknown size fails.
    bool passesSizeAndShapeFilters(QSizeF imageSize) const;
    // The typed text against a document: a single short character is a name prefix, otherwise
    // every word must match the name (and, searching metadata or contents, the tags and path).
    bool docPassesSearchString(ZBDoc& doc) const;

    // The same tests over a document's facts (read when not cached yet). docPasses: everything a
    // folder walk must check itself; docPassesMDQuery: what an index query cannot say (folders of a
    // listing that does not descend, sizes and shapes, the file list).
    bool docPasses(ZBDoc& doc) const;
    // The same for a caller that knows the document's path (a walk that has just built it), so
    // the path is not made again from the path tree for every entry.
    bool docPasses(ZBDoc& doc, const QString& path) const;
    bool docPassesMDQuery(ZBDoc& doc) const;
    // False when docPassesMDQuery passes every document (nothing the index query cannot say).
    bool needsDocFilterAfterMDQuery() const;
    bool docPassesHardCodedExcludePaths(ZBDoc& doc) const;
    bool docPassesFileTypeTest(ZBDoc& doc) const;
    bool docPassesContraintFolders(ZBDoc& doc) const;
    bool docPassesExcludeTags(ZBDoc& doc) const;
    bool docPassesTags(ZBDoc& doc) const;
    bool docPassesFileList(ZBDoc& doc) const;
    bool docPassesDateRange(ZBDoc& doc) const;
    bool docPassesSizeAndShapeFilters(ZBDoc& doc) const;

private:
    // docPasses after the file-type test, with the document's path.
    bool docPassesWithPath(ZBDoc& doc, const QString& path) const;
    struct Cache {
        QStringList _searchTagsLC_Pooled;
        QStringList _excludeTagsLC_Pooled;
        QStringList _delimitedSearchStrings;
        QStringList _delimitedSearchStringsLC;
        QString _searchString;
        ZBTagNameList _fileTypeUTIsTree, _fileTypeUTIsEqual, _fileTypeUTIsTreeExclude, _fileTypeUTIsEqualExclude;
        bool _isShowingTaggedDocuments = false, _isShowingUnTaggedDocuments = false;
        bool _isDeep = false, _isFinderListing = false;
        bool _isContents = false, _isMetaData = false, _isFileNames = false;
        bool _isFileListSearch = false;
        bool _hasDateRange = false;
        bool _searchUserTags = false, _searchReadOnlyKeywords = false;
        int _firstNonGeniusSearchNumber = -1;
    };
    // Read several times for every document a walk tests: once filled, it costs one load rather
    // than a call into the once-flag's machinery.
    const Cache& cache() const
    {
        if (!_cacheFilled.load(std::memory_order_acquire))
            fillCacheOnce();
        return _cache;
    }
    void fillCacheOnce() const;
    void fillCache() const;
    QStringList listForKey(const QString& key) const;
    bool boolValueForKey(const QString& key) const;
    ZBSearchStateRef withChanges(const QVariantMap& changed) const;
    ZBSearchStateRef self() const;

    const QVariantMap _searchState;
    mutable std::once_flag _cacheOnce;
    mutable std::atomic<bool> _cacheFilled{false};
    mutable Cache _cache;
    mutable std::once_flag _filesOnce;
    mutable QStringList _filesForFileList;
    struct FolderCache {
        QStringList _optimizedConstraintFolders;
        bool _optimizedConstraint_RootFound = false;
    };
    const FolderCache& folderCache() const;
    struct DateCache {
        bool _hasWindow = false;
        qint64 _secondsStart = 0;   // seconds since 1970
        qint64 _secondsEnd = 0;
    };
    const DateCache& dateCache() const;
    const std::vector<sizeFilterStruct>& sizeFilterRecords() const;

    mutable std::once_flag _foldersOnce;
    mutable FolderCache _folderCache;
    mutable std::once_flag _datesOnce;
    mutable DateCache _dateCache;
    mutable std::once_flag _sizeFiltersOnce;
    mutable std::vector<sizeFilterStruct> _sizeFilterRecords;
    mutable std::once_flag _showEverywhereOnce;
    mutable bool _cachedValue_showDocsEverywhere = false;
};
