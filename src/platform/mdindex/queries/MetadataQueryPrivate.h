#pragma once

// What a query shares with other threads: its identity for subsets (MetadataQueryLink) and the
// way index and parent callbacks reach its thread (MetadataQueryPostBox). Private to the layer.

#include "platform/mdindex/queries/MetadataQueryScope.h"

#include <QString>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class MDIndex;
class MDQuery;
class QObject;
class QThread;

// Lives as long as the query or any subset of it.
struct MetadataQueryLink {
    // Fixed at creation.
    MDIndex* index = nullptr;
    QString ownText;
    QString combinedText;   // ours and the parent's combined text, both required
    std::shared_ptr<const MDQuery> compiled;
    std::shared_ptr<MetadataQueryLink> parent;
    QThread* thread = nullptr;   // the query's thread: a subset there must not wait for it

    // Guards the members below; nothing is called out while it is held.
    mutable std::mutex lock;
    std::condition_variable settled;
    MetadataQueryScope scope;   // the query's own scope, as last set
    bool ready = false;         // the first pass has been handed out
    bool ended = false;         // stopped or destroyed before that
    std::vector<std::function<void()>> waiters;

    bool isSettled() const { return ready || ended; }
    // The own scope narrowed by every parent's. Takes the locks one at a time.
    MetadataQueryScope effectiveScope() const;
    // Calls fn at once when settled, else when the query settles (on the query's thread).
    void whenSettled(std::function<void()> fn);
    // Marks the query ready (or ended) and runs the waiters.
    void settle(bool asReady);
};

// Posts calls to one QObject's thread for as long as the object lives. The object closes its
// box first thing in its destructor; calls posted before then are dropped by Qt with the object.
class MetadataQueryPostBox {
public:
    explicit MetadataQueryPostBox(QObject* target) : _target(target) {}
    // False once closed.
    bool post(std::function<void()> fn);
    void close();

private:
    std::mutex _lock;   // guards _target
    QObject* _target;
};
