#include "documents/ZBDocCache.h"

#include "documents/ZBDocCaches.h"
#include "documents/ZBDocRegistryMap.h"
#include "documents/ZBPathCache.h"
#include "platform/mdindex/index/MDIndex.h"

#include <algorithm>
#include <mutex>
#include <shared_mutex>
#include <vector>

namespace {

struct Registry {
    std::mutex creationLock;    // the registry's lock
    // The map's own lock: shared by lookups, which many threads make at once over the same items
    // (the master query's first pass and the engines' passes, a span each).
    mutable std::shared_mutex mapLock;
    // Keyed by the item's identity.
    ZBDocRegistryMap sMDItemCache{10000};
};

Registry& registry()
{
    static Registry* sRegistry = new Registry;
    return *sRegistry;
}

ZBDocRef lookUp(const Registry& r, const MDItem* item)
{
    std::shared_lock guard(r.mapLock);
    return r.sMDItemCache.find(item);
}

} // namespace

void ZBDocCache::intializeGlobals()
{
    registry();
}

MDIndex& ZBDocCache::index()
{
    return MDIndex::shared();
}

namespace {

// The document of the item, made when missing at the node nodeOf() answers (under the registry's
// lock, so the node is looked up only when a document is made).
template <typename NodeOf>
ZBDocRef docOfItem(const MDItemRef& item, NodeOf&& nodeOf)
{
    if (!item)
        return nullptr;
    Registry& r = registry();
    if (ZBDocRef found = lookUp(r, item.get()))
        return found;
    // The first document makes the global caches; outside the registry's lock, because a cache's
    // first single read may ask for a document itself.
    ZBDocCaches::initializeClass();
    std::lock_guard creation(r.creationLock);
    if (ZBDocRef found = lookUp(r, item.get()))
        return found;
    const ZBPathCacheRef node = nodeOf();
    if (!node)
        return nullptr;
    // One document per path stands for every item of it; the later item is not registered.
    // Documents are made under the creation lock, so one a node has is whole here.
    if (ZBDocRef existing = node->document())
        return existing;
    // Never freed (ZBDoc.h): the map and every reference only point at it.
    ZBDoc* doc = new ZBDoc(item, node);
    std::lock_guard guard(r.mapLock);
    r.sMDItemCache.insert(item.get(), doc);
    return doc->ref();
}

} // namespace

ZBDocRef ZBDocCache::docFromMDItemRetained(const MDItemRef& item, const QString& path)
{
    return docOfItem(item, [&] {
        // The item's own name is shared by its node rather than copied.
        return path.isEmpty() ? ZBPathCache::addPath(item->folder(), item->name()) : ZBPathCache::addPath(path);
    });
}

ZBDocRef ZBDocCache::docFromMDItemAtNodeRetained(const MDItemRef& item, const ZBPathCacheRef& node)
{
    return docOfItem(item, [&] { return node; });
}

ZBPreparedDoc ZBDocCache::prepareDocForEntry(const MDItemRef& item, const ZBPathCacheRef& folder,
                                            const ZBPathCacheRef& node, const QString& path)
{
    ZBPreparedDoc prepared;
    if (!item || !folder)
        return prepared;
    prepared.newNode = !node;
    prepared.node = node ? node : ZBPathCache::makeEntryNode(folder, path, item->name());
    if (prepared.node)
        prepared.doc = std::make_unique<ZBDoc>(item, prepared.node, ZBDoc::Prepared{});
    return prepared;
}

void ZBDocCache::registerPreparedDocs(const ZBPathCacheRef& folder, std::span<ZBPreparedDoc> prepared,
                                      std::span<ZBDocRef> into, qsizetype moreToCome)
{
    thread_local std::vector<ZBPathCacheRef*> newNodes;
    newNodes.clear();
    bool anyPrepared = false;
    for (ZBPreparedDoc& entry : prepared) {
        anyPrepared = anyPrepared || entry.doc;
        if (entry.doc && entry.newNode)
            newNodes.push_back(&entry.node);
    }
    // A listing of known documents prepares none: no lock is taken for it.
    if (!anyPrepared) {
        std::fill(into.begin(), into.end(), nullptr);
        return;
    }
    if (!newNodes.empty())
        ZBPathCache::adoptChildren(folder, newNodes, moreToCome);
    newNodes.clear();
    ZBDocCaches::initializeClass();
    Registry& r = registry();
    std::lock_guard creation(r.creationLock);
    // The steps of docOfItem, each over the whole batch: the item's document, else the node's,
    // else the prepared one claims the node. The map's lock is not held over the claims, which
    // tell the tree's watches.
    {
        std::shared_lock guard(r.mapLock);
        for (size_t i = 0; i < prepared.size(); ++i)
            into[i] = prepared[i].doc ? r.sMDItemCache.find(prepared[i].doc->mdItemAddress()) : nullptr;
    }
    bool anyClaimed = false;
    for (size_t i = 0; i < prepared.size(); ++i) {
        ZBPreparedDoc& entry = prepared[i];
        if (!entry.doc || into[i] || !entry.node)
            continue;
        if (ZBDocRef existing = entry.node->document())
            into[i] = std::move(existing);
        else if (entry.doc->claimPreparedNode(entry.node))
            entry.registered = anyClaimed = true;
        else
            into[i] = entry.node->document();
    }
    if (!anyClaimed)
        return;
    std::lock_guard guard(r.mapLock);
    for (size_t i = 0; i < prepared.size(); ++i) {
        if (!prepared[i].registered)
            continue;
        // Never freed (ZBDoc.h): the map and every reference only point at it.
        ZBDoc* doc = prepared[i].doc.release();
        r.sMDItemCache.insert(doc->mdItemAddress(), doc);
        into[i] = doc->ref();
    }
}

ZBDocRef ZBDocCache::docAtPathRetained(const QString& path, MDExtractor::Contents contents,
                                      const ZBPathCacheRef& folder)
{
    if (path.isEmpty())
        return nullptr;
    const ZBPathCacheRef node = folder ? ZBPathCache::addPathInFolder(folder, path) : ZBPathCache::addPath(path);
    if (!node)
        return nullptr;
    // A document another thread is making right now is handed out once it has claimed the node,
    // the last step of its construction.
    if (ZBDocRef existing = node->document())
        return existing;
    const MDItemRef item = index().itemForPath(path, contents);
    if (!item)
        return nullptr;
    // The path's node is at hand: a new document is not looked up from the root again.
    return docFromMDItemAtNodeRetained(item, node);
}

QList<ZBDocRef> ZBDocCache::docsAtPaths(const QStringList& paths)
{
    QList<ZBDocRef> docs;
    docs.reserve(paths.size());
    for (const QString& path : paths) {
        if (ZBDocRef doc = docAtPath(path))
            docs.append(doc);
    }
    return docs;
}

void ZBDocCache::docsFromMDItemsRetained(const MDItemRef* items, size_t count, ZBDocRef* docs)
{
    docsFromMDItemsIfExistRetained(items, count, docs);
    thread_local std::vector<ZBPreparedDoc> prepared;
    thread_local std::vector<size_t> preparedFor;
    thread_local std::vector<ZBDocRef> registered;
    prepared.clear();
    preparedFor.clear();
    ZBPathCache::LastFolder folder;
    for (size_t i = 0; i < count; ++i) {
        if (docs[i] || !items[i])
            continue;
        const MDItem& item = *items[i];
        ZBPathCacheRef node = ZBPathCache::addPath(item.folder(), item.name(), folder);
        if (!node)
            continue;
        // One document per path stands for every item of it, as docOfItem has it.
        if (ZBDocRef existing = node->document()) {
            docs[i] = std::move(existing);
            continue;
        }
        ZBPreparedDoc& entry = prepared.emplace_back();
        entry.doc = std::make_unique<ZBDoc>(items[i], node, ZBDoc::Prepared{});
        entry.node = std::move(node);
        preparedFor.push_back(i);
    }
    if (prepared.empty())
        return;
    // Every node is in the tree already: no folder adopts any.
    registered.assign(prepared.size(), nullptr);
    registerPreparedDocs(nullptr, prepared, registered, 0);
    for (size_t k = 0; k < prepared.size(); ++k)
        docs[preparedFor[k]] = std::move(registered[k]);
    // The documents that lost to another thread's go now.
    prepared.clear();
}

void ZBDocCache::reserve(qsizetype more)
{
    Registry& r = registry();
    std::lock_guard guard(r.mapLock);
    r.sMDItemCache.reserve(r.sMDItemCache.size() + size_t(std::max<qsizetype>(more, 0)));
}

ZBDocRef ZBDocCache::docFromMDItemIfExistsRetained(const MDItemRef& item)
{
    return item ? lookUp(registry(), item.get()) : nullptr;
}

void ZBDocCache::docsFromMDItemsIfExistRetained(const MDItemRef* items, size_t count, ZBDocRef* docs)
{
    constexpr size_t kAhead = 8;
    const Registry& r = registry();
    std::shared_lock guard(r.mapLock);
    for (size_t i = 0; i < count; ++i) {
        if (i + kAhead < count && items[i + kAhead])
            r.sMDItemCache.prefetch(items[i + kAhead].get());
        docs[i] = items[i] ? r.sMDItemCache.find(items[i].get()) : nullptr;
    }
}

bool ZBDocCache::mdItemInCache(const MDItemRef& item)
{
    return docFromMDItemIfExistsRetained(item) != nullptr;
}

void ZBDocCache::newMDItemForDoc(ZBDoc& doc, MDItemRef replaced)
{
    const MDItemRef item = doc.mdItem();
    Registry& r = registry();
    std::lock_guard guard(r.mapLock);
    r.sMDItemCache.retire(std::move(replaced));
    if (item)
        r.sMDItemCache.insert(item.get(), &doc);
}

void ZBDocCache::itemChanged(const MDItemRef& item)
{
    if (ZBDocRef doc = docFromMDItemIfExistsRetained(item)) {
        doc->clearCachedData(false);
        return;
    }
    // A document made for the file before the index read it holds an item of its own, which no
    // query ever reports: it takes the index's item now, or its caches would never hear of the
    // file again.
    if (!item || !item->isIndexed())
        return;
    const ZBPathCacheRef node = ZBPathCache::root()->findChild(ZBPathCache::pathComponents(item->path()), 1);
    const ZBDocRef doc = node ? node->document() : nullptr;
    const MDItemRef held = doc ? doc->mdItem() : nullptr;
    if (!doc || (held && held->isIndexed()))
        return;
    doc->checkMDItem();
    doc->clearCachedData(false);
}

QList<ZBDocRef> ZBDocCache::allDocs()
{
    const Registry& r = registry();
    std::shared_lock guard(r.mapLock);
    return r.sMDItemCache.documents();
}

qsizetype ZBDocCache::count()
{
    const Registry& r = registry();
    std::shared_lock guard(r.mapLock);
    return qsizetype(r.sMDItemCache.size());
}
