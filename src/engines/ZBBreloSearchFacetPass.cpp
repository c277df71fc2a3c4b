#include "engines/ZBBreloSearchEngine.h"

#include "documents/ZBDocCaches.h"
#include "documents/ZBDocLocks.h"
#include "documents/ZBDocSizeFilter.h"
#include "documents/palettes/ZBPaletteCache.h"
#include "engines/FacetTagCounting.h"
#include "engines/ZBAddressIndex.h"
#include "engines/ZBResultFacts.h"

#include <algorithm>
#include <bit>
#include <optional>

// The one pass over the results that builds the facets asked for and every other one a change
// dropped. What the documents hold themselves is read first, under a few holds of their locks;
// then each attribute cache is read by the documents' items in a pass of its own.

using FacetTagCounting::mergeSpanTags;
using FacetTagCounting::TagCounter;
using FacetTagCounting::TagNamesRoom;
using FacetTagCounting::unshared;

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
