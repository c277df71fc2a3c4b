#include "engines/ZBBreloSearchEngine.h"

#include "documents/ZBDocSizeFilter.h"
#include "files/zibUtils.h"
#include "filetypes/ZBFileTypeGroupManager.h"
#include "platform/defaults/UserDefaults.h"
#include "tags/ZBTagNameAccumulator.h"

#include <QDir>

#include <algorithm>
#include <cmath>

// The facets of the per-request engine and the change operations that drop them. Builders read
// only facts already cached, so asking for a facet never reads a file.

namespace {

constexpr int32_t kMaxTagNamesPerDoc = 100;

void sortTags(ZBTagList& tags, int (ZBTag::*order)(const ZBTag&) const)
{
    // Stable, so tags of equal weight keep the order in which the results first showed them.
    std::stable_sort(tags.begin(), tags.end(), [order](const ZBTag& a, const ZBTag& b) { return (a.*order)(b) < 0; });
}

} // namespace

// --- Keeping facets -----------------------------------------------------------------------------------

template <typename T, typename Build>
std::shared_ptr<const T> ZBBreloSearchEngine::facet(FacetSlot<T>& slot, Build build)
{
    quint64 generation = 0;
    {
        const std::lock_guard<std::mutex> guard(_facetsLock);
        if (slot.value)
            return slot.value;
        generation = slot.generation;
    }
    auto built = std::make_shared<const T>(build());
    const std::lock_guard<std::mutex> guard(_facetsLock);
    if (slot.generation != generation)
        return built;   // the results changed while it was built: good for this reader only
    if (!slot.value)
        slot.value = std::move(built);
    return slot.value;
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

// --- Tags -------------------------------------------------------------------------------------------

void ZBBreloSearchEngine::addUTI(const ZBTagNameRef& tagName, ZBTagDictionary& dictionary)
{
    if (!tagName)
        return;
    const QString& key = tagName->displayNameLC();
    const auto found = dictionary.index.constFind(key);
    if (found != dictionary.index.cend()) {
        ZBTag& tag = dictionary.tags[*found];
        tag.incrementOccurrences();
        tag.addType(uint32_t(tagName->tagType()));
        return;
    }
    ZBTag tag(tagName);
    tag.incrementOccurrences();
    tag.setTypeMask(uint32_t(tagName->tagType()));
    dictionary.index.insert(key, dictionary.tags.size());
    dictionary.tags.append(std::move(tag));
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

ZBTagList ZBBreloSearchEngine::buildUserTags() const
{
    const bool userTags = _searchState->searchUserTags();
    const bool keywords = _searchState->searchReadOnlyKeywords();
    ZBTagDictionary dictionary;
    dictionary.index.reserve(1000);
    ZBTagNameAccumulator accumulator(kMaxTagNamesPerDoc);
    for (const ZBDocRef& doc : currentResults()) {
        accumulator.emptyArray();
        if (userTags)
            doc->addTagNamesOfTypeUserEntered(accumulator);
        if (keywords)
            doc->addTagNamesOfTypeReadOnly(accumulator);
        createTagsFromAccumulator(accumulator, dictionary);
    }
    sortTags(dictionary.tags, &ZBTag::sortByZenImportance);
    return std::move(dictionary.tags);
}

std::shared_ptr<const ZBTagList> ZBBreloSearchEngine::zenTagsSorted()
{
    return facet(_zenTagsSorted, [this] { return buildUserTags(); });
}

// --- File types ----------------------------------------------------------------------------------------

ZBTagList ZBBreloSearchEngine::buildFileTypes(int32_t clientType) const
{
    if (!_searchState->goodEnoughToPerformSearch())
        return buildAllFileTypes(clientType);
    ZBTagDictionary dictionary;
    dictionary.index.reserve(40);
    for (const ZBDocRef& doc : currentResults())
        addUTI(doc->utiTagNameIfCached(), dictionary);
    sortTags(dictionary.tags, &ZBTag::sortByOccurrences);
    return std::move(dictionary.tags);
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

std::shared_ptr<const ZBTagList> ZBBreloSearchEngine::fileTypeTagsSorted(int32_t clientType)
{
    return facet(_fileTypeTagsSorted, [this, clientType] { return buildFileTypes(clientType); });
}

// --- Colours, sizes, ratings ------------------------------------------------------------------------

ZBPaletteCountList ZBBreloSearchEngine::buildPalettes() const
{
    ZBPaletteAccumulator accumulator;
    for (const ZBDocRef& doc : currentResults()) {
        if (const auto palette = doc->paletteIfCached())
            accumulator.addPalette(palette.get());
    }
    return accumulator.niceArray();
}

std::shared_ptr<const ZBPaletteCountList> ZBBreloSearchEngine::paletteArray()
{
    return facet(_paletteArray, [this] { return buildPalettes(); });
}

ZBBreloSearchEngine::SizeFacet ZBBreloSearchEngine::buildSizes() const
{
    SizeFacet sizes{ZBSizeFilter::defaultSizeFilters(), {}};
    std::vector<sizeFilterStruct> records = MallocSizeFiltersCArray(sizes.filters);
    for (const ZBDocRef& doc : currentResults())
        ZBSizeFilter_AddDoc(records, *doc);
    for (const sizeFilterStruct& record : records)
        sizes.counts.append(record.count);
    return sizes;
}

QList<ZBSizeFilter> ZBBreloSearchEngine::sizeFilters()
{
    return facet(_sizeFilters, [this] { return buildSizes(); })->filters;
}

QList<int32_t> ZBBreloSearchEngine::sizeFilterResults()
{
    return facet(_sizeFilters, [this] { return buildSizes(); })->counts;
}

ZBBreloSearchEngine::RatingCounts ZBBreloSearchEngine::buildRatings() const
{
    RatingCounts counts{};
    for (const ZBDocRef& doc : currentResults()) {
        // A hair over the rating, so that 4.995 counts as 5; a rating from outside that is not a
        // number or lies beyond the levels counts nowhere.
        const double level = double(doc->ratingFromCache()) + 0.01;
        if (level > -1.0 && level < double(counts.size()))
            ++counts[size_t(std::max(0.0, std::trunc(level)))];
    }
    return counts;
}

int32_t ZBBreloSearchEngine::numberOfDocsRatedOrHigher(int32_t level)
{
    if (level < 0 || level >= numRatingLevels())
        return 0;
    const auto counts = facet(_ratingCounts, [this] { return buildRatings(); });
    int32_t total = 0;
    for (size_t i = size_t(level); i < counts->size(); ++i)
        total += (*counts)[i];
    return total;
}

// --- Folder counts ------------------------------------------------------------------------------------

QList<qint64> ZBBreloSearchEngine::addPathsToCounts(const QStringList& paths, const ZBDocList& docs) const
{
    std::vector<ZBPathCacheRef> folders;
    folders.reserve(size_t(paths.size()));
    for (const QString& path : paths)
        folders.push_back(ZBPathCache::addPath(path));
    QList<qint64> counts(paths.size(), 0);
    for (const ZBDocRef& doc : docs) {
        const ZBPathCacheRef node = doc->pathCacheIfCached();
        if (!node)
            continue;
        // One walk up per document serves every folder asked for: each step takes a reference.
        for (ZBPathCacheRef up = node->parent(); up; up = up->parent()) {
            for (size_t i = 0; i < folders.size(); ++i) {
                if (folders[i] == up)
                    ++counts[qsizetype(i)];
            }
        }
    }
    return counts;
}

void ZBBreloSearchEngine::iPhotoUnifyToCounts(const QStringList& paths, const ZBDocList& docs, QList<qint64>& counts) const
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
    const QList<qint64> more = addPathsToCounts(twins, docs);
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
    const ZBDocList docs = currentResults();
    QList<qint64> counts = addPathsToCounts(paths, docs);
    if (UserDefaults::standardUserDefaults().boolForKey(QStringLiteral("VKUnifyIPhoto")))
        iPhotoUnifyToCounts(paths, docs, counts);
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
    dropFacet(_storedFolderResults);
    logChange("ZBNotificationNumberOfItemsToDisplayInFoldersDidChange");
}
