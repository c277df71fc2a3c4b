#include "platform/mdindex/index/MDStoreDecoder.h"

#include "platform/mdindex/index/MDValueCodec.h"

#include <pthread.h>

namespace {

// Rows per batch: enough that the handover costs nothing per row, few enough that the workers
// start early and the reading thread is never far ahead.
constexpr size_t kBatchRows = 1024;
// Room for a batch's bytes made at once (rows hold about a hundred bytes): growing the buffer
// row by row would copy it again and again.
constexpr qsizetype kBatchBytes = 256 * 1024;

} // namespace

struct MDStoreDecoder::Batch {
    struct Row {
        qsizetype folder, folderSize, name, nameSize, values, valuesSize;
        MDFileStamp stamp;
    };

    QByteArray bytes;   // the texts and values of every row, back to back
    std::vector<Row> rows;
    std::vector<MDItemRef> items;   // made by the worker; null where the values did not decode
    bool done = false;

    QByteArrayView view(qsizetype start, qsizetype size) const { return QByteArrayView(bytes).sliced(start, size); }
};

MDStoreDecoder::MDStoreDecoder(const QHash<quint32, MDAttributeId>& registryIdOf, int threads, Sink sink)
    : _registryIdOf(registryIdOf)
    , _sink(std::move(sink))
{
    for (int i = 0; i < std::max(1, threads); ++i)
        _workers.emplace_back([this] { work(); });
}

MDStoreDecoder::~MDStoreDecoder()
{
    {
        std::lock_guard guard(_lock);
        _closing = true;
    }
    _changed.notify_all();
    for (std::thread& worker : _workers)
        worker.join();
}

void MDStoreDecoder::add(QByteArrayView folder, QByteArrayView name, MDFileStamp stamp, QByteArrayView values)
{
    if (!_filling) {
        _filling = std::make_unique<Batch>();
        _filling->rows.reserve(kBatchRows);
        _filling->bytes.reserve(kBatchBytes);
    }
    Batch& b = *_filling;
    Batch::Row row{b.bytes.size(), folder.size(), 0, name.size(), 0, values.size(), stamp};
    b.bytes.append(folder);
    row.name = b.bytes.size();
    b.bytes.append(name);
    row.values = b.bytes.size();
    b.bytes.append(values);
    b.rows.push_back(row);
    if (b.rows.size() < kBatchRows)
        return;
    submit();
    deliverDone(false);
}

void MDStoreDecoder::finish()
{
    submit();
    {
        std::lock_guard guard(_lock);
        _closing = true;
    }
    _changed.notify_all();
    deliverDone(true);
}

void MDStoreDecoder::submit()
{
    if (!_filling)
        return;
    {
        std::lock_guard guard(_lock);
        _batches.push_back(std::move(_filling));
    }
    _changed.notify_all();
}

void MDStoreDecoder::deliverDone(bool wait)
{
    for (;;) {
        std::unique_ptr<Batch> batch;
        {
            std::unique_lock guard(_lock);
            if (wait)
                _changed.wait(guard, [this] { return _batches.empty() || _batches.front()->done; });
            if (_batches.empty() || !_batches.front()->done)
                return;
            batch = std::move(_batches.front());
            _batches.pop_front();
            --_nextToDecode;   // the front was claimed before it was done
        }
        for (MDItemRef& item : batch->items) {
            if (item)
                _sink(std::move(item));
        }
    }
}

void MDStoreDecoder::work()
{
    pthread_setname_np(pthread_self(), "MDIndex load");   // names the thread in profilers and debuggers
    // Each worker keeps its own shared values: the decoder is not thread-safe, and the few
    // repeated values are decoded once per worker.
    MDValueCodec::Decoder decoder(_registryIdOf);
    for (;;) {
        Batch* batch = nullptr;
        {
            std::unique_lock guard(_lock);
            _changed.wait(guard, [this] { return _nextToDecode < _batches.size() || _closing; });
            if (_nextToDecode >= _batches.size())
                return;
            batch = _batches[_nextToDecode++].get();
        }
        batch->items.resize(batch->rows.size());
        QByteArrayView folderBytes;
        QString folder;
        for (size_t i = 0; i < batch->rows.size(); ++i) {
            const Batch::Row& row = batch->rows[i];
            const QByteArrayView rowFolder = batch->view(row.folder, row.folderSize);
            // Rows of one folder come together (the key's order): share one copy of its path.
            if (rowFolder != folderBytes) {
                folderBytes = rowFolder;
                folder = QString::fromUtf8(rowFolder);
            }
            const QByteArrayView nameBytes = batch->view(row.name, row.nameSize);
            const QString name = QString::fromUtf8(nameBytes);
            MDItemValues values;
            if (decoder.decode(batch->view(row.values, row.valuesSize), nameBytes, name, values))
                batch->items[i] = std::make_shared<MDItem>(folder, name, row.stamp, std::move(values));
        }
        {
            std::lock_guard guard(_lock);
            batch->done = true;
        }
        _changed.notify_all();
    }
}
