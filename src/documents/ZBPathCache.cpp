#include "documents/ZBPathCache.h"

#include "documents/ZBDoc.h"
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
    qsizetype length = 0;
    for (const QChar c : text) {
        const char16_t unit = c.unicode();
        // A surrogate pair makes four bytes, two per half.
        length += unit < 0x80 ? 1 : unit < 0x800 ? 2 : QChar::isSurrogate(unit) ? 2 : 3;
    }
    return length;
}

void logLongPathOnce(const QString& path)
{
    static std::atomic<bool> said{false};
    if (said.exchange(true))
        return;
    qWarning().noquote() << "Found really long path" << path.left(200)
                         << "... it is longer than 4095 bytes and is not made a document";
}

} // namespace

ZBPathCache::ZBPathCache(QString component, ZBPathCacheRef parent)
    : pathComponent(std::move(component))
    , _parent(std::move(parent))
{
}

ZBPathCacheRef ZBPathCache::root()
{
    // Made once, never freed.
    static ZBPathCacheRef* sRoot = new ZBPathCacheRef(std::make_shared<ZBPathCache>(u"/"_qs, nullptr));
    return *sRoot;
}

ZBPathCacheRef ZBPathCache::parent() const
{
    const std::lock_guard guard(ZBPathCacheLocks::parentLinkLockFor(this));
    return _parent;
}

void ZBPathCache::cutFromParent()
{
    ZBPathCacheRef parent;
    {
        const std::lock_guard guard(ZBPathCacheLocks::parentLinkLockFor(this));
        _parent.swap(parent);
    }
    // Let go after the lock: the parent, and the ancestors only it held, may be freed with it.
}

bool ZBPathCache::isRoot() const
{
    return this == root().get();
}

ZBPathCacheRef ZBPathCache::self() const
{
    if (isRoot())
        return root();
    const ZBPathCacheRef up = parent();
    if (!up)
        return nullptr;
    std::lock_guard guard(ZBPathCacheLocks::lockFor(up.get()));
    ZBPathCacheRef found = up->_children.find(pathComponent);
    return found.get() == this ? found : nullptr;
}

QStringList ZBPathCache::pathComponents(const QString& path)
{
    QStringList components{u"/"_qs};
    components.append(path.split(u'/', Qt::SkipEmptyParts));
    return components;
}

ZBPathCacheRef ZBPathCache::addPath(const QString& path)
{
    if (fileSystemLength(path) > kMaxPathBytes) {
        logLongPathOnce(path);
        return nullptr;
    }
    return addPathBelow(root(), path);
}

ZBPathCacheRef ZBPathCache::addPath(const QString& folder, const QString& name)
{
    if (name.isEmpty() || name.contains(u'/'))
        return addPath(folder + u'/' + name);
    const qsizetype folderLength = folder == u"/" ? 0 : fileSystemLength(folder);
    if (folderLength + 1 + fileSystemLength(name) > kMaxPathBytes) {
        logLongPathOnce(folder + u'/' + name);
        return nullptr;
    }
    return childOf(addPathBelow(root(), folder), name, &name);
}

ZBPathCacheRef ZBPathCache::addPathInFolder(const ZBPathCacheRef& folder, const QString& path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    if (!folder || slash < 0 || slash + 1 == path.size())
        return addPath(path);
    if (fileSystemLength(path) > kMaxPathBytes) {
        logLongPathOnce(path);
        return nullptr;
    }
    return childOf(folder, QStringView(path).sliced(slash + 1), nullptr);
}

ZBPathCacheRef ZBPathCache::addPathBelow(ZBPathCacheRef node, QStringView path)
{
    for (const QStringView name : path.tokenize(u'/', Qt::SkipEmptyParts))
        node = childOf(node, name, nullptr);
    return node;
}

ZBPathCacheRef ZBPathCache::childOf(const ZBPathCacheRef& node, QStringView name, const QString* shared)
{
    std::lock_guard guard(ZBPathCacheLocks::lockFor(node.get()));
    if (ZBPathCacheRef child = node->_children.find(name))
        return child;
    auto child = std::make_shared<ZBPathCache>(shared ? *shared : name.toString(), node);
    node->_children.insert(child);
    return child;
}

std::shared_ptr<ZBDoc> ZBPathCache::document() const
{
    ZBDoc* doc = delegate();
    return doc ? doc->ref() : nullptr;
}

void ZBPathCache::setDelegate(ZBDoc* doc)
{
    ZBDoc* old = _delegate.exchange(doc, std::memory_order_acq_rel);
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
    return expected == doc;
}

QString ZBPathCache::subPath(const ZBPathCache* ancestor) const
{
    // Names from this node upward, then joined top-down. Every node above this one stays held
    // until its name is copied: a folder cut meanwhile lets go of its parent, and then the walk's
    // own reference is all that keeps that parent.
    thread_local QList<const ZBPathCache*> chain;
    thread_local QList<ZBPathCacheRef> held;
    chain.clear();
    held.clear();
    const ZBPathCache* node = this;
    qsizetype length = 0;
    while (node && node != ancestor && !node->isRoot()) {
        chain.append(node);
        length += node->pathComponent.size() + 1;
        held.append(node->parent());
        node = held.constLast().get();
    }
    if (!ancestor && chain.isEmpty())
        return u"/"_qs;
    QString path;
    path.reserve(length);
    for (qsizetype i = chain.size() - 1; i >= 0; --i) {
        if (ancestor == nullptr || i != chain.size() - 1)
            path.append(u'/');
        path.append(chain.at(i)->pathComponent);
    }
    chain.clear();
    held.clear();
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

QList<ZBPathCacheRef> ZBPathCache::children() const
{
    std::lock_guard guard(ZBPathCacheLocks::lockFor(this));
    return _children.values();
}

bool ZBPathCache::hasParent(const ZBPathCache* node) const
{
    if (!node)
        return false;
    for (ZBPathCacheRef up = parent(); up; up = up->parent()) {
        if (up.get() == node)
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
        std::lock_guard guard(ZBPathCacheLocks::lockFor(this));
        node = _children.find(components.at(index));
    }
    for (qsizetype i = index + 1; i < components.size() && node; ++i) {
        std::lock_guard guard(ZBPathCacheLocks::lockFor(node.get()));
        node = node->_children.find(components.at(i));
    }
    return node;
}

ZBPathCacheRef ZBPathCache::addPath(const QStringList& components, qsizetype index)
{
    ZBPathCacheRef node = self();
    for (qsizetype i = index; i < components.size() && node; ++i)
        node = childOf(node, components.at(i), nullptr);
    return node;
}

bool ZBPathCache::removeChild(const ZBPathCache* child)
{
    std::lock_guard guard(ZBPathCacheLocks::lockFor(this));
    return _children.remove(child);
}

QList<ZBPathCacheRef> ZBPathCache::takeAllChildren()
{
    std::lock_guard guard(ZBPathCacheLocks::lockFor(this));
    return _children.takeAll();
}
