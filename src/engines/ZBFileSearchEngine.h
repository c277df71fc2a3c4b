#pragma once

// The folder half of a search: walks the state's file list, or lists its folders (deep when the
// state says so), and keeps every document that passes the state's in-memory tests, at most
// kMaxDocsInFileListSearch. Publishes partial results at growing intervals (1.5 s, then 4.5 s
// longer each time) and all of them when the walk is done; then idles in its loop until killed.
//
// Threads: the walk runs on the engine's worker; results are read from any thread.

#include "engines/ZBDocIdentitySet.h"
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
    static QString queryKeyForSearchState(const ZBSearchState& state);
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

private:
    void calculateFilesThatPassSearch();
    // What the entries of one folder share, found once per folder rather than once per entry.
    struct FolderFacts {
        bool slow = false;
        bool hidden = false;               // the folder, or one above it, is hidden
        QSet<QByteArray> hiddenNames;      // its ".hidden" list
        ZBPathCacheRef node;               // its node in the path tree
        int fd = -1;                       // the folder open, when its entries can be read by name
        // Whether an entry not beginning with "." is invisible by its path, when that holds for
        // every entry; nothing when it hangs on the entry's name.
        std::optional<bool> entriesInvisible;
    };
    void addAllDocsInDir(const QString& folder);
    // folder: the facts of the folder holding the path, when the walk knows them.
    void addDocAtPathIfPasses(const QString& path, bool doShallow, bool intoBundles, const FolderFacts* folder = nullptr);
    void allowPartialUpdate();
    bool isFull() const;
    static bool isPackageAtPath(const QString& path, bool slowVolume);
    // Whether the entry at the path is named in its folder's ".hidden" list.
    static bool isHiddenName(const FolderFacts& folder, const QByteArray& name);
    // Whether the entry, called name, at the path is invisible by the folder's facts.
    static bool isInvisibleEntry(const FolderFacts& folder, const QString& path, QStringView name,
                                 const QByteArray& fileSystemName);
    static bool isInvisible(const QByteArray& fileSystemPath, const QString& path, bool slowVolume);

    const ZBSearchStateRef _searchState;
    std::atomic<bool> _searchDone{false};
    std::atomic<qint64> _filesScannedInFileListSearch{0};
    double _delayUntilUpdate = 1.5;
    double _lastPublication = 0;

    mutable std::mutex _docsLock;
    ZBDocList _docsInSearch;
    // One document per path: a path met twice (a file list naming it twice) is kept once.
    ZBDocIdentitySet _docsSeen{0};
};
