#pragma once

// The process-wide tree of path components rooted at "/". Every document is anchored to the node
// of its path; full paths are rebuilt on demand by walking from the node to the root, so each
// shared folder name is stored once. The tree also answers ancestry (is this node below that one)
// with pointer walks, and turns file-system events into checks of a folder's known children.
//
// Nodes are shared objects compared by identity. A path that stays in the tree has exactly one
// node; a node cut off the tree (its file vanished, or its folder was let go after lost events)
// has no parent and no document, and a later addPath of the same path makes a new node.
//
// Memory: a node holds its name (shared with the index item it was made from where there is one),
// its parent, its document and its children; it is one allocation, plus one for its children
// once it has any (ZBPathCacheChildren.h). A parent holds its children and a child its parent: a
// node that is cut closes its children set for good, so no pair is left holding each other.
//
// Threads: paths are added and built on any thread. Each node guards its children with a lock
// taken only for the look-up or change of one map, never while another node's lock is held and
// never while the file system or a document is asked anything: a slow volume or an event storm
// cannot hold up addPath on other threads. A node's parent link is set when it is made and never
// changes, and each node holds its parent: whoever holds a node holds every node above it, so a
// walk up the tree takes no lock and no reference. Cutting a node marks it (its children set is
// closed); a walk that meets the mark stops at that node's name.

#include "documents/ZBDocRef.h"
#include "documents/ZBPathCacheChildren.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <span>

class ZBPathCache;
using ZBPathCacheRef = std::shared_ptr<ZBPathCache>;

class ZBPathCache {
public:
    // Longest full path a node may stand for, in bytes (the platform's path buffer less its NUL).
    static constexpr qsizetype kMaxPathBytes = 4095;

    // The node of an absolute path ("~" already expanded), making every missing node on the way.
    // "/", "" and a path of one component give the root. A path longer than kMaxPathBytes gives
    // null (said once in the log): a cut path would name another file.
    static ZBPathCacheRef addPath(const QString& path);
    // The same for the path folder + "/" + name; the node takes name itself (its characters are
    // shared, not copied), so the name an index item already holds is not stored twice.
    static ZBPathCacheRef addPath(const QString& folder, const QString& name);
    // The folder addPath(folder, name) last walked to, kept by a caller that asks for many entries
    // in turn: entries of one folder after another then cost no walk from the root each.
    struct LastFolder {
        QString path;
        ZBPathCacheRef node;   // null: none yet, or cut off the tree
        qsizetype length = 0;  // path's file-system bytes; 0 for the root
    };
    static ZBPathCacheRef addPath(const QString& folder, const QString& name, LastFolder& last);
    // The node of path, an entry of the folder whose node is given: only its last component is
    // looked up, below that node, so a folder's entries do not walk the tree from the root each.
    // A folder node cut off the tree gives the node the whole path gives.
    static ZBPathCacheRef addPathInFolder(const ZBPathCacheRef& folder, const QString& path);
    // What addPathInFolder does for many entries of one folder at once, in two steps with the
    // nodes' own making between them, so the folder's lock is taken once a batch, not twice an
    // entry, and the nodes can be made on other threads. First the existing children named:
    // into[i] is the child called names[i], null when there is none.
    static void findChildren(const ZBPathCache& folder, std::span<const QString> names, std::span<ZBPathCacheRef> into);
    // A node for path, an entry of folder called name (its characters shared, not copied), made
    // apart from the tree for adoptChildren; null when the path is too long for the tree.
    static ZBPathCacheRef makeEntryNode(const ZBPathCacheRef& folder, const QString& path, const QString& name);
    // Puts nodes made by makeEntryNode for folder into the tree; a node whose name another
    // thread put there meanwhile is replaced by that one, and with the folder cut every node
    // becomes null (the caller goes the way of a whole path). Room is made for more entries still
    // to come, so a large folder's children are not rehashed at every doubling.
    static void adoptChildren(const ZBPathCacheRef& folder, std::span<ZBPathCacheRef* const> nodes,
                              qsizetype moreToCome);
    static ZBPathCacheRef root();

    explicit ZBPathCache(QString component, ZBPathCacheRef parent);
    ZBPathCache(const ZBPathCache&) = delete;
    ZBPathCache& operator=(const ZBPathCache&) = delete;

    // The node's own name as file-system bytes; "/" for the root.
    QByteArray fileSystemRepresentationOfFileName() const;
    // Null for the root and for a node cut off the tree.
    ZBPathCacheRef parent() const;
    // The same without a share of it: alive for as long as this node is held.
    const ZBPathCache* parentNode() const { return up(); }
    // Starts loading what parentNode reads, ahead of a pass over many nodes reaching this one.
    void prefetch() const
    {
        __builtin_prefetch(this);
        __builtin_prefetch(&_children);
    }
    bool isRoot() const;
    // The document of the node, not owned (documents live for the life of the process).
    ZBDoc* delegate() const { return _delegate.load(std::memory_order_acquire); }
    // The delegate as a reference to hand out (ZBDoc::ref()).
    ZBDocRef document() const;
    void setDelegate(ZBDoc* doc);
    // Only sets the delegate when the node has none or has expected already; true when doc holds it.
    bool claimDelegate(ZBDoc* doc);

    // The full path as file-system bytes: "/" for the root, else "/" + the names from the root's
    // child down. A cut-off node gives its path from the top of what is left.
    QByteArray fileSystemRepresentation() const;
    // The names below ancestor joined by "/" (a direct child gives its own name); with a null
    // ancestor the full path.
    QByteArray fileSystemRepresentationSubPathToParent(const ZBPathCache* ancestor) const;
    const QString& fileName() const { return pathComponent; }
    QString path() const;
    QString createSubPathCF(const ZBPathCache& ancestor) const;
    // The display name of the full path; the node's name when the path cannot be made.
    QString displayName() const;

    ZBPathCacheRef childWithFileName(const QString& name) const;
    // A snapshot of the children (in no particular order), and their count.
    QList<ZBPathCacheRef> children() const;
    qsizetype childCount() const;
    // True when node is a proper ancestor of this node; false for itself and for null.
    bool hasParent(const ZBPathCache* node) const;
    // The existing node reached from this one by components[index..]; this node when index is at
    // or past the end (null for a node cut off the tree, which nothing can hand out any more);
    // null as soon as one is missing. Never makes nodes.
    ZBPathCacheRef findChild(const QStringList& components, qsizetype index) const;

    // A folder event of the stream, on the root (ZBPathCacheWatches.cpp): "/" and folders not in the
    // tree are ignored; a flag of exactly MustScanSubDirs lets the folder's subtree go, any other
    // flag checks its children.
    void fileSystemEvent(const QString& eventPath, quint32 flag);

    // What the event stream's folder events do to the tree (ZBPathCacheEvents.cpp).
    // For a node already taken out of its parent's children: its subtree is cut off, then its
    // document is told that the node is going, then the node is cut.
    void noLongerValid();
    // A known child may have changed: its document re-checks, or without a document the file's
    // thumbnails and change messages are dropped and logged.
    void somethingMayHaveChanged();
    // Cuts the whole subtree off, bottom-up, so each document still sees its full path when told.
    // The node itself stays in the tree.
    void releaseTheChildren();
    // Checks every direct child: vanished ones are cut off with their subtree, the others may
    // have changed.
    void checkTheChildren();

    // The components of an absolute path, the first ("/") included.
    static QStringList pathComponents(const QString& path);

    // Tests make the existence check of checkTheChildren slow or failing; null restores it.
    static void setExistenceTestForTesting(std::function<bool(const QByteArray&)> test);

private:
    // The shared reference of this node: the root's, or the one its parent holds; null once cut off.
    ZBPathCacheRef self() const;
    // The child of that name under node, made when missing (taking shared as its name when given);
    // null when node is cut.
    static ZBPathCacheRef childOf(const ZBPathCacheRef& node, QStringView name, const QString* shared);
    QString subPath(const ZBPathCache* ancestor) const;
    // The node of path below the root, made as needed. A folder cut while the walk went down
    // takes no children: the walk starts again, and makes the path anew in what is left.
    static ZBPathCacheRef addPathBelowRoot(QStringView path);
    // The parent while the link counts: null for the root and once the node is cut.
    const ZBPathCache* up() const { return isCut() ? nullptr : _parent.get(); }
    bool isCut() const { return _children.isClosed(); }
    // Removes child when it is still this node's child; true when it was removed.
    bool removeChild(const ZBPathCache* child);
    QList<ZBPathCacheRef> takeAllChildren();
    // Closes the children set, which marks the node cut; gives the children it still held.
    QList<ZBPathCacheRef> cutOff();

    const QString pathComponent;
    const ZBPathCacheRef _parent;
    // Guarded by the node's lock (ZBPathCache.cpp), but for its closed mark.
    ZBPathCacheChildren _children;
    std::atomic<ZBDoc*> _delegate{nullptr};
};
