#pragma once

// How the facets' builds count tags: one counter over a run of results, their spans' counts merged
// as one counter makes them, and the per-result name lists each build reads into. Used by the
// facets' pass alone, on the thread building (the name lists' room is the thread's own).

#include "engines/ZBAddressIndex.h"
#include "engines/ZBResultFacts.h"
#include "tags/ZBTag.h"

#include <bit>
#include <vector>

namespace FacetTagCounting {

// A non-owning reference: tag names are interned and never freed.
inline ZBTagNameRef unshared(ZBTagName* name)
{
    return ZBTagNameRef(ZBTagNameRef(), name);
}

// The tags facet's records, one per lower-case display name in order of first sight, each counted
// at most once per result: a result's user tag and keyword of one name count once. A name met
// again is found by its address; only a name met for the first time looks its text up.
class TagCounter {
public:
    // Counts name for the result unless a name of the same record was counted for it already
    // (false then).
    bool countOnce(ZBTagName* name, uint32_t result)
    {
        bool met = false;
        const uint32_t number = _names.numberOf(name, &met);
        if (!met)
            _recordOfName.push_back(recordFor(name));
        const uint32_t record = _recordOfName[number];
        if (_lastResult[record] == result + 1)
            return false;
        _lastResult[record] = result + 1;
        ZBTag& tag = _tags[qsizetype(record)];
        tag.addOccurrences(1);
        tag.addType(uint32_t(name->tagType()));
        return true;
    }
    ZBTagList take() { return std::move(_tags); }

private:
    uint32_t recordFor(ZBTagName* name)
    {
        const QString& key = name->displayNameLC();
        if (const auto found = _recordOfKey.constFind(key); found != _recordOfKey.cend())
            return *found;
        const auto record = uint32_t(_tags.size());
        ZBTag tag(unshared(name));
        tag.setTypeMask(uint32_t(name->tagType()));
        _tags.append(std::move(tag));
        _recordOfKey.insert(key, record);
        _lastResult.push_back(0);
        return record;
    }

    ZBAddressIndex<ZBTagName> _names;
    std::vector<uint32_t> _recordOfName;   // by the name's number
    QHash<QString, uint32_t> _recordOfKey;
    std::vector<uint32_t> _lastResult;     // by record: the result last counted, plus one
    ZBTagList _tags;
};

// The records of tags counted over consecutive spans of the results, in span order, as one
// counter over all of them makes them: a record per lower-case name in order of first sight, with
// the name first seen, every count and every type. A result lies in one span, so the once-per-result
// rule holds across the spans.
inline ZBTagList mergeSpanTags(std::vector<ZBTagList>& spans)
{
    ZBTagList merged;
    QHash<QString, qsizetype> recordOfKey;
    for (ZBTagList& span : spans) {
        for (ZBTag& tag : span) {
            const QString& key = tag.tagName()->displayNameLC();
            if (const auto found = recordOfKey.constFind(key); found != recordOfKey.cend()) {
                ZBTag& record = merged[*found];
                record.addOccurrences(tag.numberOfOccurrences());
                record.addType(tag.types());
                continue;
            }
            recordOfKey.insert(key, merged.size());
            merged.append(std::move(tag));
        }
    }
    return merged;
}

// The per-result lists of a tags facet's build, kept by the thread between its builds: taken
// afresh for every build, the heap gave their pages back after it and faulted them in again for
// the next (on a virtual machine some microseconds a page). Room beyond a large search's is let go.
// The lists come in blocks, one per span of a look-up spread over helpers (each written by the
// one thread looking that span up), or one block for a build on one thread. A result's block is
// found by a shift, not a division: it is asked for every result of every list.
class TagNamesRoom {
public:
    // For this many results of each list (0 for a list not read), in blocks when spread.
    TagNamesRoom(size_t userTagResults, size_t keywordResults, ZBLookUpThreads threads)
        : _kept(!tInUse),
          _blockShift(threads == ZBLookUpThreads::Spread ? size_t(std::countr_zero(size_t(kLookUpSpan))) : kOneBlockShift),
          _room(_kept ? tRoom : _own)
    {
        tInUse = tInUse || _kept;
        reset(_room.userTags, userTagResults);
        reset(_room.keywords, keywordResults);
    }
    ~TagNamesRoom()
    {
        if (!_kept)
            return;
        constexpr size_t kLargestKept = size_t(1) << 20;
        size_t bytes = 0;
        for (const auto* blocks : {&_room.userTags, &_room.keywords}) {
            for (const ZBResultTagNames& block : *blocks)
                bytes += block.roomBytes();
        }
        if (bytes > kLargestKept)
            tRoom = Room();
        tInUse = false;
    }
    TagNamesRoom(const TagNamesRoom&) = delete;
    TagNamesRoom& operator=(const TagNamesRoom&) = delete;

    // Keeps a cached value of the result in the list of its block (results of one block on one
    // thread at a time).
    void addUserTags(size_t result, const QVariant& value) { add(_room.userTags, result, value); }
    void addKeywords(size_t result, const QVariant& value) { add(_room.keywords, result, value); }
    std::span<ZBTagName* const> userTagsOf(size_t result) const { return namesOf(_room.userTags, result); }
    std::span<ZBTagName* const> keywordsOf(size_t result) const { return namesOf(_room.keywords, result); }

private:
    using Blocks = std::vector<ZBResultTagNames>;
    struct Room {
        Blocks userTags;
        Blocks keywords;
    };
    static_assert(std::has_single_bit(size_t(kLookUpSpan)), "a look-up span is found by a shift");
    // Past any count of results.
    static constexpr size_t kOneBlockShift = 48;
    void reset(Blocks& blocks, size_t results)
    {
        const size_t blockSize = size_t(1) << _blockShift;
        blocks.resize((results + blockSize - 1) >> _blockShift);
        for (size_t block = 0; block < blocks.size(); ++block)
            blocks[block].reset(std::min(blockSize, results - (block << _blockShift)));
    }
    size_t placeInBlock(size_t result) const { return result & ((size_t(1) << _blockShift) - 1); }
    void add(Blocks& blocks, size_t result, const QVariant& value)
    {
        blocks[result >> _blockShift].add(placeInBlock(result), value);
    }
    std::span<ZBTagName* const> namesOf(const Blocks& blocks, size_t result) const
    {
        return blocks[result >> _blockShift].namesOf(placeInBlock(result));
    }
    // A build inside another on one thread (none is known) takes room of its own.
    static inline thread_local bool tInUse = false;
    static inline thread_local Room tRoom;

    const bool _kept;
    const size_t _blockShift;
    Room _own;
    Room& _room;
};

} // namespace FacetTagCounting
