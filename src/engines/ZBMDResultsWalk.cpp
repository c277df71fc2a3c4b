#include "engines/ZBMDResultsWalk.h"

#include "documents/ZBDocCache.h"
#include "engines/ZBResultFacts.h"
#include "platform/threads/PagedIn.h"
#include "platform/threads/ParallelFor.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <unordered_set>

namespace {

// Items whose documents are looked up under one hold of the registry's lock.
constexpr qsizetype kLookUpBatch = 256;

// Documents in the excluded folders are left out. The test reads the document's node, attaching it
// when a drop of its facts detached it; without exclusions only a missing node is attached, with no
// share of the node taken for every result.
bool passesExclusions(ZBDoc& doc, const ZBPathCacheExcludeSet& excluded)
{
    if (excluded.isEmpty()) {
        doc.updatePathCache();
        return true;
    }
    return excluded.pathPasses(doc.pathCache().get());
}

// Of the documents placed more than once, only the first place counts: a place after it, or any
// place of one an earlier walk appended already, is left empty. Rare (two items of one document
// in one query), so it is done apart from the walk.
void keepFirstPlaces(const std::vector<const ZBDoc*>& repeated, const ZBDocList& before, ZBDoc** found, qsizetype count)
{
    const std::unordered_set<const ZBDoc*> repeats(repeated.begin(), repeated.end());
    std::unordered_set<const ZBDoc*> placed;
    for (const ZBDocRef& doc : before) {
        if (repeats.contains(doc.get()))
            placed.insert(doc.get());
    }
    for (qsizetype i = 0; i < count; ++i) {
        if (found[i] && repeats.contains(found[i]) && !placed.insert(found[i]).second)
            found[i] = nullptr;
    }
}

} // namespace

bool ZBMDResultsWalk::lacksQueryFacts(const ZBDoc& doc)
{
    return !doc.is(kQueryFactsOffered) && (!doc.paletteSet() || !doc.imageSizeSet());
}

ZBMDResultsWalk::End ZBMDResultsWalk::walk(size_t first, qsizetype capacity, ZBDocList& docs,
                                           std::vector<quint32>* foundAt)
{
    lackingCounted = 0;
    const qsizetype count = qsizetype(items.size() - std::min(first, items.size()));
    if (count == 0)
        return End::Walked;
    const qsizetype before = docs.size();
    const qsizetype total = before + count;
    ZBDocList grown;
    grown.reserve(std::max(capacity, total));
    const char* room = reinterpret_cast<const char*>(grown.constData());
    // Inserts from several threads never grow the set.
    seen.reserve(size_t(count));
    // Each item's document when it is to be appended, else null; written by the item's span.
    const std::unique_ptr<ZBDoc*[]> found(new ZBDoc*[size_t(count)]);
    std::atomic<bool> stopped{false};
    std::atomic<bool> tooMany{false};
    std::atomic<qsizetype> lacking{0};
    std::atomic<size_t> placed{0};
    std::mutex repeatedLock;
    std::vector<const ZBDoc*> repeated;

    ParallelFor::run(count, span, [&](qsizetype from, qsizetype to) {
        if (stopped.load(std::memory_order_relaxed) || tooMany.load(std::memory_order_relaxed))
            return;
        if (!keepGoing()) {
            stopped.store(true, std::memory_order_relaxed);
            return;
        }
        // The span's share of the list's new room, in proportion: put in order later, on one thread.
        PagedIn::forWriting(room + size_t(from * total / count) * sizeof(ZBDocRef),
                    size_t((to - from) * total / count + 1) * sizeof(ZBDocRef));
        thread_local std::vector<ZBDocRef> registered;
        registered.resize(size_t(kLookUpBatch));
        size_t spanPlaced = 0;
        for (qsizetype batch = from; batch < to; batch += kLookUpBatch) {
            if (tooMany.load(std::memory_order_relaxed))
                return;
            const qsizetype batchCount = std::min(kLookUpBatch, to - batch);
            const MDItemRef* batchItems = items.data() + first + size_t(batch);
            ZBDocCache::docsFromMDItemsIfExistRetained(batchItems, size_t(batchCount), registered.data());
            for (qsizetype k = 0; k < batchCount; ++k) {
                if (const qsizetype ahead = k + kPrefetchAhead; ahead < batchCount && registered[size_t(ahead)]) {
                    registered[size_t(ahead)]->prefetch();
                    seen.prefetch(registered[size_t(ahead)].get());
                }
                const ZBDocRef doc = registered[size_t(k)] ? std::move(registered[size_t(k)])
                                                           : ZBDocCache::docFromMDItemRetained(batchItems[k]);
                ZBDoc* kept = nullptr;
                if (doc && passesExclusions(*doc, excluded)) {
                    kept = doc.get();
                    if (!seen.placeShared(kept)) {
                        const std::lock_guard guard(repeatedLock);
                        repeated.push_back(kept);
                    } else {
                        ++spanPlaced;
                        if (countLacking && lacksQueryFacts(*kept)
                            && lacking.fetch_add(1, std::memory_order_relaxed) + 1 + lackingBefore >= lackingLimit)
                            tooMany.store(true, std::memory_order_relaxed);
                    }
                }
                found[size_t(batch + k)] = kept;
            }
        }
        placed.fetch_add(spanPlaced, std::memory_order_relaxed);
    });
    if (stopped.load())
        return End::Stopped;
    if (tooMany.load())
        return End::TooManyLackFacts;

    if (!repeated.empty())
        keepFirstPlaces(repeated, docs, found.get(), count);
    grown.append(docs);
    for (qsizetype i = 0; i < count; ++i) {
        if (!found[size_t(i)])
            continue;
        grown.append(found[size_t(i)]->ref());
        if (foundAt)
            foundAt->push_back(quint32(first + size_t(i)));
    }
    docs = std::move(grown);
    seen.countPlaced(placed.load());
    lackingCounted = lacking.load();
    return End::Walked;
}
