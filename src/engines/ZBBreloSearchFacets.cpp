#include "engines/ZBBreloSearchEngine.h"

#include "documents/ZBDocSizeFilter.h"
#include "documents/palettes/ZBPaletteCache.h"
#include "engines/ZBResultFacts.h"
#include "files/zibUtils.h"
#include "filetypes/ZBFileTypeGroupManager.h"
#include "platform/defaults/UserDefaults.h"
#include "tags/ZBTagNameAccumulator.h"

#include <QDir>

#include <algorithm>
#include <cmath>

// The facets of the per-request engine and the change operations that drop them. Builders read
// only facts already cached, or for a result whose facts a change dropped, what its index item and
// name say (its status at most), so asking for a facet never reads a file's contents.

namespace {

constexpr int32_t kMaxTagNamesPerDoc = 100;

void sortTags(ZBTagList& tags, int (ZBTag::*order)(const ZBTag&) const)
{
    // Stable, so tags of equal weight keep the order in which the results first showed them.
    std::stable_sort(tags.begin(), tags.end(), [order](const ZBTag& a, const ZBTag& b) { return (a.*order)(b) < 0; });
}

} // namespace

// --- Keeping facets -----------------------------------------------------------------------------------

template <typename T>
std::shared_ptr<const T> ZBBreloSearchEngine::facet(FacetSlot<T>& slot, FacetKind kind, int32_t clientType)
{
    int kinds = kind;
    std::array<quint64, 6> generations{};
    {
        const std::lock_guard<std::mutex> guard(_facetsLock);
        if (slot.value)
            return slot.value;
        // A listing's file types depend on the client asking: only their own reader builds them.
        const bool typesAlong = _searchState->goodEnoughToPerformSearch();
        kinds |= (_zenTagsSorted.value ? 0 : kTagsFacet) | (_fileTypeTagsSorted.value || !typesAlong ? 0 : kTypesFacet)
                 | (_paletteArray.value ? 0 : kPalettesFacet) | (_sizeFilters.value ? 0 : kSizesFacet)
                 | (_ratingCounts.value ? 0 : kRatingsFacet) | (_folderHoldings.value ? 0 : kFoldersFacet);
        generations = {_zenTagsSorted.generation, _fileTypeTagsSorted.generation, _paletteArray.generation,
                       _sizeFilters.generation,   _ratingCounts.generation,       _folderHoldings.generation};
    }
    BuiltFacets built = buildFacets(kinds, clientType);
    const std::lock_guard<std::mutex> guard(_facetsLock);
    // Facets built while a change dropped them are good for this reader only.
    const auto keep = [](auto& kept, auto& fresh, quint64 generation) {
        if (fresh && kept.generation == generation && !kept.value)
            kept.value = fresh;
    };
    keep(_zenTagsSorted, built.tags, generations[0]);
    keep(_fileTypeTagsSorted, built.types, generations[1]);
    keep(_paletteArray, built.palettes, generations[2]);
    keep(_sizeFilters, built.sizes, generations[3]);
    keep(_ratingCounts, built.ratings, generations[4]);
    keep(_folderHoldings, built.folders, generations[5]);
    if (slot.value)
        return slot.value;
    if constexpr (std::is_same_v<T, ZBPaletteCountList>)
        return built.palettes;
    else if constexpr (std::is_same_v<T, SizeFacet>)
        return built.sizes;
    else if constexpr (std::is_same_v<T, RatingCounts>)
        return built.ratings;
    else if constexpr (std::is_same_v<T, FolderHoldings>)
        return built.folders;
    else
        return kind == kTagsFacet ? built.tags : built.types;
}

template <typename T>
void ZBBreloSearchEngine::dropFacet(FacetSlot<T>& slot)
{
    std::shared_ptr<const T> old;
    {
        const std::lock_guard<std::mutex> guard(_facetsLock);
        old.swap(slot.value);
        ++slot.generation;
    }
}

// --- Tag counting -----------------------------------------------------------------------------------

void ZBBreloSearchEngine::addUTI(const ZBTagNameRef& tagName, ZBTagDictionary& dictionary)
{
    if (!tagName)
        return;
    qsizetype* const met = &dictionary.byTagName[tagName.get()];
    if (*met == 0) {
        const QString& key = tagName->displayNameLC();
        const auto found = dictionary.index.constFind(key);
        if (found == dictionary.index.cend()) {
            ZBTag tag(tagName);
            tag.incrementOccurrences();
            tag.setTypeMask(uint32_t(tagName->tagType()));
            dictionary.index.insert(key, dictionary.tags.size());
            dictionary.tags.append(std::move(tag));
            *met = dictionary.tags.size();   // the record's position plus one: 0 is not met yet
            return;
        }
        *met = *found + 1;
    }
    ZBTag& tag = dictionary.tags[*met - 1];
    tag.incrementOccurrences();
    tag.addType(uint32_t(tagName->tagType()));
}

void ZBBreloSearchEngine::createTagsFromTagNamesArray(const ZBTagNameList& tagNames, ZBTagDictionary& dictionary)
{
    const std::lock_guard<std::mutex> guard(dictionary.lock);
    for (const ZBTagNameRef& tagName : tagNames)
        addUTI(tagName, dictionary);
}

void ZBBreloSearchEngine::createTagsFromAccumulator(const ZBTagNameAccumulator& accumulator, ZBTagDictionary& dictionary)
{
    const std::lock_guard<std::mutex> guard(dictionary.lock);
    for (int32_t i = 0; i < accumulator.count(); ++i)
        addUTI(accumulator.objectAtIndex(i), dictionary);
}

// --- Building ---------------------------------------------------------------------------------------

ZBBreloSearchEngine::BuiltFacets ZBBreloSearchEngine::buildFacets(int kinds, int32_t clientType) const
{
    const ZBDocList docs = currentResults();
    const bool userTags = (kinds & kTagsFacet) && _searchState->searchUserTags();
    const bool keywords = (kinds & kTagsFacet) && _searchState->searchReadOnlyKeywords();
    const int needs = (userTags ? kFactUserTags : 0) | (keywords ? kFactKeywords : 0) | (kinds & kRatingsFacet ? kFactRating : 0);
    const std::vector<ZBResultFact> facts = needs ? readResultFacts(docs, needs) : std::vector<ZBResultFact>();
    const bool countTypes = (kinds & kTypesFacet) && _searchState->goodEnoughToPerformSearch();

    ZBTagDictionary tags;
    tags.index.reserve(1000);
    tags.byTagName.reserve(1000);
    ZBTagNameAccumulator accumulator(kMaxTagNamesPerDoc);
    ZBTagDictionary types;
    types.index.reserve(40);
    types.byTagName.reserve(40);
    ZBPaletteAccumulator palettes;
    const QList<ZBSizeFilter> sizeFilters = kinds & kSizesFacet ? ZBSizeFilter::defaultSizeFilters() : QList<ZBSizeFilter>();
    std::vector<sizeFilterStruct> sizeRecords = MallocSizeFiltersCArray(sizeFilters);
    RatingCounts ratings{};
    // Results share their folders: each holding folder is summed up once, when counts are asked.
    QHash<const ZBPathCache*, FolderHolding> holdings;
    for (qsizetype i = 0; i < docs.size(); ++i) {
        prefetchAhead(docs, i);
        const ZBDoc& doc = *docs[i];
        if (userTags || keywords) {
            const ZBResultFact& fact = facts[size_t(i)];
            accumulator.emptyArray();
            for (const ZBTagNameRef& tag : fact.userTags)
                accumulator.addItem(tag);
            for (const ZBTagNameRef& tag : fact.keywords)
                accumulator.addItem(tag);
            for (int32_t t = 0; t < accumulator.count(); ++t)
                addUTI(accumulator.objectAtIndex(t), tags);
        }
        // A change to a result's file drops its type and pixel size with its other facts, long
        // after the caching pass is over; they come again from the index item and the name, or
        // the result would count under no type and no size for as long as the search lives.
        if (countTypes) {
            const ZBTagNameRef type = doc.utiTagNameIfCached();
            addUTI(type ? type : docs[i]->utiTagName(), types);
        }
        // The same for a palette: the index item still has it.
        if (kinds & kPalettesFacet) {
            if (const auto palette = ZBPaletteCache::paletteFromIndexForDoc(*docs[i]))
                palettes.addPalette(palette.get());
        }
        if (kinds & kSizesFacet) {
            if (!doc.imageSizeSet())
                docs[i]->loadImageSizeFromIndex();
            ZBSizeFilter_AddDoc(sizeRecords, doc);
        }
        if (kinds & kRatingsFacet) {
            // A hair over the rating, so that 4.995 counts as 5; a rating from outside that is not
            // a number or lies beyond the levels counts nowhere.
            const double level = double(facts[size_t(i)].rating) + 0.01;
            if (level > -1.0 && level < double(ratings.size()))
                ++ratings[size_t(std::max(0.0, std::trunc(level)))];
        }
        if (kinds & kFoldersFacet) {
            // A change to a result's file drops its node too; it comes from the index item again
            // (no file is read), or the result would count under no folder.
            const ZBPathCacheRef node = docs[i]->pathCache();
            if (ZBPathCacheRef parent = node ? node->parent() : nullptr) {
                FolderHolding& holding = holdings[parent.get()];
                if (!holding.folder)
                    holding.folder = std::move(parent);
                ++holding.count;
            }
        }
    }

    BuiltFacets built;
    if (kinds & kTagsFacet) {
        sortTags(tags.tags, &ZBTag::sortByZenImportance);
        built.tags = std::make_shared<const ZBTagList>(std::move(tags.tags));
    }
    if (kinds & kTypesFacet) {
        if (countTypes)
            sortTags(types.tags, &ZBTag::sortByOccurrences);
        built.types = std::make_shared<const ZBTagList>(countTypes ? std::move(types.tags) : buildAllFileTypes(clientType));
    }
    if (kinds & kPalettesFacet)
        built.palettes = std::make_shared<const ZBPaletteCountList>(palettes.niceArray());
    if (kinds & kSizesFacet) {
        SizeFacet sizes{sizeFilters, {}};
        for (const sizeFilterStruct& record : sizeRecords)
            sizes.counts.append(record.count);
        built.sizes = std::make_shared<const SizeFacet>(std::move(sizes));
    }
    if (kinds & kRatingsFacet)
        built.ratings = std::make_shared<const RatingCounts>(ratings);
    if (kinds & kFoldersFacet) {
        FolderHoldings folders;
        folders.reserve(size_t(holdings.size()));
        for (FolderHolding& holding : holdings)
            folders.push_back(std::move(holding));
        built.folders = std::make_shared<const FolderHoldings>(std::move(folders));
    }
    return built;
}

ZBTagList ZBBreloSearchEngine::buildAllFileTypes(int32_t clientType)
{
    // Every type of every group (switched-off groups too), in group order, counting nothing.
    ZBTagList tags;
    for (const ZBFileTypeGroupRef& group : ZBFileTypeGroupManager::instance().fileTypeGroupsArrayForType(clientType)) {
        for (const QString& uti : group->utiArray()) {
            if (ZBTagNameRef tagName = ZBTagName::tagNameForUTITag(uti))
                tags.append(ZBTag(std::move(tagName)));
        }
    }
    return tags;
}

// --- Reading facets ---------------------------------------------------------------------------------

std::shared_ptr<const ZBTagList> ZBBreloSearchEngine::zenTagsSorted()
{
    return facet(_zenTagsSorted, kTagsFacet, _clientType);
}

std::shared_ptr<const ZBTagList> ZBBreloSearchEngine::fileTypeTagsSorted(int32_t clientType)
{
    return facet(_fileTypeTagsSorted, kTypesFacet, clientType);
}

std::shared_ptr<const ZBPaletteCountList> ZBBreloSearchEngine::paletteArray()
{
    return facet(_paletteArray, kPalettesFacet, _clientType);
}

QList<ZBSizeFilter> ZBBreloSearchEngine::sizeFilters()
{
    return facet(_sizeFilters, kSizesFacet, _clientType)->filters;
}

QList<int32_t> ZBBreloSearchEngine::sizeFilterResults()
{
    return facet(_sizeFilters, kSizesFacet, _clientType)->counts;
}

int32_t ZBBreloSearchEngine::numberOfDocsRatedOrHigher(int32_t level)
{
    if (level < 0 || level >= numRatingLevels())
        return 0;
    const auto counts = facet(_ratingCounts, kRatingsFacet, _clientType);
    int32_t total = 0;
    for (size_t i = size_t(level); i < counts->size(); ++i)
        total += (*counts)[i];
    return total;
}

// --- Folder counts ------------------------------------------------------------------------------------

QList<qint64> ZBBreloSearchEngine::addPathsToCounts(const QStringList& paths, const FolderHoldings& holdings)
{
    std::vector<ZBPathCacheRef> folders;
    folders.reserve(size_t(paths.size()));
    for (const QString& path : paths)
        folders.push_back(ZBPathCache::addPath(path));
    QList<qint64> counts(paths.size(), 0);
    for (const FolderHolding& holding : holdings) {
        for (ZBPathCacheRef up = holding.folder; up; up = up->parent()) {
            for (size_t i = 0; i < folders.size(); ++i) {
                if (folders[i] == up)
                    counts[qsizetype(i)] += holding.count;
            }
        }
    }
    return counts;
}

void ZBBreloSearchEngine::iPhotoUnifyToCounts(const QStringList& paths, const FolderHoldings& holdings, QList<qint64>& counts)
{
    // Pictures and their edited copies count as one library: counting the originals also counts
    // the edits, but only when every folder asked for lies in the originals.
    const QString library = QDir::cleanPath(zibUtils::iPhotoLibraryPath());
    const QString originals = library + QStringLiteral("/Originals");
    const QString modified = library + QStringLiteral("/Modified");
    QStringList twins;
    for (const QString& path : paths) {
        if (path != originals && !path.startsWith(originals + u'/'))
            return;
        twins.append(QString(path).replace(originals, modified));
    }
    const QList<qint64> more = addPathsToCounts(twins, holdings);
    for (qsizetype i = 0; i < counts.size(); ++i)
        counts[i] += more[i];
}

void ZBBreloSearchEngine::updateStoredFolderResults(const QStringList& paths)
{
    quint64 generation = 0;
    {
        const std::lock_guard<std::mutex> guard(_facetsLock);
        if (_storedFolderResults.value && !_storedFolderResults.value->paths.isEmpty()
            && _storedFolderResults.value->paths == paths)
            return;
        generation = _storedFolderResults.generation;
    }
    const auto holdings = facet(_folderHoldings, kFoldersFacet, _clientType);
    QList<qint64> counts = addPathsToCounts(paths, *holdings);
    if (UserDefaults::standardUserDefaults().boolForKey(QStringLiteral("VKUnifyIPhoto")))
        iPhotoUnifyToCounts(paths, *holdings, counts);
    auto stored = std::make_shared<FolderCounts>();
    for (qsizetype i = 0; i < paths.size(); ++i)
        stored->counts.insert(paths[i], counts[i]);
    const std::lock_guard<std::mutex> guard(_facetsLock);
    // Counts made while the results changed are answered, but the next ask counts again.
    if (_storedFolderResults.generation == generation)
        stored->paths = paths;
    _storedFolderResults.value = std::move(stored);
}

qint64 ZBBreloSearchEngine::filesAtPath(const QString& path) const
{
    const std::lock_guard<std::mutex> guard(_facetsLock);
    return _storedFolderResults.value ? _storedFolderResults.value->counts.value(path, 0) : 0;
}

QStringList ZBBreloSearchEngine::pathsThatFoldersAreFor() const
{
    const std::lock_guard<std::mutex> guard(_facetsLock);
    return _storedFolderResults.value ? _storedFolderResults.value->paths : QStringList();
}

// --- Change operations -----------------------------------------------------------------------------

void ZBBreloSearchEngine::dropFolderHoldings()
{
    dropFacet(_folderHoldings);
}

void ZBBreloSearchEngine::logChange(const char* name)
{
    _messages.addMessage(QStringLiteral("notification"), QString::fromLatin1(name));
}

void ZBBreloSearchEngine::resultsChanged()
{
    logChange("ZBNotificationResultsChanged");
}

void ZBBreloSearchEngine::tagsChanged()
{
    dropFacet(_zenTagsSorted);
    logChange("ZBNotificationTagsChanged");
}

void ZBBreloSearchEngine::fileTypesChanged()
{
    dropFacet(_fileTypeTagsSorted);
    logChange("ZBNotificationFileTypesChanged");
}

void ZBBreloSearchEngine::palettesChanged()
{
    dropFacet(_paletteArray);
    logChange("ZBNotificationPaletteChanged");
}

void ZBBreloSearchEngine::sizesChanged()
{
    dropFacet(_sizeFilters);
    logChange("ZBNotificationSizeChanged");
}

void ZBBreloSearchEngine::ratingsChanged()
{
    dropFacet(_ratingCounts);
    logChange("ZBNotificationRatingChanged");
}

void ZBBreloSearchEngine::foldersChanged()
{
    dropFolderHoldings();
    dropFacet(_storedFolderResults);
    logChange("ZBNotificationNumberOfItemsToDisplayInFoldersDidChange");
}
