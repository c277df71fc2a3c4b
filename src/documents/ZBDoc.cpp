#include "documents/ZBDoc.h"

#include "documents/ZBDocLocks.h"

#include "platform/paths/PathNames.h"
#include "platform/paths/StandardFolders.h"

#include <QFile>
#include <QFileInfo>

ZBDoc::ZBDoc(MDItemRef item, const ZBPathCacheRef& node)
    : _mdItem(std::move(item))
    , _mdItemAddress(_mdItem.get())
    , _pathCache(node)
{
    // The node is stored before it is claimed: a thread that finds this document through the node
    // already sees its path. Until the claim no other thread can reach the document.
    if (node && !node->claimDelegate(this))
        _pathCache = nullptr;
    _pathCacheAttached.store(_pathCache != nullptr, std::memory_order_release);
}

ZBDoc::ZBDoc(MDItemRef item, ZBPathCacheRef node, Prepared)
    : _mdItem(std::move(item))
    , _mdItemAddress(_mdItem.get())
    , _pathCache(std::move(node))
    , _pathCacheAttached(_pathCache != nullptr)
{
}

bool ZBDoc::claimPreparedNode(const ZBPathCacheRef& node)
{
    // As the constructor above: stored before it is claimed, so a thread that finds the document
    // through the node sees its path.
    _pathCache = node;
    const bool claimed = node && node->claimDelegate(this);
    if (!claimed)
        _pathCache = nullptr;
    _pathCacheAttached.store(claimed, std::memory_order_release);
    return claimed;
}

MDItemRef ZBDoc::mdItem() const
{
    std::lock_guard guard(ZBDocLocks::lockFor(this));
    return _mdItem;
}

ZBPathCacheRef ZBDoc::pathCacheIfCached() const
{
    std::lock_guard guard(ZBDocLocks::lockFor(this));
    return _pathCache;
}

std::shared_ptr<const ZBDocPalette> ZBDoc::paletteIfCached() const
{
    std::lock_guard guard(ZBDocLocks::lockFor(this));
    return _palette;
}

ZBPathCacheRef ZBDoc::pathCache()
{
    // The node attached here is the one handed back: a drop of the facts right after the attach
    // must not turn it into none.
    if (ZBPathCacheRef node = pathCacheIfCached())
        return node;
    const MDItemRef item = mdItem();
    const ZBPathCacheRef node = item ? ZBPathCache::addPath(item->folder(), item->name()) : nullptr;
    return node ? attachNode(node) : nullptr;
}

void ZBDoc::setPathCache(const ZBPathCacheRef& node)
{
    attachNode(node);
}

ZBPathCacheRef ZBDoc::attachNode(const ZBPathCacheRef& node)
{
    // Held throughout, so a drop of the facts cannot clear the node between the claim and the store.
    std::lock_guard guard(ZBDocLocks::lockFor(this));
    const ZBPathCacheRef old = _pathCache;
    if (old == node)
        return node;
    if (node && !node->claimDelegate(this)) {
        // The node belongs to another document: this one stays without a node.
        return nullptr;
    }
    _pathCache = node;
    _pathCacheAttached.store(node != nullptr, std::memory_order_release);
    if (old && old->delegate() == this)
        old->setDelegate(nullptr);
    return node;
}

bool ZBDoc::updatePathCache()
{
    if (pathCacheAttached())
        return false;
    pathCache();
    return true;
}

QString ZBDoc::filePath()
{
    const ZBPathCacheRef node = pathCache();
    return node ? node->path() : QString();
}

QByteArray ZBDoc::fileSystemRepresentation()
{
    const ZBPathCacheRef node = pathCache();
    return node ? node->fileSystemRepresentation() : QByteArray();
}

QByteArray ZBDoc::fileSystemRepresentationOfFileName()
{
    const ZBPathCacheRef node = pathCache();
    return node ? node->fileSystemRepresentationOfFileName() : QByteArray();
}

QString ZBDoc::fsName()
{
    const ZBPathCacheRef node = pathCache();
    return node ? node->fileName() : QString();
}

QString ZBDoc::pathExtension()
{
    const QString name = fsName();
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot <= 0 ? QString(u""_qs) : name.mid(dot + 1);
}

QString ZBDoc::folderPath()
{
    const QString path = filePath();
    return path.isNull() ? QString() : PathNames::parentOf(path);
}

QString ZBDoc::compactFilePath()
{
    const QString path = filePath();
    return path.isNull() ? QString() : StandardFolders::abbreviateWithTilde(path);
}

QString ZBDoc::compactFolderPath()
{
    const QString path = folderPath();
    return path.isNull() ? QString() : StandardFolders::abbreviateWithTilde(path);
}

QString ZBDoc::pathFromComponent(const QString& component)
{
    const QStringList parts = filePath().split(u'/', Qt::SkipEmptyParts);
    QString result;
    for (const QString& part : parts) {
        result += u'/' + part;
        if (part == component)
            return result;
    }
    return u""_qs;
}

QString ZBDoc::pathFromIndex(int index)
{
    const QStringList parts = filePath().split(u'/', Qt::SkipEmptyParts);
    if (index < 0 || index + 1 > parts.size())
        return u""_qs;
    return u'/' + parts.mid(0, index + 1).join(u'/');
}

bool ZBDoc::hasLocalFile()
{
    const QString path = filePath();
    return !path.isEmpty() && QFileInfo::exists(path);
}

bool ZBDoc::getFSRef(FSRef* ref)
{
    const QByteArray path = fileSystemRepresentation();
    return !path.isEmpty() && FSPathMakeRefOurWay(path, ref) == noErr;
}

bool ZBDoc::realLastUsedDate(double* date)
{
    FSRef ref;
    if (!getFSRef(&ref))
        return false;
    if (date)
        *date = AccessDateOfFileCatInfo(ref);
    return true;
}

QString ZBDoc::fsDisplayName()
{
    const ZBPathCacheRef node = pathCache();
    if (!node || node->fileName().isEmpty())
        return QStringLiteral("n/a");
    const QString name = node->fileName();
    if (name.contains(u'.'))
        return name;
    return node->displayName();
}
