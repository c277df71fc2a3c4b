#include "platform/mdindex/index/MDStoreDecoder.h"

#include "platform/mdindex/index/MDStoreEntries.h"
#include "platform/mdindex/index/MDValueCodec.h"
#include "platform/mdindex/query/MDArena.h"
#include "platform/strings/TextFromBytes.h"
#include "platform/threads/HugePages.h"
#include "platform/threads/ThreadHeap.h"

#include <pthread.h>

namespace {

// A batch is handed to a worker once it holds this many bytes of folders (a hundred or so per
// entry): enough that the handover costs nothing per entry, few enough that the workers start
// early and the reading thread is never far ahead. A bigger folder is a batch of its own.
constexpr qsizetype kBatchBytes = 128 * 1024;
constexpr qsizetype kBytesPerEntry = 100;
// Batches submitted and not yet handed back, per worker, before the reading thread waits.
constexpr size_t kBatchesPerWorker = 2;

// Room opened ahead in a thread's heap for its share of the stored bytes. A 100,000-file store of
// 25 MB grows the delivering thread's heap (the table's records) by some 13 MB and each of four
// workers' (the names) by 1.5 MB, a page and an mprotect at a time: some 3,300 of each, which on
// a virtual machine cost more than the decoding. Room opened and never touched costs nothing but
// addresses, so the share is taken whole; below a huge page it is not worth a look at the heap.
size_t heapBytesFor(qint64 share)
{
    return share >= qint64(HugePages::kBytes) ? HugePages::roundedUp(size_t(share)) : 0;
}

} // namespace

struct MDStoreDecoder::Batch {
    struct Folder {
        qsizetype path, pathSize, entries, entriesSize;
    };

    QByteArray bytes;   // the paths and entries of every folder, back to back
    std::vector<Folder> folders;
    std::vector<MDItemRef> items;   // made by the worker
    std::vector<size_t> folderEnds;  // where each folder's items end in items (made by the worker)
    bool done = false;

    QByteArrayView view(qsizetype start, qsizetype size) const { return QByteArrayView(bytes).sliced(start, size); }
};

MDStoreDecoder::MDStoreDecoder(const QHash<quint32, MDAttributeId>& registryIdOf, int threads, Sink sink,
                               qint64 storedBytes)
    : _registryIdOf(registryIdOf)
    , _sink(std::move(sink))
    , _workerHeapBytes(heapBytesFor(storedBytes / std::max(1, threads)))
    , _sinkHeapBytes(heapBytesFor(storedBytes))
{
    for (int i = 0; i < std::max(1, threads); ++i)
        _workers.emplace_back([this] { work(); });
    _deliverer = std::thread([this] { deliver(); });
}

MDStoreDecoder::~MDStoreDecoder()
{
    finish();
    for (std::thread& worker : _workers)
        worker.join();
}

void MDStoreDecoder::add(QByteArrayView folder, QByteArrayView entries)
{
    if (!_filling) {
        {
            std::lock_guard guard(_lock);
            if (!_spareBatches.empty()) {
                _filling = std::move(_spareBatches.back());
                _spareBatches.pop_back();
            }
        }
        if (!_filling)
            _filling = std::make_unique<Batch>();
        _filling->bytes.reserve(std::max(kBatchBytes, folder.size() + entries.size()));
    }
    Batch& b = *_filling;
    Batch::Folder f{b.bytes.size(), folder.size(), 0, entries.size()};
    b.bytes.append(folder);
    f.entries = b.bytes.size();
    b.bytes.append(entries);
    b.folders.push_back(f);
    if (b.bytes.size() < kBatchBytes)
        return;
    submit();
    // Reading far ahead of the workers would only hold more of the store in fresh buffers.
    std::unique_lock guard(_lock);
    _room.wait(guard, [this] { return _batches.size() <= kBatchesPerWorker * _workers.size(); });
}

void MDStoreDecoder::finish()
{
    submit();
    {
        std::lock_guard guard(_lock);
        _closing = true;
    }
    _toDecode.notify_all();
    _decoded.notify_one();
    if (_deliverer.joinable())
        _deliverer.join();
}

void MDStoreDecoder::submit()
{
    if (!_filling)
        return;
    {
        std::lock_guard guard(_lock);
        _batches.push_back(std::move(_filling));
    }
    _toDecode.notify_one();
}

void MDStoreDecoder::deliver()
{
    pthread_setname_np(pthread_self(), "MDIndex items");
    if (_sinkHeapBytes > 0)
        ThreadHeap::reserve(_sinkHeapBytes, ThreadHeap::FirstPages::LeftSmall);
    for (;;) {
        std::unique_ptr<Batch> batch;
        {
            std::unique_lock guard(_lock);
            _decoded.wait(guard, [this] { return _batches.empty() ? _closing : _batches.front()->done; });
            if (_batches.empty())
                return;
            batch = std::move(_batches.front());
            _batches.pop_front();
            --_nextToDecode;   // the front was claimed before it was done
        }
        _room.notify_one();
        size_t start = 0;
        for (const size_t end : batch->folderEnds) {
            if (end > start)
                _sink(std::span<MDItemRef>(batch->items).subspan(start, end - start));
            start = end;
        }
        // Each keeps its room.
        batch->bytes.resize(0);
        batch->folders.clear();
        batch->items.clear();
        batch->folderEnds.clear();
        batch->done = false;
        std::lock_guard guard(_lock);
        _spareBatches.push_back(std::move(batch));
    }
}

void MDStoreDecoder::work()
{
    pthread_setname_np(pthread_self(), "MDIndex load");   // names the thread in profilers and debuggers
    if (_workerHeapBytes > 0)
        ThreadHeap::reserve(_workerHeapBytes, ThreadHeap::FirstPages::LeftSmall);
    // Nearly every byte a load allocates lives as long as its item: the arena pages it in
    // a huge page at a time.
    const MDArena::Scope arena;
    // Each worker keeps its own shared values: the decoder is not thread-safe, and the few
    // repeated values are decoded once per worker.
    MDValueCodec::Decoder decoder(_registryIdOf);
    for (;;) {
        Batch* batch = nullptr;
        {
            std::unique_lock guard(_lock);
            _toDecode.wait(guard, [this] { return _nextToDecode < _batches.size() || _closing; });
            if (_nextToDecode >= _batches.size())
                return;
            batch = _batches[_nextToDecode++].get();
        }
        batch->items.reserve(size_t(batch->bytes.size() / kBytesPerEntry));
        batch->folderEnds.reserve(batch->folders.size());
        for (const Batch::Folder& f : batch->folders) {
            const QString folder = TextFromBytes::fromUtf8(batch->view(f.path, f.pathSize));
            MDStoreEntries::Reader reader(batch->view(f.entries, f.entriesSize));
            MDStoreEntries::Entry entry;
            while (reader.next(entry)) {
                const QString name = TextFromBytes::fromUtf8(entry.name);
                MDItemValues values;
                if (decoder.decode(entry.values, entry.name, name, values))
                    batch->items.push_back(std::allocate_shared<MDItem>(MDArena::Allocator<MDItem>(), folder, name,
                                                                        entry.stamp, std::move(values)));
            }
            batch->folderEnds.push_back(batch->items.size());
        }
        bool first;   // the delivering thread waits for the batch in front only
        {
            std::lock_guard guard(_lock);
            batch->done = true;
            first = _batches.front().get() == batch;
        }
        if (first)
            _decoded.notify_one();
    }
}
