#pragma once

// The only maker of documents: at most one document per index item and per path, so every
// thread, engine and cache can compare documents by identity. One process-wide map from item to
// document, with the path tree as the second index (a node's delegate is the document of its
// path). Documents live for the life of the process.
//
// Threads: every operation may be called from any thread. Creation is serialised by the
// registry's lock; looking up an existing document takes only the map's lock, shared with other
// look-ups (or none, through the path's node). Lock order inside creation: registry, then
// path-tree node, then the map.

#include "documents/ZBDoc.h"
#include "platform/mdindex/index/MDExtractor.h"

#include <QList>
#include <QStringList>

#include <memory>
#include <span>

class MDIndex;

// A document made ahead for an entry of a listed folder, on the thread that made the entry's
// item (a listing's helpers), where no other thread can reach it; registered a batch at a time
// (ZBDocCache::registerPreparedDocs), or dropped with it.
struct ZBPreparedDoc {
    std::unique_ptr<ZBDoc> doc;   // until registered
    ZBPathCacheRef node;          // its path's node: found in the tree, or made for it (newNode)
    bool newNode = false;
    // After registration: whether the document registered for the entry is this one (or one made
    // meanwhile by another thread, as for a listing of the same folder at the same time).
    bool registered = false;
};

class ZBDocCache {
public:
    ZBDocCache() = delete;

    // Makes the map (start-up); the first use makes it too.
    static void intializeGlobals();
    // The index documents ask for items of paths: the shared index.
    static MDIndex& index();

    // The document of the item, made when missing; null for a null item. With an empty path the
    // item's own path is used.
    static ZBDocRef docFromMDItemRetained(const MDItemRef& item, const QString& path = QString());
    static ZBDocRef docFromMDItem(const MDItemRef& item) { return docFromMDItemRetained(item); }
    // The same for an item of the path at node, which the caller has looked up already.
    static ZBDocRef docFromMDItemAtNodeRetained(const MDItemRef& item, const ZBPathCacheRef& node);
    // A document for the item of an entry of folder at path, with the entry's node when the tree
    // has one (null: a node is made for it, sharing the item's name), reachable by no other
    // thread until registered; no document when the path is too long for the tree.
    static ZBPreparedDoc prepareDocForEntry(const MDItemRef& item, const ZBPathCacheRef& folder,
                                            const ZBPathCacheRef& node, const QString& path);
    // Registers documents prepared for entries of folder, as docFromMDItemAtNodeRetained would one
    // by one, under one hold of the registry's lock, their new nodes put into the tree under one
    // hold of the folder's (moreToCome: entries of the folder still to follow, for the room made).
    // into[i] is the document of prepared[i]'s entry: the prepared one, or one that was registered
    // before for its item or path; null when the folder was cut meanwhile (the entry's path then
    // has no node under it: the caller goes the whole path's way).
    static void registerPreparedDocs(const ZBPathCacheRef& folder, std::span<ZBPreparedDoc> prepared,
                                     std::span<ZBDocRef> into, qsizetype moreToCome);
    // The document of a path, made when missing; null for an empty path, a path too long for the
    // tree, or when nothing exists at the path. A file outside the index gets an item of its own,
    // read whole, or, for a folder listing, without its contents (its pixel size and keywords are
    // read from it when first asked for).
    // With the node of the folder holding the path, only the last component is looked up.
    static ZBDocRef docAtPathRetained(const QString& path,
                                      MDExtractor::Contents contents = MDExtractor::Contents::Read,
                                      const ZBPathCacheRef& folder = nullptr);
    static ZBDocRef docAtPath(const QString& path) { return docAtPathRetained(path); }
    // docAtPath of each path, in order, leaving out paths without a document.
    static QList<ZBDocRef> docsAtPaths(const QStringList& paths);
    // docFromMDItemRetained of each of count items, for a pass over many that mostly have no
    // document yet: docs[i] is the document of items[i]. The missing ones are made with no lock
    // of the registry held, the nodes of one folder's items found with one walk from the root,
    // and registered under one hold of its lock; a document another thread registered meanwhile
    // for the item or its path is the one handed out, as it would be singly. Threads may run
    // such batches side by side.
    static void docsFromMDItemsRetained(const MDItemRef* items, size_t count, ZBDocRef* docs);
    // Room in the map for more documents, made at once ahead of a pass that brings them in.
    static void reserve(qsizetype more);
    // The registered document, never made.
    static ZBDocRef docFromMDItemIfExistsRetained(const MDItemRef& item);
    // The same for count items under one hold of the map's lock, each one's slot asked for a few
    // items ahead: docs[i] is the document of items[i], null when none is registered.
    static void docsFromMDItemsIfExistRetained(const MDItemRef* items, size_t count, ZBDocRef* docs);
    static bool mdItemInCache(const MDItemRef& item);
    // Files the document under its current item when that item is not registered yet; replaced
    // is the item the document held before, which may stand in the map.
    static void newMDItemForDoc(ZBDoc& doc, MDItemRef replaced = nullptr);
    // The item's document, when one exists, drops its cached facts.
    static void itemChanged(const MDItemRef& item);
    // Every registered document (one filed under two items is listed twice).
    static QList<ZBDocRef> allDocs();
    static qsizetype count();
};
