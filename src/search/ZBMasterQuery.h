#pragma once

// The one process-wide live query of all images, on a thread of its own for the life of the
// process. Its first pass makes the document of every image the index knows, so later searches
// find their documents made; its live updates tell the registry which items changed; and it is
// the parent of every subset query (the attribute caches and the index search engines wait until
// it is ready, then make their queries under it).
//
// Threads: the singleton is made under a lock; the query, its notifications and the first pass
// live on the master thread (not counted in gThreadCount); the first pass shares the making of
// documents with ParallelFor's helpers, waiting for them. Waiters are woken when the master
// becomes ready or fails, and look at termination every 0.1 s; they give up once the program is
// terminating.

#include "foundation/ZBTimer.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

class MDIndex;
class MetadataQuery;
struct MetadataQueryChanges;
class WorkerThread;

class ZBMasterQuery {
public:
    // Makes the singleton once with the query text; an empty text leaves the program without a
    // master, and a second call does nothing. The start-up wiring hands masterQuery and
    // masterQueryWhenReady to the attribute caches (documents/ZBMasterQueryLink.h).
    static void setupMasterQuery(const QString& query);
    static ZBMasterQuery* instance();
    // The master's query, or null (no master, not made, failed to start, removed). Never waits.
    static MetadataQuery* masterQuery();
    // The query once the first pass is done; null without a master, on the master thread before
    // readiness, or when the program terminates while waiting.
    static MetadataQuery* masterQueryWhenReady();
    // Removes the master's query and waits (boundedly) for its thread to end. Run when the
    // application object goes, if the server's shut-down did not run it before.
    static void stopAllQueries();

    // A master over index (null: the shared one); terminating says when waiters give up and the
    // first pass stops, and may be asked from several threads at once (null: gIsTerminating).
    // The singleton uses the defaults; tests make their own.
    ZBMasterQuery(const QString& query, MDIndex* index = nullptr, std::function<bool()> terminating = {});
    ~ZBMasterQuery();
    ZBMasterQuery(const ZBMasterQuery&) = delete;
    ZBMasterQuery& operator=(const ZBMasterQuery&) = delete;

    MetadataQuery* query() const { return _started.load() ? _mdQuery.get() : nullptr; }
    bool ready() const { return _ready.load(); }
    QString queryText() const { return _query; }
    // The query once ready (see masterQueryWhenReady).
    MetadataQuery* queryWhenReady() const;
    // Asks the master thread to remove the query; returns at once.
    void stopQuery();
    // The paths of the current results, read on the master thread (tests).
    QStringList resultPaths() const;
    // Items changed by live updates so far (tests).
    quint64 updatedItemCount() const { return _updatedItems.load(); }

private:
    void startSearch();
    void finishedMDQuery();
    // The first pass's documents, made by several threads a span of items each; false when the
    // program began terminating, which ends the pass at the next span.
    bool makeDocumentsOfResults();
    void updatedMDQuery(const MetadataQueryChanges& changes);
    void removeQuery();
    bool isTerminating() const;
    // Sets flag and wakes the waiters of queryWhenReady.
    void settle(std::atomic<bool>& flag);

    const QString _query;
    MDIndex* const _index;
    const std::function<bool()> _terminating;
    std::unique_ptr<MetadataQuery> _mdQuery;   // master thread only, but for the pointer
    std::atomic<bool> _started{false};
    std::atomic<bool> _ready{false};
    std::atomic<bool> _failed{false};
    std::atomic<quint64> _updatedItems{0};
    mutable std::mutex _settleLock;
    mutable std::condition_variable _settled;
    std::unique_ptr<WorkerThread> _workerThread;
    const ZBTimer _firstPassTimer;
};
