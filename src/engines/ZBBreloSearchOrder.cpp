#include "engines/ZBBreloSearchEngine.h"

#include "documents/ZBDocCaches.h"
#include "documents/ZBDocLocks.h"
#include "documents/palettes/ZBPaletteCache.h"
#include "engines/BestPaletteMatches.h"
#include "engines/ZBResultFacts.h"
#include "engines/ZBResultOrder.h"
#include "fileurls/zibUtils.h"
#include "images/PaletteMatchScore.h"
#include "images/ZBDocPalette.h"
#include "platform/threads/ProcessState.h"

#include <QDir>
#include <QThread>

#include <algorithm>
#include <memory>
#include <span>
#include <utility>
#include <vector>

// How the per-request engine orders its results. Sorting reads only facts already cached, taken
// once per document before the sort (the caches may change meanwhile), and sorts stably.

namespace {

constexpr size_t kMaxPaletteMatches = 200;
constexpr qsizetype kPaletteScoringChunk = 4096;
constexpr double kMaxSortArea = 14000000.0;

// Process-wide: every engine together waits for the tag caches at most 50 times.
std::atomic<int> sSafetyCount{0};

// The documents with docs[order[k]] at k. A list no other holds is reordered where it lies, a
// cycle of the order at a time, which spares making a list as long: room that size is mapped
// afresh and faulted in a page at a time, some ten microseconds each on a virtual machine. order
// is used up as the places are filled.
ZBDocList inDisplayOrder(ZBDocList docs, std::span<uint32_t> order)
{
    if (!docs.isDetached()) {
        ZBDocList sorted;
        sorted.reserve(docs.size());
        for (const uint32_t i : order)
            sorted.append(std::as_const(docs)[qsizetype(i)]);
        return sorted;
    }
    ZBDocRef* const places = docs.data();
    for (uint32_t start = 0; start < order.size(); ++start) {
        if (order[start] == start)
            continue;
        ZBDocRef first = std::move(places[start]);
        uint32_t at = start;
        while (order[at] != start) {
            const uint32_t from = std::exchange(order[at], at);
            places[at] = std::move(places[from]);
            at = from;
        }
        order[at] = at;
        places[at] = std::move(first);
    }
    return docs;
}

} // namespace

bool ZBBreloSearchEngine::tagsUpToDate()
{
    return sMDItemKeywords && sMDItemKeywords->isUpToDate() && sUserTags && sUserTags->isUpToDate();
}

void ZBBreloSearchEngine::waitForTags()
{
    while (!tagsUpToDate() && !gIsTerminating.load() && sSafetyCount.fetch_add(1) < 50)
        QThread::msleep(100);
}

ZBDocList ZBBreloSearchEngine::hasTagsSorted(ZBDocList docs, const ZBSearchState& state, RatingCounts* levels)
{
    const bool colourSearch = state.isNonGeniusColorSearch();
    const int8_t colour = int8_t(state.firstNonGeniusColor());
    const auto count = size_t(docs.size());
    // One pass over the documents takes what they hold of each key and their items; each cache
    // then fills its part of the keys in a pass of its own. The list is only read until it is put
    // in order, through a const view: its own [] would first copy a list that another holds.
    std::vector<ZBResultSortKey> keys(count);
    std::vector<const MDItem*> items(count);
    for (qsizetype i = 0; i < docs.size(); ++i) {
        prefetchAhead(docs, i);
        const ZBDoc& doc = *std::as_const(docs)[i];
        ZBResultSortKey& key = keys[size_t(i)];
        items[size_t(i)] = doc.mdItemAddress();
        if (colourSearch && doc.paletteSet()) {
            if (const auto palette = doc.paletteIfCached())
                key.colourPosition = palette->rawColorPosition(colour);
        }
        const QSizeF size = doc.imageSizeIfCached();
        key.area = std::min(std::max(0.0, size.width() * size.height()), kMaxSortArea);
    }
    readCachedValues(sUserTags, docs, items, ZBCachedRead::CachedOnly,
                     [&keys](size_t i, const QVariant& value) { keys[i].tagCount = tagCountOfCachedValue(value); });
    // Helpers pay off where the ratings are read from the results' own items: a listing outside
    // the index, whose items the index never read (the first result tells, as a listing lies in
    // the index's roots or not). The index's results are found in the cache's map sooner than
    // helpers wake, and a first search would start the helpers and open their heaps for nothing.
    const bool ownValues = !items.empty() && items.front() && !items.front()->isIndexed();
    readCachedValues(
        sRatings, docs, items, ZBCachedRead::OrSingly,
        [&keys](size_t i, const QVariant& value) { keys[i].rating = ratingOfCachedValue(value); }, &noValueAhead,
        ownValues ? ZBLookUpThreads::Spread : ZBLookUpThreads::Caller);
    if (levels) {
        // The rating facet counts what was read just now, where the keys are still near.
        levels->fill(0);
        for (const ZBResultSortKey& key : keys) {
            if (const int level = ratingLevelOf(key.rating, int(levels->size())); level >= 0)
                ++(*levels)[size_t(level)];
        }
    }
    const auto order = std::make_unique_for_overwrite<uint32_t[]>(count);
    if (!displayOrderOfKeys(keys, std::span<uint32_t>(order.get(), count)))
        return docs;
    return inDisplayOrder(std::move(docs), std::span<uint32_t>(order.get(), count));
}

std::shared_ptr<const ZBBreloSearchEngine::RatingCounts> ZBBreloSearchEngine::levelsOrderedWith(quint64 results) const
{
    const quint64 ratingChanges = sRatings ? sRatings->changeCount() : 0;
    const std::lock_guard<std::mutex> guard(_facetsLock);
    if (_orderedLevels.results != results || _orderedLevels.ratingChanges != ratingChanges)
        return nullptr;
    return _orderedLevels.levels;
}

ZBDocList ZBBreloSearchEngine::filterAndSortByPalette(const ZBDocList& docs) const
{
    const std::optional<ZBDocPalette> target = ZBDocPalette::initWithString(_searchState->entirePaletteToMatch());
    if (!target)
        return docs;
    const PaletteMatcher matcher(target->rawColors());
    BestPaletteMatches best(kMaxPaletteMatches);
    // Once the best few are known, most results are told from their colours to fall short.
    const auto offer = [&matcher, &best](const int8_t* colours, uint32_t result) {
        if (const std::optional<float> score = matcher.scoreReaching(colours, best.floor()))
            best.offer(*score, result);
        else
            best.offerBelowTheFloor();
    };
    // Every result is scored where its palette lies, under its document's lock, each lock taken once
    // for the documents of a stretch of results that share it: no share of a palette is taken and
    // nothing is copied aside. A stretch at a time, so the walk from lock to lock stays among
    // documents near each other; over all 100,000 results at once it read the list and the
    // documents in no order at all, and took longer than a lock per result. Results that hold none
    // may still have one in the index (a change dropped their facts), read after the locks are
    // let go.
    std::vector<uint32_t> lacking;
    for (qsizetype start = 0; start < docs.size(); start += kPaletteScoringChunk) {
        const std::span<const ZBDocRef> chunk(docs.constData() + start, size_t(std::min(kPaletteScoringChunk, docs.size() - start)));
        ZBDocLocks::visitUnderTheirLocks(chunk, [&](size_t i) {
            const ZBDoc& doc = *chunk[i];
            const auto result = uint32_t(start + qsizetype(i));
            if (const ZBDocPalette* palette = doc.paletteIfCached_NoLock())
                offer(palette->rawColors(), result);
            else if (!doc.is(kQueryFactsOffered))
                lacking.push_back(result);
        }, [&](size_t i) {
            if (const ZBDocPalette* palette = chunk[i]->paletteIfCached_NoLock())
                __builtin_prefetch(palette->rawColors());
        });
    }
    for (const uint32_t i : lacking) {
        if (const auto palette = ZBPaletteCache::paletteFromIndexForDoc(*docs[qsizetype(i)]))
            offer(palette->rawColors(), i);
    }
    if (!best.anyOffered())
        return docs;
    const std::vector<uint32_t> kept = best.kept();
    ZBDocList matches;
    matches.reserve(qsizetype(kept.size()));
    for (const uint32_t i : kept)
        matches.append(docs[qsizetype(i)]);
    return matches;
}

bool ZBBreloSearchEngine::sortAndSetResults(ZBDocList docs)
{
    return orderAndPublish(std::move(docs), std::nullopt);
}

bool ZBBreloSearchEngine::sortAndSetResultsIfStill(ZBDocList docs, quint64 generation)
{
    return orderAndPublish(std::move(docs), generation);
}

bool ZBBreloSearchEngine::orderAndPublish(ZBDocList docs, std::optional<quint64> generation)
{
    const auto publish = [this, generation](ZBDocList ordered) {
        return generation ? setCurrentResultsIfStill(std::move(ordered), *generation) : setCurrentResults(std::move(ordered));
    };
    bool correct = true;
    if (sortDependingOnPaletteMatch()) {
        // The likeness needs no tags; palettes cached later order the results again.
        if (!publish(filterAndSortByPalette(docs)))
            return false;
    } else {
        if (_mdQuerySearchDone.load())
            waitForTags();
        correct = tagsUpToDate();
        // Taken before the ordering reads the ratings: a change during the read moves it on.
        const quint64 ratingChanges = sRatings ? sRatings->changeCount() : 0;
        auto levels = std::make_shared<RatingCounts>();
        const quint64 results = publish(hasTagsSorted(std::move(docs), *_searchState, levels.get()));
        if (!results)
            return false;
        const std::lock_guard<std::mutex> guard(_facetsLock);
        // Orderings on two threads may set their results in one order and get here in the other.
        if (results > _orderedLevels.results)
            _orderedLevels = {results, ratingChanges, std::move(levels)};
    }
    // A caching pass orders again without announcing the folders: counts asked for other folders
    // must still be summed from these results.
    dropFolderHoldings();
    if (correct)
        _resultsSortedCorrectlyAtLastProgress.store(true);
    resultsChanged();
    return correct;
}

ZBDocList ZBBreloSearchEngine::removeOriginalsThatAreInModified(const ZBDocList& docs)
{
    const QString library = QDir::cleanPath(zibUtils::iPhotoLibraryPath());
    const QString originals = library + QStringLiteral("/Originals/");
    const QString modified = library + QStringLiteral("/Modified/");
    ZBDocList output;
    QHash<QString, ZBDocRef> byRelativePath;
    QStringList order;
    for (const ZBDocRef& doc : docs) {
        const QString path = doc->filePath();
        if (path.startsWith(modified)) {
            const QString relative = path.mid(modified.size());
            if (!byRelativePath.contains(relative))
                order.append(relative);
            byRelativePath.insert(relative, doc);   // the edited copy wins
        } else if (path.startsWith(originals)) {
            const QString relative = path.mid(originals.size());
            if (!byRelativePath.contains(relative)) {
                order.append(relative);
                byRelativePath.insert(relative, doc);
            }
        } else {
            output.append(doc);
        }
    }
    for (const QString& relative : std::as_const(order))
        output.append(byRelativePath.value(relative));
    return output;
}
