/*
 * Turns paths into shared nodes, one per component, and turns nodes back into paths by walking
 * upward. The adding methods differ in how much of the walk from the root they save, but a new
 * node enters the tree in just two places, childOf and adoptChildren, each under the lock of the
 * folder that receives it. Batch callers go through findChildren, makeEntryNode and adoptChildren
 * in that order. Once cutOff has closed a node's children set, childOf answers null for it, which
 * sends the adding methods back to the root, and upward walks end there.
 */
#include "documents/ZBPathCache.h"

#include "documents/ZBDocRef.h"
#include "documents/ZBPathCacheLocks.h"
#include "documents/ZBPathCacheWatches.h"
#include "volumes/PathUtils.h"

#include <QDebug>
#include <QFile>

#include <algorithm>

namespace {

// The length of the path's file-system bytes (UTF-8), without making them.
qsizetype fileSystemLength(QStringView text)
{
    // Counted per UTF-16 unit: "a" is 1, "é" 2, "€" 3, and an emoji outside the basic plane is two
    // surrogates, 2 + 2 = 4.
    qsizetype length = 0;
    for (const QChar c : text) {
        const char16_t unit = c.unicode();
        // A surrogate pair makes four bytes, two per half.
        length += unit < 0x80 ? 1 : unit < 0x800 ? 2 : QChar::isSurrogate(unit) ? 2 : 3;
    }
    return length;
}

// Whether the path's file-system bytes are more than a node may stand for. No UTF-16 unit makes
// more than three bytes: a path that short needs no count, and nearly every path is (a listing
// measures each of its entries' paths).
bool isTooLongForTheTree(QStringView path)
{
    // At 1365 units the bound is exactly 4095, so the count runs only from 1366 units up.
    return path.size() * 3 > ZBPathCache::kMaxPathBytes && fileSystemLength(path) > ZBPathCache::kMaxPathBytes;
}

void logLongPathOnce(const QString& path)
{
    static std::atomic<bool> said{false};
    // The exchange lets exactly one thread through, whichever caller met the long path; later ones
    // are refused without a message.
    if (said.exchange(true))
        return;
    qWarning().noquote() << "Found really long path" << path.left(200)
                         << "... it is longer than 4095 bytes and is not made a document";
}

const ZBPathCacheRef& rootRef()
{
    // Made once, never freed.
    static ZBPathCacheRef* sRoot = new ZBPathCacheRef(std::make_shared<ZBPathCache>(u"/"_qs, nullptr));
    return *sRoot;
}

} // namespace

ZBPathCache::ZBPathCache(QString component, ZBPathCacheRef parent)
    : pathComponent(std::move(component))
    , _parent(std::move(parent))
{
}

ZBPathCacheRef ZBPathCache::root()
{
    return rootRef();
}

// Cutting changes only this answer: _parent itself stays set, so a walk already under way on
// another thread never meets a freed node.
ZBPathCacheRef ZBPathCache::parent() const
{
    return isCut() ? nullptr : _parent;
}

bool ZBPathCache::isRoot() const
{
    return this == rootRef().get();
}

ZBPathCacheRef ZBPathCache::self() const
{
    if (isRoot())
        return root();
    const ZBPathCache* above = up();
    if (!above)
        return nullptr;
    std::lock_guard guard(ZBPathCacheLocks::lockFor(above));
    ZBPathCacheRef found = above->_children.find(pathComponent);
    // Compared by identity, not name: once this node was taken out, a new one of the same name may
    // stand in its place.
    return found.get() == this ? found : nullptr;
}

QStringList ZBPathCache::pathComponents(const QString& path)
{
    // Empty parts are dropped, so "/a//b/" gives "/", "a", "b"; a search from the root therefore
    // starts at index 1.
    QStringList components{u"/"_qs};
    components.append(path.split(u'/', Qt::SkipEmptyParts));
    return components;
}

ZBPathCacheRef ZBPathCache::addPath(const QString& path)
{
    if (isTooLongForTheTree(path)) {
        logLongPathOnce(path);
        return nullptr;
    }
    return addPathBelowRoot(path);
}

ZBPathCacheRef ZBPathCache::addPath(const QString& folder, const QString& name)
{
    LastFolder none;
    return addPath(folder, name, none);
}

ZBPathCacheRef ZBPathCache::addPath(const QString& folder, const QString& name, LastFolder& last)
{
    // Such a name is no single component: the whole path is split instead, so "b/c" in "/a"
    // reaches c below b, and an empty name reaches the folder itself.
    if (name.isEmpty() || name.contains(u'/'))
        return addPath(folder + u'/' + name);
    if (!last.node || last.path != folder) {
        last.path = folder;
        // The root counts 0 because the 1 added below already stands for its slash: "/" with "a"
        // is 0 + 1 + 1 = 2 bytes, "/usr" with "bin" 4 + 1 + 3 = 8.
        last.length = folder == u"/" ? 0 : fileSystemLength(folder);
        last.node = nullptr;
    }
    if (last.length + 1 + fileSystemLength(name) > kMaxPathBytes) {
        logLongPathOnce(folder + u'/' + name);
        return nullptr;
    }
    for (;;) {
        if (!last.node)
            last.node = addPathBelowRoot(folder);
        if (ZBPathCacheRef node = childOf(last.node, name, &name))
            return node;
        // The folder was cut off the tree since: its path is walked again, into what is left.
        last.node = nullptr;
    }
}

ZBPathCacheRef ZBPathCache::addPathInFolder(const ZBPathCacheRef& folder, const QString& path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    // Without a folder, a slash or a last component there is nothing to look up below the node, so
    // the whole path is walked.
    if (!folder || slash < 0 || slash + 1 == path.size())
        return addPath(path);
    const QStringView name = QStringView(path).sliced(slash + 1);
    // A node that exists passed the length test when it was made: a walk that meets the entries
    // of a folder again measures no path.
    {
        std::lock_guard guard(ZBPathCacheLocks::lockFor(folder.get()));
        if (ZBPathCacheRef child = folder->_children.find(name))
            return child;
    }
    if (isTooLongForTheTree(path)) {
        logLongPathOnce(path);
        return nullptr;
    }
    // The lock was released for the measuring, so childOf looks the name up again before making a
    // node; null here means the folder was cut, and the whole path is walked.
    if (ZBPathCacheRef node = childOf(folder, name, nullptr))
        return node;
    return addPathBelowRoot(path);
}

void ZBPathCache::findChildren(const ZBPathCache& folder, std::span<const QString> names, std::span<ZBPathCacheRef> into)
{
    // One hold covers the whole batch; into must have room for at least as many entries as names.
    std::lock_guard guard(ZBPathCacheLocks::lockFor(&folder));
    for (size_t i = 0; i < names.size(); ++i)
        into[i] = folder._children.find(names[i]);
}

ZBPathCacheRef ZBPathCache::makeEntryNode(const ZBPathCacheRef& folder, const QString& path, const QString& name)
{
    if (isTooLongForTheTree(path)) {
        logLongPathOnce(path);
        return nullptr;
    }
    // The new node holds the folder, but the folder does not know it yet, so no lock is needed.
    // That path equals the folder's path plus name is left to the caller; only the length is
    // tested.
    return std::make_shared<ZBPathCache>(name, folder);
}

void ZBPathCache::adoptChildren(const ZBPathCacheRef& folder, std::span<ZBPathCacheRef* const> nodes,
                                qsizetype moreToCome)
{
    std::lock_guard guard(ZBPathCacheLocks::lockFor(folder.get()));
    ZBPathCacheChildren& children = folder->_children;
    // A cut folder has let its children go for good (childOf).
    if (children.isClosed()) {
        for (ZBPathCacheRef* node : nodes)
            node->reset();
        return;
    }
    // The estimate comes from the caller, so the sum is kept between 0 and 16777216 before it is
    // narrowed to 32 bits; 256 nodes with 5000 to come ask for 5256.
    children.reserve(std::uint32_t(std::clamp<qsizetype>(qsizetype(nodes.size()) + moreToCome, 0, 1 << 24)));
    for (ZBPathCacheRef* node : nodes)
        *node = children.findOrInsert(std::move(*node));
}

ZBPathCacheRef ZBPathCache::addPathBelowRoot(QStringView path)
{
    for (;;) {
        ZBPathCacheRef node = root();
        // Components are taken literally: "." and ".." are not resolved but become nodes of those
        // names, so callers must pass a path already normalized.
        for (const QStringView name : path.tokenize(u'/', Qt::SkipEmptyParts)) {
            node = childOf(node, name, nullptr);
            if (!node)
                break;
        }
        if (node)
            return node;
    }
}

ZBPathCacheRef ZBPathCache::childOf(const ZBPathCacheRef& node, QStringView name, const QString* shared)
{
    // Look-up, closed check and insertion share one hold; released between them, two threads could
    // each make a node for the same name, or add one to a folder just cut.
    std::lock_guard guard(ZBPathCacheLocks::lockFor(node.get()));
    if (ZBPathCacheRef child = node->_children.find(name))
        return child;
    // A cut node has let its children go for good: one made now would hold it and be held by it.
    if (node->_children.isClosed())
        return nullptr;
    auto child = std::make_shared<ZBPathCache>(shared ? *shared : name.toString(), node);
    node->_children.insert(child);
    return child;
}

ZBDocRef ZBPathCache::document() const
{
    return unownedDocRef(delegate());
}

void ZBPathCache::setDelegate(ZBDoc* doc)
{
    ZBDoc* old = _delegate.exchange(doc, std::memory_order_acq_rel);
    // Watches hear only of a change between having a document and having none; replacing one
    // document by another is not announced.
    if ((old == nullptr) != (doc == nullptr))
        ZBPathCacheWatches::documentAttached(*this, doc != nullptr);
}

bool ZBPathCache::claimDelegate(ZBDoc* doc)
{
    ZBDoc* expected = nullptr;
    if (_delegate.compare_exchange_strong(expected, doc, std::memory_order_acq_rel)) {
        ZBPathCacheWatches::documentAttached(*this, true);
        return true;
    }
    // A failed exchange leaves the current holder in expected, so claiming again for the same
    // document succeeds without a second announcement, while another document's claim is refused.
    return expected == doc;
}

QString ZBPathCache::subPath(const ZBPathCache* ancestor) const
{
    // Names from this node upward, then joined top-down. Each cut mark is read once, so a node
    // cut meanwhile ends the path at its own name or not at all.
    thread_local QList<const ZBPathCache*> chain;
    chain.clear();
    qsizetype length = 0;
    // Raw pointers are enough, as each node holds the one above it. For /a/b/c below a the chain
    // is c, b, which joins to "b/c"; with a null ancestor it is c, b, a and gives "/a/b/c".
    for (const ZBPathCache* node = this; node && node != ancestor && !node->isRoot(); node = node->up()) {
        chain.append(node);
        length += node->pathComponent.size() + 1;
    }
    // Only a null ancestor turns an empty chain into "/"; a node asked for its path below itself
    // gives an empty string.
    if (!ancestor && chain.isEmpty())
        return u"/"_qs;
    QString path;
    path.reserve(length);
    for (qsizetype i = chain.size() - 1; i >= 0; --i) {
        if (ancestor == nullptr || i != chain.size() - 1)
            path.append(u'/');
        path.append(chain.at(i)->pathComponent);
    }
    // The list outlives the call on this thread, so it must not keep pointers to nodes that may be
    // freed later.
    chain.clear();
    return path;
}

QByteArray ZBPathCache::fileSystemRepresentationSubPathToParent(const ZBPathCache* ancestor) const
{
    return QFile::encodeName(subPath(ancestor));
}

QByteArray ZBPathCache::fileSystemRepresentation() const
{
    return fileSystemRepresentationSubPathToParent(nullptr);
}

QByteArray ZBPathCache::fileSystemRepresentationOfFileName() const
{
    return QFile::encodeName(pathComponent);
}

QString ZBPathCache::path() const
{
    return subPath(nullptr);
}

QString ZBPathCache::createSubPathCF(const ZBPathCache& ancestor) const
{
    return subPath(&ancestor);
}

QString ZBPathCache::displayName() const
{
    const QString full = path();
    if (full.isEmpty())
        return fileName();
    return DisplayNameAtPathCaching(full);
}

ZBPathCacheRef ZBPathCache::childWithFileName(const QString& name) const
{
    std::lock_guard guard(ZBPathCacheLocks::lockFor(this));
    return _children.find(name);
}

qsizetype ZBPathCache::childCount() const
{
    std::lock_guard guard(ZBPathCacheLocks::lockFor(this));
    return qsizetype(_children.size());
}

QList<ZBPathCacheRef> ZBPathCache::children() const
{
    std::lock_guard guard(ZBPathCacheLocks::lockFor(this));
    return _children.values();
}

bool ZBPathCache::hasParent(const ZBPathCache* node) const
{
    if (!node)
        return false;
    // The walk ends at a cut node: with b cut in /a/b/c, c still has b as an ancestor but no
    // longer a.
    for (const ZBPathCache* above = up(); above; above = above->up()) {
        if (above == node)
            return true;
    }
    return false;
}

ZBPathCacheRef ZBPathCache::findChild(const QStringList& components, qsizetype index) const
{
    if (index >= components.size())
        return self();
    ZBPathCacheRef node;
    {
        // The first step stands apart because this node has no shared reference at hand. Locks are
        // taken one after another, never nested, so the tree may change between two steps.
        std::lock_guard guard(ZBPathCacheLocks::lockFor(this));
        node = _children.find(components.at(index));
    }
    for (qsizetype i = index + 1; i < components.size() && node; ++i) {
        std::lock_guard guard(ZBPathCacheLocks::lockFor(node.get()));
        node = node->_children.find(components.at(i));
    }
    return node;
}

bool ZBPathCache::removeChild(const ZBPathCache* child)
{
    std::lock_guard guard(ZBPathCacheLocks::lockFor(this));
    // This does not mark the child cut: its upward walk still reaches this node until its own
    // cutOff, so its full path can still be built.
    return _children.remove(child);
}

QList<ZBPathCacheRef> ZBPathCache::takeAllChildren()
{
    std::lock_guard guard(ZBPathCacheLocks::lockFor(this));
    // The references move to the caller, so nodes whose last reference this was are destroyed
    // after the lock is released.
    return _children.takeAll();
}

QList<ZBPathCacheRef> ZBPathCache::cutOff()
{
    std::lock_guard guard(ZBPathCacheLocks::lockFor(this));
    // Closing and emptying happen under the lock childOf takes, so a child is either in the
    // returned list or was never added.
    return _children.close();
}
