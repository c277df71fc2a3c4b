#pragma once

// Decodes the store's folders and makes their items on worker threads while the store is still being
// read, and hands the items back on one thread of its own in the store's order, a folder at a time,
// so that joining them to the table and reading the store go on at once. Making an item
// allocates nearly every byte it keeps; spread over threads, that memory is touched for the first time in parallel
// instead of one page fault after another on the reading thread. Internal to the index.
//
// add() and finish() are called by one thread; the sink is called on another, one call at a time.

#include "platform/mdindex/index/MDItem.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

class MDStoreDecoder {
public:
    // The items of one stored folder, which share their folder's path.
    using Sink = std::function<void(std::span<MDItemRef> items)>;

    // registryIdOf must outlive the decoder. threads: the worker threads to start (at least 1).
    // storedBytes: about how much will be added, by which each thread makes room in its heap
    // ahead (ThreadHeap) for what it will allocate: the items' names on the workers, whatever the
    // sink keeps on the delivering thread.
    MDStoreDecoder(const QHash<quint32, MDAttributeId>& registryIdOf, int threads, Sink sink, qint64 storedBytes = 0);
    // Hands back whatever was added (as finish()) and waits for the workers.
    ~MDStoreDecoder();
    MDStoreDecoder(const MDStoreDecoder&) = delete;
    MDStoreDecoder& operator=(const MDStoreDecoder&) = delete;

    // One stored folder: its path as stored (UTF-8) and its entries (MDStoreEntries). Entries
    // whose values cannot be decoded, and those after a malformed one, are left out: the
    // reconcile reads their files again.
    void add(QByteArrayView folder, QByteArrayView entries);
    // Waits until everything added has been handed back, in order.
    void finish();

private:
    struct Batch;
    void submit();
    // The delivering thread: hands back the batches in order as each is done, until finish().
    void deliver();
    void work();

    const QHash<quint32, MDAttributeId>& _registryIdOf;
    const Sink _sink;
    const size_t _workerHeapBytes, _sinkHeapBytes;
    std::unique_ptr<Batch> _filling;   // the reading thread's batch, not yet submitted
    // Batches handed back, emptied for the next ones: a fresh batch's room is memory touched for
    // the first time, page by page, on the one thread the load waits for or on a worker.
    std::vector<std::unique_ptr<Batch>> _spareBatches;

    std::mutex _lock;   // guards _batches, _nextToDecode, _closing, _spareBatches and every batch's done flag
    // Each wakes only the thread that waits for it: on a busy machine a needless wake-up costs a
    // turn on a processor that a thread woken for a reason then waits behind.
    std::condition_variable _toDecode;   // the workers: a batch was submitted, or finish() came
    std::condition_variable _decoded;    // the delivering thread: a batch was decoded, or finish() came
    std::condition_variable _room;       // the reading thread: a batch was handed back
    std::deque<std::unique_ptr<Batch>> _batches;   // submitted and not yet handed back, in order
    size_t _nextToDecode = 0;                      // index in _batches of the first unclaimed one
    bool _closing = false;
    std::vector<std::thread> _workers;
    std::thread _deliverer;
};
