#pragma once

// The only maker of documents: at most one document per index item and per path, so every
// thread, engine and cache can compare documents by identity. One process-wide map from item to
// document, with the path tree as the second index (a node's delegate is the document of its
// path). Documents live for the life of the process.
//
// Threads: every operation may be called from any thread. Creation is serialised by the
// registry's lock; looking up an existing document takes only the map's lock (or none, through
// the path's node). Lock order inside creation: registry, then path-tree node, then the map.

#include "documents/ZBDoc.h"
#include "platform/mdindex/index/MDExtractor.h"

#include <QList>
#include <QStringList>

class MDIndex;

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
