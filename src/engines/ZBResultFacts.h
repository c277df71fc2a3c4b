#pragma once

// What the orderings, facets and result pages read of each result from the global attribute
// caches (user tags, keywords, rating), taken in one pass per cache: the documents' items by
// address, each cache's lock held once for the whole pass rather than once per result, the tag
// lists shared with the cache rather than converted. Results the caches would read singly are read
// after the lock is released, as a single read would, so the answers are those of the documents'
// own readers.

#include "documents/ZBMDAttributeCache.h"
#include "engines/ZBSearchEngine.h"
#include "platform/threads/ParallelFor.h"

#include <algorithm>
#include <mutex>
#include <span>
#include <vector>

struct ZBResultFact {
    ZBTagNameList userTags;
    ZBTagNameList keywords;
    qsizetype userTagCount = 0;   // kFactUserTagCountCachedOnly alone fills this, not the list
    float rating = 0;
};

enum ZBResultFactNeeds : int {
    kFactUserTags = 1,
    kFactKeywords = 2,
    kFactRating = 4,
    // How many user tags are cached, never read singly (the orderings read only cached facts);
    // no list is copied.
    kFactUserTagCountCachedOnly = 8,
};

// Passes over results ask for the memory of the result this far ahead of the one they read.
inline constexpr qsizetype kPrefetchAhead = 8;
inline void prefetchAhead(const ZBDocList& docs, qsizetype i)
{
    if (i + kPrefetchAhead < docs.size())
        docs[i + kPrefetchAhead]->prefetch();
}

// One fact per document, in the documents' order; needs is a mask of ZBResultFactNeeds.
std::vector<ZBResultFact> readResultFacts(const ZBDocList& docs, int needs);

// A cached tag list as it is stored (shared, not converted), and only its length.
ZBTagNameList tagNamesOfCachedValue(const QVariant& value);
qsizetype tagCountOfCachedValue(const QVariant& value);
// Starts loading the names of a cached tag list (a look-ahead of readCachedValues).
void prefetchTagNames(const QVariant& value);
// A cached rating as QVariant::toFloat answers it.
float ratingOfCachedValue(const QVariant& value);
// The level from 0 to levels - 1 a rating counts at, a hair over the rating so that 4.995 counts
// as 5; -1 for a rating that is not a number or lies beyond the levels. A result without a rating
// counts at level 0, as a rating of 0 does.
int ratingLevelOf(float rating, int levels);

// The cached tag names of many results, kept flat and without a share of each name (tag names are
// interned and never freed), so a pass copies no list and counts no share: filled through add by
// readCachedValues, in any order of results.
class ZBResultTagNames {
public:
    ZBResultTagNames() = default;
    explicit ZBResultTagNames(size_t results) : _spans(results) {}
    // Empty, for results this many, keeping the room the last results took.
    void reset(size_t results)
    {
        _spans.assign(results, Span{});
        _names.clear();
    }
    size_t roomBytes() const { return _spans.capacity() * sizeof(Span) + _names.capacity() * sizeof(ZBTagName*); }
    void add(size_t result, const QVariant& value);
    // The names of a result, as its list holds them (duplicates and all).
    std::span<ZBTagName* const> namesOf(size_t result) const
    {
        const Span span = _spans[result];
        return {_names.data() + span.first, span.count};
    }

private:
    struct Span {
        uint32_t first = 0;
        uint32_t count = 0;
    };
    std::vector<Span> _spans;
    std::vector<ZBTagName*> _names;
};

enum class ZBCachedRead {
    CachedOnly,   // what the cache holds; a result it would read singly has no value
    OrSingly,     // as valueForItem: such a result is read singly once the lock is released
};

// Who looks the results up under the pass's hold of the cache's lock: the caller alone, or the
// caller with ParallelFor's helpers, a span of results each (store is then called on several
// threads at once, for different results). The map is only read under that hold, so the helpers
// read it as the caller would; a folder's first listing outside the index has each of its items'
// own values read there, which spread over the helpers takes a third of the time.
enum class ZBLookUpThreads { Caller, Spread };
// Spread look-ups take the results in spans of this many, each beginning at a multiple of it, so
// a store may keep a table per span that only the thread looking that span up writes.
inline constexpr qsizetype kLookUpSpan = 1024;

// One cache's values for the results (items[i] is the item address of docs[i], taken in the
// caller's own pass over the documents): store(i, value) for each result that has a value, under
// one hold of the cache's lock, then for the results read singly, after it is released. store is
// called at most once per result, so a result it is not called for has no value. A result whose
// value a change forgot after the caller took its item is read singly (OrSingly), as valueForItem
// would read it then. A result a cache answers from its item's own value (Lookup::OwnValue) has
// it read under the same hold, where its item was asked for ahead, and stored nowhere.
// valueAhead(value) may start loading what store will read of a value held outside the cache's
// entry, a few results ahead.
inline void noValueAhead(const QVariant&) {}
template <typename Store, typename ValueAhead = decltype(&noValueAhead)>
void readCachedValues(ZBMDAttributeCache* cache, const ZBDocList& docs, const std::vector<const MDItem*>& items,
                      ZBCachedRead how, Store&& store, ValueAhead valueAhead = &noValueAhead,
                      ZBLookUpThreads threads = ZBLookUpThreads::Caller)
{
    if (!cache)
        return;
    // The slot of an item is asked for this far ahead, its entry (or for an item without one, the
    // item) half as far, by when its slot is there to say where it is, and what its value points
    // to, once the entry is there, half as far again.
    constexpr size_t kSlotAhead = 48;
    constexpr size_t kEntryAhead = kSlotAhead / 2;
    constexpr size_t kValueAhead = kEntryAhead / 2;
    std::vector<size_t> single;
    std::mutex singleLock;
    // Results [from, to), the slots, entries and values asked for ahead within the span.
    const auto lookUp = [&](qsizetype fromAt, qsizetype toAt) {
        const auto from = size_t(fromAt);
        const auto to = size_t(toAt);
        std::vector<size_t> read;
        for (size_t i = from; i < to && i < from + kSlotAhead; ++i)
            cache->prefetch_NoLock(items[i]);
        for (size_t i = from; i < to; ++i) {
            if (i + kSlotAhead < to)
                cache->prefetch_NoLock(items[i + kSlotAhead]);
            if (i + kEntryAhead < to)
                cache->prefetchEntry_NoLock(items[i + kEntryAhead]);
            if (i + kValueAhead < to) {
                if (const QVariant* ahead = cache->storedValue_NoLock(items[i + kValueAhead]))
                    valueAhead(*ahead);
            }
            if (how == ZBCachedRead::CachedOnly) {
                // Only a value stored counts: whether an item without one would be read (which
                // looks at the item itself) is not asked.
                if (const QVariant* stored = cache->storedValue_NoLock(items[i]))
                    store(i, *stored);
                continue;
            }
            const QVariant* value = nullptr;
            switch (cache->lookUp_NoLock(items[i], &value)) {
            case ZBMDAttributeCache::Lookup::Value: store(i, *value); break;
            case ZBMDAttributeCache::Lookup::None: break;
            case ZBMDAttributeCache::Lookup::OwnValue:
                if (const QVariant own = cache->ownValueOfItem(*items[i]); own.isValid())
                    store(i, own);
                break;
            case ZBMDAttributeCache::Lookup::NeedsRead: read.push_back(i); break;
            }
        }
        if (read.empty())
            return;
        const std::lock_guard<std::mutex> guard(singleLock);
        single.insert(single.end(), read.begin(), read.end());
    };
    {
        const std::lock_guard<std::recursive_mutex> guard(cache->lock());
        if (threads == ZBLookUpThreads::Spread)
            ParallelFor::run(qsizetype(items.size()), kLookUpSpan, lookUp);
        else
            lookUp(0, qsizetype(items.size()));
    }
    // A block at a time: the cache's lock is taken twice a block rather than twice a result, and
    // what a block holds between its look-ups and its stores is small enough to be used again,
    // where room for a whole listing's results would be faulted in afresh for every listing.
    constexpr size_t kSingleBlock = 256;
    if (single.size() > kSingleBlock)
        cache->makeRoomFor(single.size());
    std::vector<MDItemRef> block;
    for (size_t first = 0; first < single.size(); first += kSingleBlock) {
        const size_t end = std::min(single.size(), first + kSingleBlock);
        block.clear();
        for (size_t k = first; k < end; ++k)
            block.push_back(docs[qsizetype(single[k])]->mdItem());
        const std::vector<QVariant> values = cache->valuesForItems(block);
        for (size_t k = first; k < end; ++k) {
            if (values[k - first].isValid())
                store(single[k], values[k - first]);
        }
    }
}
