/*
 * Answers facet requests from slots that each hold a shared value and a generation number, both
 * guarded by _facetsLock. A reader takes the value in its slot or, if that is empty, runs
 * buildFacets with the lock released and keeps each result whose slot has not changed generation
 * meanwhile. The change operations empty a slot, raise its generation and log a message, so the
 * next reader builds again. Folder counts take a second step: updateStoredFolderResults turns the
 * folder holdings into counts for a list of paths, which filesAtPath then answers without building
 * anything.
 */
#include "engines/ZBBreloSearchEngine.h"

#include "fileurls/zibUtils.h"
#include "filetypes/ZBFileTypeGroupManager.h"
#include "platform/defaults/UserDefaults.h"
#include "tags/ZBTagNameAccumulator.h"

#include <QDir>

// The facets of the per-request engine and the change operations that drop them. Builders read
// only facts already cached, or for a result whose facts a change dropped, what its index item and
// name say (its status at most), so asking for a facet never reads a file's contents.

// --- Keeping facets -----------------------------------------------------------------------------------

template <typename T>
std::shared_ptr<const T> ZBBreloSearchEngine::facet(FacetSlot<T>& slot, FacetKind kind, int32_t clientType)
{
    // Starts with the kind asked for and gains each other kind whose slot is empty, so a change
    // that emptied several slots is made good by one pass over the results.
    FacetKinds kinds = kind;
    std::array<quint64, 6> generations{};
    {
        const std::lock_guard<std::mutex> guard(_facetsLock);
        if (slot.value)
            return slot.value;
        const auto alongIfDropped = [&kinds](const auto& other, FacetKind otherKind) {
            if (!other.value)
                kinds |= otherKind;
        };
        alongIfDropped(_zenTagsSorted, FacetKind::Tags);
        // A listing's file types depend on the client asking: only their own reader builds them.
        if (_searchState->goodEnoughToPerformSearch())
            alongIfDropped(_fileTypeTagsSorted, FacetKind::Types);
        alongIfDropped(_paletteArray, FacetKind::Palettes);
        alongIfDropped(_sizeFilters, FacetKind::Sizes);
        alongIfDropped(_ratingCounts, FacetKind::Ratings);
        alongIfDropped(_folderHoldings, FacetKind::Folders);
        // Noted under the same lock as the look at the values, so a drop at any moment after it
        // shows as a different number. The order here must match the indexes used in the keep
        // calls below.
        generations = {_zenTagsSorted.generation, _fileTypeTagsSorted.generation, _paletteArray.generation,
                       _sizeFilters.generation,   _ratingCounts.generation,       _folderHoldings.generation};
    }
    // Built without the lock: other readers are still served and a change can still drop slots.
    // Two readers may therefore build the same facet at once; the first to store it wins.
    BuiltFacets built = buildFacets(kinds, clientType);
    const std::lock_guard<std::mutex> guard(_facetsLock);
    // Facets built while a change dropped them are good for this reader only.
    const auto keep = [](auto& kept, auto& fresh, quint64 generation) {
        // A fresh value is null for a kind that was not built. If generation 4 was noted and a
        // drop made it 5 during the build, the slot stays empty and the next reader builds from
        // the changed facts.
        if (fresh && kept.generation == generation && !kept.value)
            kept.value = fresh;
    };
    keep(_zenTagsSorted, built.tags, generations[0]);
    keep(_fileTypeTagsSorted, built.types, generations[1]);
    keep(_paletteArray, built.palettes, generations[2]);
    keep(_sizeFilters, built.sizes, generations[3]);
    keep(_ratingCounts, built.ratings, generations[4]);
    keep(_folderHoldings, built.folders, generations[5]);
    // Prefers what the slot holds, which may be another reader's build, so that readers share one
    // object. The slot is still empty here only if a drop came during the build.
    if (slot.value)
        return slot.value;
    // The slots differ in pointer type, so the choice has to be made at compile time. Tags and
    // types are both a ZBTagList and can be told apart only by kind.
    if constexpr (std::is_same_v<T, ZBPaletteCountList>)
        return built.palettes;
    else if constexpr (std::is_same_v<T, SizeFacet>)
        return built.sizes;
    else if constexpr (std::is_same_v<T, RatingCounts>)
        return built.ratings;
    else if constexpr (std::is_same_v<T, FolderHoldings>)
        return built.folders;
    else
        return kind == FacetKind::Tags ? built.tags : built.types;
}

template <typename T>
void ZBBreloSearchEngine::dropFacet(FacetSlot<T>& slot)
{
    // Declared outside the guarded block so that, if this was the last reference, the old value is
    // destroyed after the lock is released. Readers still holding it keep it alive.
    std::shared_ptr<const T> old;
    {
        const std::lock_guard<std::mutex> guard(_facetsLock);
        old.swap(slot.value);
        // Raised even when the slot was already empty, since a build may be under way whose result
        // must not be kept.
        ++slot.generation;
    }
}

// --- Tag counting -----------------------------------------------------------------------------------

void ZBBreloSearchEngine::addUTI(const ZBTagNameRef& tagName, ZBTagDictionary& dictionary, int32_t occurrences)
{
    if (!tagName || occurrences <= 0)
        return;
    // Points into byTagName, so nothing may be added to that map while met is in use. With empty
    // tags, a first name is indexed at 0, met becomes 1 and tags[0] is counted; a second name with
    // the same lower-case form finds 0, gets 1 too and adds to that same record.
    qsizetype* const met = &dictionary.byTagName[tagName.get()];
    if (*met == 0) {
        const QString& key = tagName->displayNameLC();
        const auto found = dictionary.index.constFind(key);
        if (found == dictionary.index.cend()) {
            ZBTag tag(tagName);
            tag.setTypeMask(uint32_t(tagName->tagType()));
            dictionary.index.insert(key, dictionary.tags.size());
            dictionary.tags.append(std::move(tag));
            *met = dictionary.tags.size();   // the record's position plus one: 0 is not met yet
        } else {
            *met = *found + 1;
        }
    }
    ZBTag& tag = dictionary.tags[*met - 1];
    tag.addOccurrences(occurrences);
    tag.addType(uint32_t(tagName->tagType()));
}

void ZBBreloSearchEngine::createTagsFromTagNamesArray(const ZBTagNameList& tagNames, ZBTagDictionary& dictionary)
{
    // Held for the whole list, because addUTI takes no lock itself. Code calling addUTI directly
    // must have the dictionary to itself.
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

// --- Building (the pass itself in ZBBreloSearchFacetPass.cpp) ---------------------------------------

ZBTagList ZBBreloSearchEngine::buildAllFileTypes(int32_t clientType)
{
    // Every type of every group (switched-off groups too), in group order, counting nothing.
    ZBTagList tags;
    for (const ZBFileTypeGroupRef& group : ZBFileTypeGroupManager::instance().fileTypeGroupsArrayForType(clientType)) {
        for (const QString& uti : group->utiArray()) {
            // A type without a tag name is skipped. Nothing is merged here, so a type listed by
            // two groups is appended twice.
            if (ZBTagNameRef tagName = ZBTagName::tagNameForUTITag(uti))
                tags.append(ZBTag(std::move(tagName)));
        }
    }
    return tags;
}

// --- Reading facets ---------------------------------------------------------------------------------

std::shared_ptr<const ZBTagList> ZBBreloSearchEngine::zenTagsSorted()
{
    return facet(_zenTagsSorted, FacetKind::Tags, _clientType);
}

std::shared_ptr<const ZBTagList> ZBBreloSearchEngine::fileTypeTagsSorted(int32_t clientType)
{
    return facet(_fileTypeTagsSorted, FacetKind::Types, clientType);
}

std::shared_ptr<const ZBPaletteCountList> ZBBreloSearchEngine::paletteArray()
{
    return facet(_paletteArray, FacetKind::Palettes, _clientType);
}

QList<ZBSizeFilter> ZBBreloSearchEngine::sizeFilters()
{
    // Dereferenced without a check: facet always includes the kind asked for in the build, and the
    // build fills each kind it is given.
    return facet(_sizeFilters, FacetKind::Sizes, _clientType)->filters;
}

QList<int32_t> ZBBreloSearchEngine::sizeFilterResults()
{
    // Counts run parallel to the filters of the same facet: counts[i] belongs to filters[i].
    return facet(_sizeFilters, FacetKind::Sizes, _clientType)->counts;
}

int32_t ZBBreloSearchEngine::numberOfDocsRatedOrHigher(int32_t level)
{
    if (level < 0 || level >= numRatingLevels())
        return 0;
    const auto counts = facet(_ratingCounts, FacetKind::Ratings, _clientType);
    int32_t total = 0;
    // Each level holds only its own results, so the levels from the one asked for upward are
    // summed. With counts 5, 2, 1, 3, level 2 gives 1 + 3 = 4 and level 0 gives all 11.
    for (size_t i = size_t(level); i < counts->size(); ++i)
        total += (*counts)[i];
    return total;
}

// --- Folder counts ------------------------------------------------------------------------------------

QList<qint64> ZBBreloSearchEngine::addPathsToCounts(const QStringList& paths, const FolderHoldings& holdings)
{
    // Keeps a reference to each node for the whole count, since the walk below matches folders by
    // address and not by path text.
    std::vector<ZBPathCacheRef> folders;
    folders.reserve(size_t(paths.size()));
    for (const QString& path : paths)
        folders.push_back(ZBPathCache::addPath(path));
    QList<qint64> counts(paths.size(), 0);
    // A held folder holds the folders above it: the walk up takes no share of them. The folders
    // holding results lie apart in memory, so each is asked for a few walks ahead; the folders
    // above them are shared and stay near.
    constexpr size_t kFolderAhead = 8;
    for (size_t h = 0; h < holdings.size(); ++h) {
        if (h + kFolderAhead < holdings.size())
            holdings[h + kFolderAhead].folder->prefetch();
        const FolderHolding& holding = holdings[h];
        // A holding counts for its own folder and each folder above it. With 3 results in /a/b and
        // 2 in /a, asking for /a gives 5 and for /a/b gives 3. The inner loop does not stop at a
        // match, so a path asked for twice gets its count in both places.
        for (const ZBPathCache* up = holding.folder.get(); up; up = up->parentNode()) {
            for (size_t i = 0; i < folders.size(); ++i) {
                if (folders[i].get() == up)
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
        // The slash keeps a sibling such as /Originals2 from passing as part of the originals. One
        // path outside ends the call with counts untouched.
        if (path != originals && !path.startsWith(originals + u'/'))
            return;
        twins.append(QString(path).replace(originals, modified));
    }
    // Twins are in the order of paths, so more[i] belongs to counts[i]; counts must have one entry
    // for each path.
    const QList<qint64> more = addPathsToCounts(twins, holdings);
    for (qsizetype i = 0; i < counts.size(); ++i)
        counts[i] += more[i];
}

void ZBBreloSearchEngine::updateStoredFolderResults(const QStringList& paths)
{
    quint64 generation = 0;
    {
        const std::lock_guard<std::mutex> guard(_facetsLock);
        // Empty stored paths mark counts that must not be reused, so they never match, even when
        // the list asked for is empty too. The comparison includes the order of the paths.
        if (_storedFolderResults.value && !_storedFolderResults.value->paths.isEmpty()
            && _storedFolderResults.value->paths == paths)
            return;
        // Noted before the holdings are read, so a change at any point during the counting is
        // noticed when the counts are stored.
        generation = _storedFolderResults.generation;
    }
    // Called with the lock released, because facet locks _facetsLock itself and a std::mutex
    // cannot be taken twice by one thread.
    const auto holdings = facet(_folderHoldings, FacetKind::Folders, _clientType);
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
    // Stored whether or not the generation still matches. After a mismatch paths stays empty, so
    // the check at the top fails next time while filesAtPath can already answer.
    _storedFolderResults.value = std::move(stored);
}

qint64 ZBBreloSearchEngine::filesAtPath(const QString& path) const
{
    const std::lock_guard<std::mutex> guard(_facetsLock);
    // Answers only from the last stored counts. A path outside that list gives 0, as does any path
    // before the first update or after foldersChanged, so 0 does not prove a folder empty.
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
    // Leaves the stored per-path counts in place; foldersChanged drops both.
    dropFacet(_folderHoldings);
}

void ZBBreloSearchEngine::logChange(const char* name)
{
    _messages.addMessage(QStringLiteral("notification"), QString::fromLatin1(name));
}

void ZBBreloSearchEngine::logSearchDone()
{
    // Only logs: no slot is emptied here, so facets already built stay in use.
    for (const char* change : {"ZBNotificationNumberOfItemsToDisplayInFoldersDidChange", "ZBNotificationFileTypesChanged",
                               "ZBNotificationPaletteChanged", "ZBNotificationSizeChanged", "ZBNotificationRatingChanged",
                               "ZBNotificationTagsChanged", "ZBNotificationResultsChanged"})
        logChange(change);
}

void ZBBreloSearchEngine::resultsChanged()
{
    logChange("ZBNotificationResultsChanged");
}

void ZBBreloSearchEngine::tagsChanged()
{
    // Emptied before the message is logged, so a reader acting on the message cannot be given the
    // old tags. The other operations that drop a facet keep this order.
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
    // Holdings go first. Were the stored counts dropped first, an update running in between could
    // note the new generation, count from the old holdings and store the result as current.
    dropFolderHoldings();
    dropFacet(_storedFolderResults);
    logChange("ZBNotificationNumberOfItemsToDisplayInFoldersDidChange");
}
