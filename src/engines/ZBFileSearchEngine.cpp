#include "engines/ZBFileSearchEngine.h"

#include "documents/ZBDocCache.h"
#include "engines/ZBDirectoryListing.h"
#include "engines/ZBSearchEngineCache.h"
#include "foundation/ZBTimer.h"
#include "locations/ZBSearchFolders.h"
#include "platform/threads/ProcessState.h"
#include "volumes/PathUtils.h"
#include "volumes/QWFileUtils.h"

#include <QFile>
#include <QFileInfo>


namespace {

// Shared by every folder engine; an occasional lost count only shifts a publication.
std::atomic<quint64> sPartialUpdateCalls{0};

} // namespace

bool ZBFileSearchEngine::isHiddenName(const FolderFacts& folder, const QByteArray& name)
{
    // Most folders have no ".hidden" list: no name is cut out for them.
    if (folder.hiddenNames.isEmpty())
        return false;
    return folder.hiddenNames.contains(name);
}

bool ZBFileSearchEngine::isInvisibleEntry(const FolderFacts& folder, const QString& path, QStringView name,
                                          const QByteArray& fileSystemName)
{
    const bool byPath = folder.entriesInvisible ? *folder.entriesInvisible || name.startsWith(u'.')
                                                : CheckPathsForInvisible(path);
    // Of the hidden-file walk up to the root only the entry's own folder's list is new: the rest is
    // the folder's own visibility.
    return byPath || (!folder.slow && (folder.hidden || isHiddenName(folder, fileSystemName)));
}

ZBSearchEngineCache& ZBFileSearchEngine::currentSearches()
{
    static ZBSearchEngineCache* cache = new ZBSearchEngineCache({19000, 200, 60.0});
    return *cache;
}

QString ZBFileSearchEngine::queryKeyForSearchState(const ZBSearchState& state)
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

bool ZBFileSearchEngine::maxxedOut() const
{
    const std::lock_guard<std::mutex> guard(_docsLock);
    return _docsInSearch.size() >= kMaxDocsInFileListSearch;
}

bool ZBFileSearchEngine::isFull() const
{
    return maxxedOut();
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
        _docsSeen = ZBDocIdentitySet(10000);
    }
    _filesScannedInFileListSearch.store(0);
    _lastPublication = ZBTimer::monotonicSeconds();
    const QStringList paths = pathsToSearch();
    const bool intoBundles = _searchState->isShowBundleContents();
    const bool descend = _searchState->isDeep() || paths.size() == 1;
    for (const QString& path : paths) {
        if (gIsTerminating.load() || !keepQueryRunning())
            return;
        addDocAtPathIfPasses(path, !descend, intoBundles);
    }
    if (gIsTerminating.load() || !keepQueryRunning())
        return;
    _searchDone.store(true);
    callDelegatesSearchProgress();
}

void ZBFileSearchEngine::addDocAtPathIfPasses(const QString& path, bool doShallow, bool intoBundles,
                                              const FolderFacts* folder)
{
    _filesScannedInFileListSearch.fetch_add(1);
    allowPartialUpdate();
    // An entry is taken to lie on its folder's volume; a mount point inside a folder is judged by
    // the folder's, and what lies below it by its own when the walk goes in.
    const bool slow = folder ? folder->slow : QWFileUtils::pathIsOnSlowVolume(path);
    std::optional<ZBDocFileStatus> status;
    if (folder) {
        // Judged before the status is read: an invisible entry costs no call.
        const QStringView name = QStringView(path).sliced(path.lastIndexOf(u'/') + 1);
        const QByteArray fileSystemName = name.toUtf8();
        if (fileSystemName.isEmpty() || isInvisibleEntry(*folder, path, name, fileSystemName))
            return;
        status = folder->fd >= 0 ? ZBDocFileStatus::ofEntry(folder->fd, fileSystemName.constData())
                                 : ZBDocFileStatus::ofPath(QFile::encodeName(path));
    } else {
        const QByteArray fileSystemPath = QFile::encodeName(path);
        if (fileSystemPath.isEmpty())
            return;
        status = ZBDocFileStatus::ofPath(fileSystemPath);
        if (status && isInvisible(fileSystemPath, path, slow))
            return;
    }
    if (!status)
        return;
    if (!doShallow && status->type == ZBDocFileStatus::Type::Folder && (intoBundles || !isPackageAtPath(path, slow))) {
        addAllDocsInDir(path);
        return;
    }
    // What lies inside the file (pixel size, keywords) is read later, when first asked for: a
    // listing shows names long before it needs them.
    const ZBDocRef doc = ZBDocCache::docAtPathRetained(path, MDExtractor::Contents::Skipped,
                                                      folder ? folder->node : nullptr);
    if (!doc)
        return;
    doc->updateFromLStat(&*status);
    if (!_searchState->docPasses(*doc))
        return;
    doc->fsDisplayName();
    const std::lock_guard<std::mutex> guard(_docsLock);
    if (_docsSeen.insert(doc.get()))
        _docsInSearch.append(doc);
}

void ZBFileSearchEngine::addAllDocsInDir(const QString& folder)
{
    ZBOpenFolder open;
    const QStringList names = ZBDirectoryListing::directoryContentsAtPath(folder, nullptr, &open);
    const QString prefix = folder.endsWith(u'/') ? folder : folder + u'/';
    const QString bare = prefix.size() > 1 ? prefix.chopped(1) : prefix;
    const bool shallow = !_searchState->isDeep();
    FolderFacts facts;
    facts.node = ZBPathCache::addPath(folder);
    facts.slow = QWFileUtils::pathIsOnSlowVolume(folder);
    facts.fd = open.fd();
    facts.entriesInvisible = CheckEntriesForInvisible(bare);
    if (!facts.slow) {
        facts.hidden = IsInvisibleFileAtPathCString(QFile::encodeName(bare));
        facts.hiddenNames = HiddenNamesInFolder(QFile::encodeName(prefix.chopped(1)));
    }
    {
        // Room for the folder's entries at once, but growing at least twofold: a deep walk of many
        // small folders must not copy the list once per folder.
        const std::lock_guard<std::mutex> guard(_docsLock);
        const qsizetype needed = std::min<qsizetype>(_docsInSearch.size() + names.size(), kMaxDocsInFileListSearch);
        const qsizetype capacity = _docsInSearch.capacity();
        if (capacity < needed)
            _docsInSearch.reserve(std::min<qsizetype>(std::max(needed, 2 * capacity), kMaxDocsInFileListSearch));
    }
    for (const QString& name : names) {
        if (gIsTerminating.load() || !keepQueryRunning())
            return;
        allowPartialUpdate();
        addDocAtPathIfPasses(prefix + name, shallow, false, &facts);
        if (isFull())
            return;
    }
}

void ZBFileSearchEngine::allowPartialUpdate()
{
    if ((sPartialUpdateCalls.fetch_add(1) + 1) % 100 != 0)
        return;
    const double now = ZBTimer::monotonicSeconds();
    if (now - _lastPublication <= _delayUntilUpdate)
        return;
    _lastPublication = now;
    _delayUntilUpdate += 4.5;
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
