#pragma once

// The folder half of a search: walks the state's file list, or lists its folders (deep when the
// state says so), and keeps every document that passes the state's in-memory tests, at most
// kMaxDocsInFileListSearch. Publishes partial results at growing intervals (1.5 s, then 4.5 s
// longer each time) and all of them when the walk is done; then idles in its loop until killed,
// by a cull, by being replaced, or when the last engine it reports to has been killed.
//
// Threads: the walk runs on the engine's worker; results are read from any thread.

#include "engines/ZBDocIdentitySet.h"
#include "engines/ZBListingBlocks.h"
#include "engines/ZBSearchEngine.h"
#include "search/ZBSearchState.h"

#include <QList>
#include <QSet>

#include <optional>

class ZBSearchEngineCache;

inline constexpr int kMaxDocsInFileListSearch = 50000;

class ZBFileSearchEngine : public ZBSearchEngine {
public:
    // Null, making nothing, unless the state is a file-list search or a Finder listing; otherwise
    // the cached valid engine of the state or a new one, with the client added. A replaced engine is
    // stopped (its worker would otherwise idle until shut-down).
    static ZBSearchEngineRef doSearch(const ZBSearchStateRef& state, const ZBSearchEngineClientRef& client);
    static ZBSearchEngineKey queryKeyForSearchState(const ZBSearchState& state);
    // The cached engine of the state, whatever its state; makes nothing.
    static ZBSearchEngineRef searchEngineForSearchState(const ZBSearchState& state);
    static void removeClient(const ZBSearchEngineClient* client, const ZBSearchState& state);
    static ZBSearchEngineCache& currentSearches();

    explicit ZBFileSearchEngine(ZBSearchStateRef state);
    static ZBSearchEngineRef make(const ZBSearchStateRef& state);

    const ZBSearchStateRef& searchState() const { return _searchState; }
    bool searchFinished() const override { return queryRunning() && _searchDone.load(); }
    bool maxxedOut() const override;
    qint64 numDocsSearched() const override { return _filesScannedInFileListSearch.load(); }

    QStringList pathsToSearch() const;

protected:
    void searchThreadContents() override;
    void prepareResults() override;
    // The last client has gone (its engine was killed): nobody will read this walk again, so it
    // leaves the cache and ends, giving its worker and results back now rather than at a cull.
    void dealWithNoClients() override;

private:
    void calculateFilesThatPassSearch();
    // What the entries of one folder share, found once per folder rather than once per entry.
    struct FolderFacts {
        bool slow = false;
        bool hidden = false;               // the folder, or one above it, is hidden
        QSet<QByteArray> hiddenNames;      // its ".hidden" list
        ZBPathCacheRef node;               // its node in the path tree
        int fd = -1;                       // the folder open, when its entries can be read by name
        QString path;                      // as its node spells it, when clean; empty when not
        // Whether every entry lies in a system folder, when that holds for all of them.
        std::optional<bool> inSystemFolder;
        // Whether an entry not beginning with "." is invisible by its path, when that holds for
        // every entry; nothing when it hangs on the entry's name.
        std::optional<bool> entriesInvisible;
    };
    void addAllDocsInDir(const QString& folder);
    // The listed folder's entries, whose paths begin with prefix, read on by reader as the first of
    // them are prepared. The blocks prepared ahead end here, before the listing they point into is
    // given back.
    void addEntries(const FolderFacts& facts, ZBDirectoryReader& reader, const QString& prefix);
    // A path of the state's own (not an entry of a folder the walk lists).
    void addDocAtPathIfPasses(const QString& path, bool doShallow, bool intoBundles);
    // A visible entry of a listed folder: its name as the file system gives it and as text, its
    // path, and what was prepared of it ahead (when the folder is held open, its status read by
    // its name, nothing when it could not be; otherwise the status is read here by the path).
    void addEntry(const FolderFacts& folder, const char* fileSystemName, const QString& name, const QString& path,
                  ZBListingBlocks::Entry& taken);
    void countPathExamined();
    // Keeps a document that passed, once; kept documents reach _docsInSearch in batches.
    void keep(ZBDoc& doc, QStringView name);
    void handOverPending();
    void allowPartialUpdate();
    bool isFull() const;
    static bool isPackageAtPath(const QString& path, bool slowVolume);
    // Whether the entry is named in its folder's ".hidden" list.
    static bool isHiddenName(const FolderFacts& folder, const char* name);
    // Whether an entry of the folder is invisible: by its name alone, where the folder's facts
    // say whether its entries are invisible by their paths (all but "/" and "/run"); by its path
    // otherwise; by the folder's own visibility and ".hidden" list.
    static bool isInvisibleByName(const FolderFacts& folder, const char* fileSystemName);
    static bool isInvisibleByPath(const FolderFacts& folder, const QString& path, const char* fileSystemName);
    static bool isInvisibleInFolder(const FolderFacts& folder, const char* fileSystemName);
    static bool isInvisible(const QByteArray& fileSystemPath, const QString& path, bool slowVolume);

    const ZBSearchStateRef _searchState;
    std::atomic<bool> _searchDone{false};
    std::atomic<qint64> _filesScannedInFileListSearch{0};
    double _delayUntilUpdate = 1.5;
    double _lastPublication = 0;

    mutable std::mutex _docsLock;
    ZBDocList _docsInSearch;
    // The walk's own (worker only): documents kept since the last hand-over to _docsInSearch, which
    // comes at the end of each folder and before each publication, so the lock is taken once a
    // folder rather than once an entry; how many are kept in all; the documents kept, when the
    // walk has several paths (a path met twice, as in a file list naming it twice, is kept once).
    ZBDocList _docsPending;
    qsizetype _docsKept = 0;
    std::optional<ZBDocIdentitySet> _docsSeen;
};
