#include "documents/ZBPathCache.h"

#include "documents/ZBDoc.h"
#include "documents/ZBPathCacheLocks.h"
#include "documents/ZBPathCacheWatches.h"
#include "volumes/PathUtils.h"

#include <QDebug>
#include <QFile>

#include <algorithm>

namespace {

void logLongPathOnce(const QString& path)
{
    static std::atomic<bool> said{false};
    if (said.exchange(true))
        return;
    qWarning().noquote() << "Found really long path" << path.left(200)
                         << "... it is longer than 4095 bytes and is not made a document";
}

} // namespace

ZBPathCache::ZBPathCache(QByteArray component, ZBPathCacheRef parent)
    : pathComponent(std::move(component))
    , _parent(std::move(parent))
{
}

ZBPathCacheRef ZBPathCache::root()
{
    // Made once, never freed.
    static ZBPathCacheRef* sRoot = new ZBPathCacheRef(std::make_shared<ZBPathCache>(QByteArray("/"), nullptr));
    return *sRoot;
}

bool ZBPathCache::isRoot() const
{
    return this == root().get();
}

QList<QByteArray> ZBPathCache::pathComponents(const QString& path)
{
    const QByteArray bytes = QFile::encodeName(path);
    QList<QByteArray> components{QByteArray("/")};
    for (const QByteArray& part : bytes.split('/')) {
        if (!part.isEmpty())
            components.append(part);
    }
    return components;
}

ZBPathCacheRef ZBPathCache::addPath(const QString& path)
{
    if (QFile::encodeName(path).size() > kMaxPathBytes) {
        logLongPathOnce(path);
        return nullptr;
    }
    return root()->addPath(pathComponents(path), 1);
}

std::shared_ptr<ZBDoc> ZBPathCache::document() const
{
    ZBDoc* doc = delegate();
    return doc ? doc->weak_from_this().lock() : nullptr;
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

QByteArray ZBPathCache::fileSystemRepresentationSubPathToParent(const ZBPathCache* ancestor) const
{
    // Names from this node upward, then joined top-down into the thread's reusable buffer.
    thread_local QList<const ZBPathCache*> chain;
    thread_local QByteArray buffer;
    chain.clear();
    ZBPathCacheRef hold;   // keeps the node being walked alive while its parent is read
    const ZBPathCache* node = this;
    while (node && node != ancestor && !node->isRoot()) {
        chain.append(node);
        hold = node->parent();
        node = hold.get();
    }
    buffer.clear();
    if (!ancestor && chain.isEmpty())
        return QByteArray("/");
    for (qsizetype i = chain.size() - 1; i >= 0; --i) {
        if (ancestor == nullptr || i != chain.size() - 1)
            buffer.append('/');
        buffer.append(chain.at(i)->pathComponent);
    }
    return QByteArray(buffer.constData(), buffer.size());
}

QByteArray ZBPathCache::fileSystemRepresentation() const
{
    return fileSystemRepresentationSubPathToParent(nullptr);
}

QString ZBPathCache::fileName() const
{
    return QFile::decodeName(pathComponent);
}

QString ZBPathCache::path() const
{
    return QFile::decodeName(fileSystemRepresentation());
}

QString ZBPathCache::createSubPathCF(const ZBPathCache& ancestor) const
{
    return QFile::decodeName(fileSystemRepresentationSubPathToParent(&ancestor));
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
    const QByteArray key = QFile::encodeName(name);
    std::lock_guard guard(ZBPathCacheLocks::lockFor(this));
    return _children.value(key);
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

ZBPathCacheRef ZBPathCache::findChild(const QList<QByteArray>& components, qsizetype index) const
{
    ZBPathCacheRef node = std::const_pointer_cast<ZBPathCache>(shared_from_this());
    for (qsizetype i = index; i < components.size() && node; ++i) {
        std::lock_guard guard(ZBPathCacheLocks::lockFor(node.get()));
        node = node->_children.value(components.at(i));
    }
    return node;
}

ZBPathCacheRef ZBPathCache::addPath(const QList<QByteArray>& components, qsizetype index)
{
    ZBPathCacheRef node = shared_from_this();
    for (qsizetype i = index; i < components.size(); ++i) {
        const QByteArray& name = components.at(i);
        std::lock_guard guard(ZBPathCacheLocks::lockFor(node.get()));
        ZBPathCacheRef& child = node->_children[name];
        if (!child)
            child = std::make_shared<ZBPathCache>(name, node);
        node = child;
    }
    return node;
}

bool ZBPathCache::removeChild(const QByteArray& name, const ZBPathCache* child)
{
    std::lock_guard guard(ZBPathCacheLocks::lockFor(this));
    const auto it = _children.constFind(name);
    if (it == _children.cend() || it->get() != child)
        return false;
    _children.erase(it);
    return true;
}

QHash<QByteArray, ZBPathCacheRef> ZBPathCache::takeAllChildren()
{
    std::lock_guard guard(ZBPathCacheLocks::lockFor(this));
    return std::exchange(_children, {});
}
