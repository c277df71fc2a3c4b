#include "engines/ZBBreloSearchEngine.h"

#include "documents/ZBDocCaches.h"
#include "documents/ZBDocLocks.h"
#include "documents/ZBDocSizeFilter.h"
#include "documents/palettes/ZBPaletteCache.h"
#include "engines/ZBAddressIndex.h"
#include "engines/ZBResultFacts.h"

#include <algorithm>
#include <bit>
#include <optional>

// The one pass over the results that builds the facets asked for and every other one a change
// dropped. What the documents hold themselves is read first, under a few holds of their locks;
// then each attribute cache is read by the documents' items in a pass of its own.

namespace {

constexpr int32_t kMaxTagNamesPerDoc = 100;

void sortTags(ZBTagList& tags, int (ZBTag::*order)(const ZBTag&) const)
{
    // Stable, so tags of equal weight keep the order in which the results first showed them.
    std::stable_sort(tags.begin(), tags.end(), [order](const ZBTag& a, const ZBTag& b) { return (a.*order)(b) < 0; });
}

// How many results are of each type, the types in order of first sight. A search's results are of
// a few types, most of them of one, so a run of one type costs a comparison a result, and any
// other a look along a list of a few.
std::vector<std::pair<ZBTagName*, int32_t>> countTypes(const std::vector<ZBTagName*>& typeOf)
{
    std::vector<std::pair<ZBTagName*, int32_t>> counts;
    size_t last = 0;
    for (ZBTagName* const type : typeOf) {
        if (!type)
            continue;
        if (last >= counts.size() || counts[last].first != type) {
            last = size_t(std::find_if(counts.begin(), counts.end(), [type](const auto& count) { return count.first == type; })
                          - counts.begin());
            if (last == counts.size())
                counts.emplace_back(type, 0);
        }
        ++counts[last].second;
    }
    return counts;
}

// A non-owning reference: tag names are interned and never freed.
ZBTagNameRef unshared(ZBTagName* name)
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
ZBTagList mergeSpanTags(std::vector<ZBTagList>& spans)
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
    static thread_local bool tInUse;
    static thread_local Room tRoom;

    const bool _kept;
    const size_t _blockShift;
    Room _own;
    Room& _room;
};

thread_local bool TagNamesRoom::tInUse = false;
thread_local TagNamesRoom::Room TagNamesRoom::tRoom;

// Facts a result lacked when its document was read: a change to its file dropped them after the
// caching pass.
enum Lacking : uint8_t {
    kLacksType = 1,
    kLacksPalette = 2,
    kLacksSize = 4,
    kLacksNode = 8,
};

} // namespace

// The facts counted for the facets asked for, read in two steps: what the documents hold, then what
// a change dropped from some of them.
struct ZBBreloSearchEngine::FacetTally {
    // What the documents of a span of the results hold, counted by the one thread reading them.
    struct Counted {
        explicit Counted(const FacetTally& tally, qsizetype results);
        // Results share their folders: each holding folder is summed up once, when counts are
        // asked. A folder met for the first time is held through the result's node, which holds
        // its folder for good: the node's share is counted, in memory the pass has just read, not
        // the folder's.
        void hold(const ZBPathCacheRef& node);
        // Adds what the span after this one counted.
        void add(Counted&& later);

        ZBPaletteAccumulator palettes;
        std::vector<sizeFilterStruct> sizeRecords;
        ZBAddressIndex<ZBPathCache> folderNumbers;
        FolderHoldings holdings;   // by the folder's number
        // The results, by their place, that lacked facts (Lacking bits) when their documents were
        // read.
        std::vector<std::pair<qsizetype, uint8_t>> lacking;
    };

    FacetTally(const ZBDocList& docs, FacetKinds kinds, bool countTypes);
    // The documents' own facts, each document's lock held for it (with the others sharing that
    // lock), which keeps its node and palette held while they are counted. The types are only
    // noted: types of equal count keep the order of the results, counted when the facets are made.
    // Many results are read in spans shared with ParallelFor's helpers, each counting its own and
    // added in the spans' order; every count is the same, and the types are noted by result.
    void readDocumentFacts();
    void readDocumentFacts(qsizetype from, qsizetype to, Counted& into);
    // A result whose facts a change dropped after the caching pass takes them again from its
    // index item and its name (no file is read), or it would count under no type, colour, size
    // or folder for as long as the search lives. With leavePathsAndTypes (a caching pass fills
    // them now) its folder and type, which take the file's status, are left to the pass.
    void readDroppedFacts(bool leavePathsAndTypes);
    // Whether a result lacked its folder or type.
    bool lacksPathsOrTypes() const;

    const ZBDocList& docs;
    const FacetKinds kinds;
    const bool countTypes;
    const QList<ZBSizeFilter> sizeFilters;
    std::vector<const MDItem*> items;   // items[i] is the address of docs[i]'s
    std::vector<ZBTagName*> typeOf;     // by result, when types are counted
    Counted counted;
};

ZBBreloSearchEngine::FacetTally::Counted::Counted(const FacetTally& tally, qsizetype results)
    : sizeRecords(MallocSizeFiltersCArray(tally.sizeFilters)),
      // Room for as many folders as a thousand results hold at most, grown only beyond.
      folderNumbers(tally.kinds.testFlag(FacetKind::Folders) ? size_t(std::min<qsizetype>(results, 1024)) : 0)
{
}

void ZBBreloSearchEngine::FacetTally::Counted::hold(const ZBPathCacheRef& node)
{
    if (const ZBPathCache* folder = node->parentNode()) {
        bool met = false;
        const uint32_t number = folderNumbers.numberOf(folder, &met);
        if (!met)
            holdings.push_back({ZBPathCacheRef(node, const_cast<ZBPathCache*>(folder)), 0});
        ++holdings[number].count;
    }
}

void ZBBreloSearchEngine::FacetTally::Counted::add(Counted&& later)
{
    palettes.addTotals(later.palettes);
    for (size_t i = 0; i < sizeRecords.size(); ++i)
        sizeRecords[i].count += later.sizeRecords[i].count;
    for (FolderHolding& holding : later.holdings) {
        bool met = false;
        const uint32_t number = folderNumbers.numberOf(holding.folder.get(), &met);
        if (met)
            holdings[number].count += holding.count;
        else
            holdings.push_back(std::move(holding));
    }
    lacking.insert(lacking.end(), later.lacking.begin(), later.lacking.end());
}

ZBBreloSearchEngine::FacetTally::FacetTally(const ZBDocList& docs, FacetKinds kinds, bool countTypes)
    : docs(docs),
      kinds(kinds),
      countTypes(countTypes),
      sizeFilters(kinds.testFlag(FacetKind::Sizes) ? ZBSizeFilter::defaultSizeFilters() : QList<ZBSizeFilter>()),
      items(size_t(docs.size())),
      typeOf(countTypes ? size_t(docs.size()) : 0),
      counted(*this, docs.size())
{
}

namespace {

// The documents of a span of the results, as visitUnderTheirLocks reads a list of them.
class DocSpan {
public:
    DocSpan(const ZBDocList& docs, qsizetype from, qsizetype to) : _docs(docs), _from(from), _count(to - from) {}
    qsizetype size() const { return _count; }
    const ZBDocRef& operator[](size_t i) const { return _docs[_from + qsizetype(i)]; }

private:
    const ZBDocList& _docs;
    const qsizetype _from;
    const qsizetype _count;
};

} // namespace

void ZBBreloSearchEngine::FacetTally::readDocumentFacts()
{
    const qsizetype results = docs.size();
    if (!buildsWithHelpers(size_t(results))) {
        readDocumentFacts(0, results, counted);
        return;
    }
    const qsizetype span = sResultsPerHelperSpan.load(std::memory_order_relaxed);
    std::vector<std::optional<Counted>> spans(size_t((results + span - 1) / span));
    ParallelFor::run(results, span, [&](qsizetype from, qsizetype to) {
        Counted& into = spans[size_t(from / span)].emplace(*this, to - from);
        readDocumentFacts(from, to, into);
    });
    for (std::optional<Counted>& later : spans)
        counted.add(std::move(*later));
}

void ZBBreloSearchEngine::FacetTally::readDocumentFacts(qsizetype from, qsizetype to, Counted& into)
{
    const bool folders = kinds.testFlag(FacetKind::Folders);
    const bool countPalettes = kinds.testFlag(FacetKind::Palettes);
    ZBDocLocks::visitUnderTheirLocks(DocSpan(docs, from, to), [&](size_t at) {
        const size_t i = size_t(from) + at;
        const ZBDoc& doc = *docs[qsizetype(i)];
        items[i] = doc.mdItemAddress();
        uint8_t lacks = 0;
        if (countTypes && !(typeOf[i] = doc.utiTagNameIfCached().get()))
            lacks |= kLacksType;
        if (countPalettes) {
            if (const ZBDocPalette* palette = doc.paletteIfCached_NoLock())
                into.palettes.addPalette(palette);
            else if (!doc.is(kQueryFactsOffered))
                lacks |= kLacksPalette;   // the index item may have it
        }
        if (kinds.testFlag(FacetKind::Sizes)) {
            if (doc.imageSizeSet())
                ZBSizeFilter_AddDoc(into.sizeRecords, doc);
            else
                lacks |= kLacksSize;
        }
        if (folders) {
            if (const ZBPathCacheRef& node = doc.pathCacheIfCached_NoLock())
                into.hold(node);
            else
                lacks |= kLacksNode;
        }
        if (lacks)
            into.lacking.emplace_back(qsizetype(i), lacks);
    }, [&](size_t at) {
        const ZBDoc& doc = *docs[from + qsizetype(at)];
        if (folders) {
            if (const ZBPathCacheRef& node = doc.pathCacheIfCached_NoLock())
                node->prefetch();
        }
        if (countPalettes) {
            // Each palette lies apart from its document, and counting it reads it whole.
            if (const ZBDocPalette* palette = doc.paletteIfCached_NoLock())
                __builtin_prefetch(palette);
        }
    });
}

bool ZBBreloSearchEngine::FacetTally::lacksPathsOrTypes() const
{
    return std::any_of(counted.lacking.begin(), counted.lacking.end(),
                       [](const auto& entry) { return entry.second & (kLacksType | kLacksNode); });
}

void ZBBreloSearchEngine::FacetTally::readDroppedFacts(bool leavePathsAndTypes)
{
    for (const auto& [i, lacks] : counted.lacking) {
        ZBDoc& doc = *docs[i];
        if ((lacks & kLacksType) && !leavePathsAndTypes)
            typeOf[size_t(i)] = doc.utiTagName().get();
        if (lacks & kLacksPalette) {
            if (const auto palette = ZBPaletteCache::paletteFromIndexForDoc(doc))
                counted.palettes.addPalette(palette.get());
        }
        if (lacks & kLacksSize) {
            doc.loadImageSizeFromIndex();
            ZBSizeFilter_AddDoc(counted.sizeRecords, doc);
        }
        if ((lacks & kLacksNode) && !leavePathsAndTypes) {
            if (const ZBPathCacheRef node = doc.pathCache())
                counted.hold(node);
        }
    }
}

ZBBreloSearchEngine::BuiltFacets ZBBreloSearchEngine::buildFacets(FacetKinds kinds, int32_t clientType) const
{
    quint64 generation = 0;
    const ZBDocList docs = currentResults(&generation);
    FacetTally tally(docs, kinds, kinds.testFlag(FacetKind::Types) && _searchState->goodEnoughToPerformSearch());
    tally.readDocumentFacts();
    bool leavePathsAndTypes = false;
    if (tally.lacksPathsOrTypes()) {
        // Said before the fill is asked about: a fill that ends after this look sees it and drops
        // what is built here.
        _factsLeftToPass.store(true);
        leavePathsAndTypes = _passesFilling.load() > 0;
    }
    tally.readDroppedFacts(leavePathsAndTypes);
    return facetsOfTally(tally, generation, clientType);
}

ZBBreloSearchEngine::BuiltFacets ZBBreloSearchEngine::facetsOfTally(FacetTally& tally, quint64 generation,
                                                                    int32_t clientType) const
{
    const FacetKinds kinds = tally.kinds;
    BuiltFacets built;
    if (kinds.testFlag(FacetKind::Tags)) {
        ZBTagList tags = countTags(tally.docs, tally.items);
        sortTags(tags, &ZBTag::sortByZenImportance);
        built.tags = std::make_shared<const ZBTagList>(std::move(tags));
    }
    if (kinds.testFlag(FacetKind::Types)) {
        ZBTagDictionary types;
        if (tally.countTypes) {
            types.index.reserve(40);
            types.byTagName.reserve(40);
            // Counted by name first: the records, one per lower-case name, are then made in the
            // order the results first showed them, as counting result by result makes them.
            for (const auto& [type, count] : countTypes(tally.typeOf))
                addUTI(unshared(type), types, count);
            sortTags(types.tags, &ZBTag::sortByOccurrences);
        }
        built.types = std::make_shared<const ZBTagList>(tally.countTypes ? std::move(types.tags) : buildAllFileTypes(clientType));
    }
    if (kinds.testFlag(FacetKind::Palettes))
        built.palettes = std::make_shared<const ZBPaletteCountList>(tally.counted.palettes.niceArray());
    if (kinds.testFlag(FacetKind::Sizes)) {
        SizeFacet sizes{tally.sizeFilters, {}};
        for (const sizeFilterStruct& record : tally.counted.sizeRecords)
            sizes.counts.append(record.count);
        built.sizes = std::make_shared<const SizeFacet>(std::move(sizes));
    }
    if (kinds.testFlag(FacetKind::Ratings)) {
        built.ratings = levelsOrderedWith(generation);
        if (!built.ratings)
            built.ratings = std::make_shared<const RatingCounts>(countRatings(tally.docs, tally.items));
    }
    if (kinds.testFlag(FacetKind::Folders))
        built.folders = std::make_shared<const FolderHoldings>(std::move(tally.counted.holdings));
    return built;
}

std::atomic<qsizetype> ZBBreloSearchEngine::sResultsForHelpers{kResultsForHelpers};
std::atomic<qsizetype> ZBBreloSearchEngine::sResultsPerHelperSpan{kResultsPerHelperSpan};

void ZBBreloSearchEngine::setHelperSplit(qsizetype fromResults, qsizetype spanResults)
{
    sResultsForHelpers.store(fromResults, std::memory_order_relaxed);
    sResultsPerHelperSpan.store(std::max<qsizetype>(spanResults, 1), std::memory_order_relaxed);
}

bool ZBBreloSearchEngine::buildsWithHelpers(size_t results)
{
    return qsizetype(results) >= sResultsForHelpers.load(std::memory_order_relaxed) && ParallelFor::helperLimit() > 0;
}

ZBTagList ZBBreloSearchEngine::countTags(const ZBDocList& docs, const std::vector<const MDItem*>& items) const
{
    const bool userTags = _searchState->searchUserTags();
    const bool keywords = _searchState->searchReadOnlyKeywords();
    if (!userTags && !keywords)
        return {};
    const bool spread = buildsWithHelpers(items.size());
    const ZBLookUpThreads lookUpThreads = spread ? ZBLookUpThreads::Spread : ZBLookUpThreads::Caller;
    TagNamesRoom room(userTags ? items.size() : 0, keywords ? items.size() : 0, lookUpThreads);
    if (userTags) {
        readCachedValues(sUserTags, docs, items, ZBCachedRead::OrSingly,
                         [&room](size_t i, const QVariant& value) { room.addUserTags(i, value); }, prefetchTagNames,
                         lookUpThreads);
    }
    if (keywords) {
        readCachedValues(sMDItemKeywords, docs, items, ZBCachedRead::OrSingly,
                         [&room](size_t i, const QVariant& value) { room.addKeywords(i, value); }, prefetchTagNames,
                         lookUpThreads);
    }
    // Counted in the results' order, a result's user tags before its keywords: tags of equal
    // weight keep the order in which the results first showed them. At most kMaxTagNamesPerDoc
    // names of a result count, a name of a record counted for it already not among them.
    const auto count = [&](size_t from, size_t to) {
        TagCounter counter;
        for (size_t i = from; i < to; ++i) {
            int32_t counted = 0;
            const auto add = [&](std::span<ZBTagName* const> names) {
                for (ZBTagName* const name : names) {
                    if (counted >= kMaxTagNamesPerDoc)
                        return;
                    if (name && counter.countOnce(name, uint32_t(i)))
                        ++counted;
                }
            };
            if (userTags)
                add(room.userTagsOf(i));
            if (keywords)
                add(room.keywordsOf(i));
        }
        return counter.take();
    };
    if (!spread)
        return count(0, items.size());
    // Each span counted into records of its own, merged in the spans' order. Spans of a few
    // thousand results leave little to wait for behind a helper a busy machine holds up, and the
    // records each span makes again are few beside the results it counts.
    const qsizetype span = sResultsPerHelperSpan.load(std::memory_order_relaxed);
    std::vector<ZBTagList> spans(size_t((qsizetype(items.size()) + span - 1) / span));
    ParallelFor::run(qsizetype(items.size()), span, [&](qsizetype from, qsizetype to) {
        spans[size_t(from / span)] = count(size_t(from), size_t(to));
    });
    return mergeSpanTags(spans);
}

ZBBreloSearchEngine::RatingCounts ZBBreloSearchEngine::countRatings(const ZBDocList& docs, const std::vector<const MDItem*>& items)
{
    // Levels are counted per span of the look-ups, each by the one thread looking it up, and summed.
    struct Levels {
        RatingCounts counts{};
        size_t rated = 0;
    };
    const bool spread = buildsWithHelpers(items.size());
    const size_t blockSize = spread ? size_t(kLookUpSpan) : std::max<size_t>(items.size(), 1);
    std::vector<Levels> blocks((items.size() + blockSize - 1) / blockSize);
    readCachedValues(sRatings, docs, items, ZBCachedRead::OrSingly, [&](size_t i, const QVariant& value) {
        Levels& block = blocks[i / blockSize];
        ++block.rated;
        if (const int level = ratingLevelOf(ratingOfCachedValue(value), int(block.counts.size())); level >= 0)
            ++block.counts[size_t(level)];
    }, &noValueAhead, spread ? ZBLookUpThreads::Spread : ZBLookUpThreads::Caller);
    RatingCounts ratings{};
    size_t rated = 0;
    for (const Levels& block : blocks) {
        rated += block.rated;
        for (size_t level = 0; level < ratings.size(); ++level)
            ratings[level] += block.counts[level];
    }
    // A result without a rating is at level 0.
    ratings[0] += int32_t(items.size() - rated);
    return ratings;
}
