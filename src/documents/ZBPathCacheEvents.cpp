// What folder events do to the tree. Every pass works on a snapshot of a node's children taken
// under the node's lock and does its file-system questions and document calls with no lock held.

#include "documents/ZBPathCache.h"

#include "changelog/ZBEngineMessage.h"
#include "changelog/ZBMessageLog.h"
#include "documents/ZBDoc.h"
#include "volumes/PathUtils.h"
#include "platform/files/FileStatus.h"
#include "thumbnailqueue/ZBImageCache.h"

#include <mutex>

namespace {

// Follows a final symbolic link: a link whose target is gone counts as gone.
bool fileExists(const QByteArray& path)
{
    return FileStatus::of(path, FileLinks::Followed).has_value();
}

using ExistenceTest = std::function<bool(const QByteArray&)>;

struct ExistenceTestSlot {
    std::mutex lock;
    ExistenceTest test = fileExists;
};

ExistenceTestSlot& existenceTestSlot()
{
    static ExistenceTestSlot* sSlot = new ExistenceTestSlot;
    return *sSlot;
}

// A copy for one pass: the stream's thread may be checking while a test swaps the check.
ExistenceTest existenceTest()
{
    ExistenceTestSlot& slot = existenceTestSlot();
    std::lock_guard guard(slot.lock);
    return slot.test;
}

} // namespace

void ZBPathCache::setExistenceTestForTesting(std::function<bool(const QByteArray&)> test)
{
    ExistenceTestSlot& slot = existenceTestSlot();
    std::lock_guard guard(slot.lock);
    slot.test = test ? std::move(test) : fileExists;
}

void ZBPathCache::noLongerValid()
{
    releaseTheChildren();
    if (ZBDoc* doc = delegate())
        doc->pathCacheInvalidating();
    // A walk that had reached this node before it left its parent may have added children since
    // the first pass; once cut it takes no more, so these are the last.
    for (const ZBPathCacheRef& late : cutOff())
        late->noLongerValid();
}

void ZBPathCache::somethingMayHaveChanged()
{
    if (ZBDoc* doc = delegate()) {
        doc->somethingMayHaveChanged();
        return;
    }
    const QString full = path();
    if (IsDirectory(full))
        return;
    ZBImageCache::defaultCache()->clearCacheForPath(full);
    ZBMessageLog& log = ZBMessageLog::globalMessages();
    log.addMessage(QString::fromLatin1(kEngineMessageDocFileChanged), full);
    log.addMessage(QString::fromLatin1(kEngineMessageDocMetaChanged), full);
}

void ZBPathCache::releaseTheChildren()
{
    const QList<ZBPathCacheRef> taken = takeAllChildren();
    for (const ZBPathCacheRef& child : taken)
        child->noLongerValid();
}

void ZBPathCache::checkTheChildren()
{
    const QList<ZBPathCacheRef> snapshot = children();
    const ExistenceTest exists = existenceTest();
    for (const ZBPathCacheRef& child : snapshot) {
        if (exists(child->fileSystemRepresentation())) {
            child->somethingMayHaveChanged();
            continue;
        }
        // Another pass may have taken it meanwhile; only the one that removes it lets it go.
        if (removeChild(child.get()))
            child->noLongerValid();
    }
}
