#include "engines/ZBFileSearchEngine.h"

#include "documents/ZBDocCache.h"
#include "engines/ZBDirectoryListing.h"
#include "engines/ZBSearchEngineCache.h"
#include "foundation/ZBTimer.h"
#include "locations/ZBSearchFolders.h"
#include "platform/mdindex/index/MDIndex.h"
#include "platform/paths/PathNames.h"
#include "platform/threads/ProcessState.h"
#include "volumes/PathUtils.h"
#include "volumes/QWFileUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstring>
#include <utility>


namespace {

// Shared by every folder engine; an occasional lost count only shifts a publication.
std::atomic<quint64> sPartialUpdateCalls{0};

} // namespace

bool ZBFileSearchEngine::isHiddenName(const FolderFacts& folder, const char* name)
{
    // Most folders have no ".hidden" list: no name is cut out for them.
    if (folder.hiddenNames.isEmpty())
        return false;
    return folder.hiddenNames.contains(QByteArray::fromRawData(name, qsizetype(std::strlen(name))));
}

bool ZBFileSearchEngine::isInvisibleByPath(const FolderFacts& folder, const QString& path, const char* fileSystemName)
{
    return CheckPathsForInvisible(path) || isInvisibleInFolder(folder, fileSystemName);
}

bool ZBFileSearchEngine::isInvisibleByName(const FolderFacts& folder, const char* fileSystemName)
{
    Q_ASSERT(folder.entriesInvisible);
    // A name's first character is "." exactly when its first byte is.
    return *folder.entriesInvisible || fileSystemName[0] == '.' || isInvisibleInFolder(folder, fileSystemName);
}

bool ZBFileSearchEngine::isInvisibleInFolder(const FolderFacts& folder, const char* fileSystemName)
{
    // Of the hidden-file walk up to the root only the entry's own folder's list is new: the rest is
    // the folder's own visibility.
    return !folder.slow && (folder.hidden || isHiddenName(folder, fileSystemName));
}

ZBSearchEngineCache& ZBFileSearchEngine::currentSearches()
{
    static ZBSearchEngineCache* cache = new ZBSearchEngineCache({19000, 200, 60.0});
    return *cache;
}

ZBSearchEngineKey ZBFileSearchEngine::queryKeyForSearchState(const ZBSearchState& state)
{
    return state.urlFormattedQuery();
}

ZBSearchEngineRef ZBFileSearchEngine::doSearch(const ZBSearchStateRef& state, const ZBSearchEngineClientRef& client)
{
    if (!state || (!state->isFileListSearch() && !state->isFinderListing()))
        return nullptr;
    return currentSearches().handOut(queryKeyForSearchState(*state), client, [&] { return make(state); }, true);
}

ZBSearchEngineRef ZBFileSearchEngine::searchEngineForSearchState(const ZBSearchState& state)
{
    return currentSearches().searchEngine(queryKeyForSearchState(state));
}

void ZBFileSearchEngine::removeClient(const ZBSearchEngineClient* client, const ZBSearchState& state)
{
    if (const ZBSearchEngineRef engine = searchEngineForSearchState(state))
        engine->removeClient(client);
}

ZBFileSearchEngine::ZBFileSearchEngine(ZBSearchStateRef state) : _searchState(std::move(state)) {}

ZBSearchEngineRef ZBFileSearchEngine::make(const ZBSearchStateRef& state)
{
    auto engine = std::make_shared<ZBFileSearchEngine>(state);
    engine->startSearchThread();
    return engine;
}

void ZBFileSearchEngine::dealWithNoClients()
{
    // Held here: the cache's share may be the last but the caller's.
    const ZBSearchEngineRef self = shared_from_this();
    if (currentSearches().removeIfUnused(queryKeyForSearchState(*_searchState), this))
        killQuery();
}

bool ZBFileSearchEngine::maxxedOut() const
{
    const std::lock_guard<std::mutex> guard(_docsLock);
    return _docsInSearch.size() >= kMaxDocsInFileListSearch;
}

bool ZBFileSearchEngine::isFull() const
{
    return _docsKept >= kMaxDocsInFileListSearch;
}

void ZBFileSearchEngine::prepareResults()
{
    ZBDocList docs;
    {
        const std::lock_guard<std::mutex> guard(_docsLock);
        docs = _docsInSearch;
    }
    setCurrentResults(std::move(docs));
}

void ZBFileSearchEngine::searchThreadContents()
{
    calculateFilesThatPassSearch();
    callDelegatesSearchFinished();
}

QStringList ZBFileSearchEngine::pathsToSearch() const
{
    const QStringList& files = _searchState->fileListSearch();
    if (!files.isEmpty())
        return files;
    return ZBSearchFolders::instance().actualPaths(_searchState->constraintFolders());
}

void ZBFileSearchEngine::calculateFilesThatPassSearch()
{
    {
        const std::lock_guard<std::mutex> guard(_docsLock);
        _docsInSearch.clear();
    }
    _docsKept = 0;
    _docsPending.clear();
    _filesScannedInFileListSearch.store(0);
    _lastPublication = ZBTimer::monotonicSeconds();
    const QStringList paths = pathsToSearch();
    // Only several paths can meet one document twice (a file list naming a file twice, folders
    // inside one another): the entries of one walk have a path each, and a path one document.
    _docsSeen.reset();
    if (paths.size() > 1)
        _docsSeen.emplace(10000);
    const bool intoBundles = _searchState->isShowBundleContents();
    const bool descend = _searchState->isDeep() || paths.size() == 1;
    for (const QString& path : paths) {
        if (gIsTerminating.load() || !keepQueryRunning())
            return;
        addDocAtPathIfPasses(path, !descend, intoBundles);
    }
    if (gIsTerminating.load() || !keepQueryRunning())
        return;
    handOverPending();
    // The whole list is published before the walk says it is done: a reader that sees it done
    // reads the results at once, and would otherwise find the last partial list (or none).
    callDelegatesSearchProgress();
    _searchDone.store(true);
}

void ZBFileSearchEngine::countPathExamined()
{
    _filesScannedInFileListSearch.fetch_add(1, std::memory_order_relaxed);
    allowPartialUpdate();
}

void ZBFileSearchEngine::addDocAtPathIfPasses(const QString& path, bool doShallow, bool intoBundles)
{
    countPathExamined();
    const QByteArray fileSystemPath = QFile::encodeName(path);
    if (fileSystemPath.isEmpty())
        return;
    const std::optional<ZBDocFileStatus> status = ZBDocFileStatus::ofPath(fileSystemPath);
    const bool slow = QWFileUtils::pathIsOnSlowVolume(path);
    if (!status || isInvisible(fileSystemPath, path, slow))
        return;
    if (!doShallow && status->type == ZBDocFileStatus::Type::Folder && (intoBundles || !isPackageAtPath(path, slow))) {
        addAllDocsInDir(path);
        return;
    }
    const ZBDocRef doc = ZBDocCache::docAtPathRetained(path, MDExtractor::Contents::Skipped);
    if (!doc)
        return;
    doc->updateFromLStat(&*status);
    // A path named by the state may be spelled otherwise than its node: the tests read the node's.
    if (_searchState->docPasses(*doc))
        keep(*doc, QStringView(path).sliced(path.lastIndexOf(u'/') + 1));
}

void ZBFileSearchEngine::addEntry(const FolderFacts& folder, const char* fileSystemName, const QString& name,
                                  const QString& path, ZBListingBlocks::Entry& taken)
{
    // Of a folder held open the status was read with its neighbours'; otherwise it is read now,
    // by the path.
    if (folder.fd < 0)
        taken.status = FileStatus::of(QFile::encodeName(path), FileLinks::NotFollowed);
    const std::optional<FileStatus>& status = taken.status;
    // Gone since the folder was listed, or not to be examined.
    if (!status)
        return;
    // Inside a walk packages are results, never entered.
    if (_searchState->isDeep() && status->isFolder() && !isPackageAtPath(path, folder.slow)) {
        addAllDocsInDir(path);
        return;
    }
    ZBDocRef doc = std::move(taken.doc);
    if (!doc) {
        ZBPathCacheRef node = std::move(taken.node);
        if (!node && folder.node)
            node = ZBPathCache::addPathInFolder(folder.node, path);
        doc = node ? node->document() : nullptr;
        // What lies inside the file (pixel size, keywords) is read later, when first asked for: a
        // listing shows names long before it needs them.
        if (!doc && node && folder.fd >= 0 && !folder.path.isEmpty()) {
            // Made by its name in the folder the walk holds open, from the status read already:
            // no lookup of the path, by the index or the kernel, that the walk has made.
            const MDItemRef item = taken.item ? std::move(taken.item)
                                              : ZBDocCache::index().itemForEntry(
                                                    {folder.fd, fileSystemName}, *status, folder.path, name, path,
                                                    MDExtractor::Contents::Skipped, folder.inSystemFolder);
            doc = ZBDocCache::docFromMDItemAtNodeRetained(item, node);
        } else if (!doc) {
            doc = ZBDocCache::docAtPathRetained(path, MDExtractor::Contents::Skipped, folder.node);
        }
        if (!doc)
            return;
    }
    if (!taken.docTookStatus) {
        const ZBDocFileStatus docStatus = ZBDocFileStatus::of(*status);
        doc->updateFromLStat(&docStatus);
    }
    if (_searchState->docPasses(*doc, path))
        keep(*doc, name);
}

void ZBFileSearchEngine::keep(ZBDoc& doc, QStringView name)
{
    // The display name differs from the name only for a name without an extension; that one is
    // looked up here, on the worker, rather than later on the server's thread.
    if (!name.contains(u'.'))
        doc.fsDisplayName();
    if (_docsSeen && !_docsSeen->insert(&doc))
        return;
    _docsPending.append(doc.ref());
    ++_docsKept;
}

void ZBFileSearchEngine::handOverPending()
{
    if (_docsPending.isEmpty())
        return;
    const std::lock_guard<std::mutex> guard(_docsLock);
    if (_docsInSearch.isEmpty())
        _docsInSearch.swap(_docsPending);
    else
        _docsInSearch.append(std::move(_docsPending));
    _docsPending.clear();
}

void ZBFileSearchEngine::addAllDocsInDir(const QString& folder)
{
    // The room of the last folder this thread listed: a listing of 10,000 names takes a block
    // large enough to be mapped and unmapped, its pages faulted in, each time it is made anew.
    thread_local ZBDirectoryEntries tSpareListing;
    ZBDirectoryEntries listing = std::exchange(tSpareListing, {});
    // Only the folder's first entries are read here: the rest are read as the first are prepared
    // (ZBListingBlocks).
    ZBDirectoryReader reader(folder, listing);
    FolderFacts facts;
    facts.node = ZBPathCache::addPath(folder);
    // Entries are named by their node's path, the one their documents answer, so the state's
    // tests see the path they would read from the document.
    const QString folderPath = facts.node ? facts.node->path() : folder;
    const QString prefix = folderPath.endsWith(u'/') ? folderPath : folderPath + u'/';
    const QString bare = prefix.size() > 1 ? prefix.chopped(1) : prefix;
    facts.slow = QWFileUtils::pathIsOnSlowVolume(folder);
    facts.fd = reader.fd();
    // A node keeps the path it was given, "." and ".." included; the index names items by the
    // clean one, so only a clean folder's entries are read by name.
    if (QDir::cleanPath(bare) == bare) {
        facts.path = bare;
        facts.inSystemFolder = PathNames::isEveryEntryInSystemFolder(bare);
    }
    facts.entriesInvisible = CheckEntriesForInvisible(bare);
    if (!facts.slow) {
        facts.hidden = IsInvisibleFileAtPathCString(QFile::encodeName(bare));
        facts.hiddenNames = HiddenNamesInFolder(QFile::encodeName(prefix.chopped(1)));
    }
    addEntries(facts, reader, prefix);
    handOverPending();
    // A folder met inside this one gave its room back first; the larger one is kept, up to the
    // room of some 40,000 names, so a huge folder's is not held for the life of the thread.
    constexpr qsizetype kSpareNameBytes = 1 << 20;
    if (listing.names.capacity() > tSpareListing.names.capacity() && listing.names.capacity() <= kSpareNameBytes)
        tSpareListing = std::move(listing);
}

void ZBFileSearchEngine::addEntries(const FolderFacts& facts, ZBDirectoryReader& reader, const QString& prefix)
{
    const ZBDirectoryEntries& listing = reader.entries();
    // One text for the names and one for the paths, rewritten for each entry: neither is made anew.
    QString name;
    QString path = prefix;
    const auto nameEntry = [&](qsizetype i) {
        listing.readName(listing.entries[size_t(i)], name);
        path.truncate(prefix.size());
        path.append(name);
    };
    // Documents are made ahead, by their names in the folder held open, for entries whose nodes
    // hold no document yet (a first listing), unless a deep walk goes into them.
    const bool docsAhead = facts.node && facts.fd >= 0 && !facts.path.isEmpty();
    const bool deep = _searchState->isDeep();
    ZBListingBlocks blocks(
        reader, facts.fd, ZBDocCache::index().entryStatusFields(), docsAhead ? facts.node : nullptr,
        [&](qsizetype i) {
            const ZBDirectoryEntries::Entry& entry = listing.entries[size_t(i)];
            const char* fileSystemName = listing.name(entry);
            if (facts.entriesInvisible)
                return !isInvisibleByName(facts, fileSystemName);
            nameEntry(i);
            return !isInvisibleByPath(facts, path, fileSystemName);
        },
        [&prefix](QByteArrayView fileSystemName, QString& aheadName, QString& aheadPath) {
            ZBDirectoryEntries::readName(fileSystemName, aheadName);
            if (aheadPath.isEmpty())
                aheadPath = prefix;
            aheadPath.truncate(prefix.size());
            aheadPath.append(aheadName);
        },
        [&facts, deep](const char* fileSystemName, const QString& name, const QString& path,
                       const ZBPathCacheRef& node, const FileStatus& status) {
            if (deep && status.isFolder())
                return ZBPreparedDoc();
            const MDItemRef item = ZBDocCache::index().itemForEntry({facts.fd, fileSystemName}, status, facts.path,
                                                                    name, path, MDExtractor::Contents::Skipped,
                                                                    facts.inSystemFolder);
            ZBPreparedDoc prepared = ZBDocCache::prepareDocForEntry(item, facts.node, node, path);
            if (ZBDoc* doc = prepared.doc.get()) {
                // What the document reads of its entry alone (its status, whether it lies in a
                // trash folder) is taken here, beside its making, so the walk's tests find it. Its
                // type is left to the walk: the type tables it is looked up in are each one lock,
                // and taken from every helper at once they cost a first listing more than they save.
                const ZBDocFileStatus docStatus = ZBDocFileStatus::of(status);
                doc->updateFromLStat(&docStatus);
                doc->passesExcludePathsAtPath(path);
            }
            return prepared;
        });
    // Room for the folder's entries at once, now that they are read; a folder met inside another's
    // loop lets the list grow as lists do, or a deep walk would copy it once per folder.
    if (_docsPending.isEmpty())
        _docsPending.reserve(std::min<qsizetype>(qsizetype(listing.entries.size()), kMaxDocsInFileListSearch));
    for (qsizetype i = 0; i < qsizetype(listing.entries.size()); ++i) {
        if (gIsTerminating.load() || !keepQueryRunning())
            break;
        allowPartialUpdate();
        countPathExamined();
        ZBListingBlocks::Entry* taken = blocks.take(i);
        if (!taken)
            continue;
        nameEntry(i);
        addEntry(facts, listing.name(listing.entries[size_t(i)]), name, path, *taken);
        if (isFull())
            break;
    }
}

void ZBFileSearchEngine::allowPartialUpdate()
{
    if ((sPartialUpdateCalls.fetch_add(1, std::memory_order_relaxed) + 1) % 100 != 0)
        return;
    const double now = ZBTimer::monotonicSeconds();
    if (now - _lastPublication <= _delayUntilUpdate)
        return;
    _lastPublication = now;
    _delayUntilUpdate += 4.5;
    handOverPending();
    callDelegatesSearchProgress();
}

bool ZBFileSearchEngine::isPackageAtPath(const QString& path, bool slowVolume)
{
    if (!slowVolume)
        return IsFilePackageAtPathCaching(path);
    const QFileInfo info(path);
    if (info.fileName() == u"iPhoto Library")
        return true;
    const QString extension = info.suffix().toLower();
    if (extension.isEmpty())
        return false;
    static const QStringList packages{"app", "nib", "pages", "xcodeproj", "workflow", "key"};
    return packages.contains(extension) || IsFilePackageAtPathCaching(path);
}

bool ZBFileSearchEngine::isInvisible(const QByteArray& fileSystemPath, const QString& path, bool slowVolume)
{
    if (!slowVolume)
        return IsInvisibleFileAtPathCString(fileSystemPath);
    return QFileInfo(path).fileName().startsWith(u'.') || CheckPathsForInvisible(path);
}
