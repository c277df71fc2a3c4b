/*
 * Joins the event stream to the path tree in both directions. Events come in through a receiver
 * that hands them to the root node, which finds the folder and refreshes its children. Going out,
 * start has the stream watch the roots, and documentAttached adds or drops single folders as
 * documents come and go. The stream, the root nodes and the counts share one lock.
 */
#include "documents/ZBPathCacheWatches.h"

#include "documents/ZBPathCache.h"
#include "platform/fsevents/FileSystemEvent.h"
#include "platform/fsevents/FileSystemEventFlags.h"
#include "platform/fsevents/FileSystemEventProtocol.h"
#include "platform/fsevents/FileSystemEventStream.h"

#include <QHash>

#include <mutex>

namespace {

// Hands each folder event to the tree: the root is the stream's delegate.
class TreeEventReceiver : public FileSystemEventProtocol {
public:
    void fileSystemEvent(const FileSystemEvent& event, FileSystemEventStream*) override
    {
        ZBPathCache::root()->fileSystemEvent(event.evPath(), event.evFlag());
    }
};

struct Watches {
    std::mutex lock;
    FileSystemEventStream* stream = nullptr;
    QList<ZBPathCacheRef> rootNodes;   // nodes of the watched roots
    QHash<QString, int> documentsInFolder;   // folders outside the roots -> attached documents
};

Watches& watches()
{
    // Never deleted, so calls made while the process shuts down still find a live lock.
    static Watches* sWatches = new Watches;
    return *sWatches;
}

bool isBelowARoot(const ZBPathCache& node, const QList<ZBPathCacheRef>& roots)
{
    for (const ZBPathCacheRef& root : roots) {
        if (node.hasParent(root.get()))
            return true;
    }
    return false;
}

} // namespace

// Acts on the direct children of the folder named by the event: releaseTheChildren drops them all
// without asking the disk, while checkTheChildren tests each one and removes only those that are
// gone.
void ZBPathCache::fileSystemEvent(const QString& eventPath, quint32 flag)
{
    if (eventPath == u"/")
        return;
    const ZBPathCacheRef node = findChild(pathComponents(eventPath), 1);
    if (!node)
        return;   // nothing below an unknown folder is known
    // Exactly the must-scan flag lets the subtree go; with other bits it is an ordinary change.
    if (flag == FileSystemEventFlag::MustScanSubDirs)
        node->releaseTheChildren();
    else
        node->checkTheChildren();
}

namespace ZBPathCacheWatches {

bool start(const QStringList& roots, FileSystemEventStream* stream)
{
    static TreeEventReceiver* receiver = new TreeEventReceiver;
    Watches& w = watches();
    QList<ZBPathCacheRef> nodes;
    for (const QString& root : roots) {
        if (ZBPathCacheRef node = ZBPathCache::addPath(root))
            nodes.append(node);
    }
    {
        std::lock_guard guard(w.lock);
        w.stream = stream ? stream : FileSystemEventStream::defaultFileSystemEventStream();
        w.rootNodes = nodes;
        // Copied out so that the delegate and start calls below run without the lock.
        stream = w.stream;
    }
    // Set before start, so the first event already finds its receiver.
    stream->setDelegate(receiver);
    return stream->start(roots);
}

void stop()
{
    Watches& w = watches();
    FileSystemEventStream* stream = nullptr;
    {
        std::lock_guard guard(w.lock);
        // Taking the pointer under the lock makes a second stop return early, and documentAttached
        // does nothing from here on.
        stream = std::exchange(w.stream, nullptr);
        w.rootNodes.clear();
        w.documentsInFolder.clear();
    }
    if (!stream)
        return;
    for (const QString& folder : stream->watchedFolders())
        stream->unwatchFolder(folder);
    stream->stop();
}

FileSystemEventStream* stream()
{
    Watches& w = watches();
    std::lock_guard guard(w.lock);
    return w.stream;
}

// Counts documents per folder: two attached in one folder give 1 (watch) and 2, and letting both
// go gives 1 and 0 (unwatch). The stream is called under the lock so that count and watch change
// together.
void documentAttached(const ZBPathCache& node, bool attached)
{
    Watches& w = watches();
    std::lock_guard guard(w.lock);
    if (!w.stream || isBelowARoot(node, w.rootNodes))
        return;
    const ZBPathCacheRef folderNode = node.parent();
    if (!folderNode)
        return;
    const QString folder = folderNode->path();
    int& count = w.documentsInFolder[folder];
    count += attached ? 1 : -1;
    if (attached && count == 1)
        w.stream->watchFolder(folder);
    if (count > 0)
        return;
    // Invalidates the reference count, which must not be read after this. Entries at zero or below
    // do not stay in the map.
    w.documentsInFolder.remove(folder);
    if (!attached)
        w.stream->unwatchFolder(folder);
}

} // namespace ZBPathCacheWatches
