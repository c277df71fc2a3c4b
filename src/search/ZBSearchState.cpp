/*
 * Reads one fixed dictionary of search settings and derives facts from it. Plain readers look a
 * key up at each call, while flags, split words, pooled tags and type lists are filled together on
 * first use through cache(). The resolved file list and the show-everywhere answer are computed
 * separately, each under its own once-flag. User defaults that enter a cached answer stay as first
 * seen for the life of the state; copy() starts again with empty caches.
 */
#include "search/ZBSearchState.h"

#include "volumes/FileReferences.h"
#include "locations/ZBSearchFolders.h"
#include "platform/defaults/UserDefaults.h"
#include "search/ZBSearchStateKeys.h"
#include "foundation/TextUtils.h"
#include "filetypes/ZBFileType.h"

namespace {

bool userDefault(const char* key)
{
    return UserDefaults::standardUserDefaults().boolForKey(QString::fromLatin1(key));
}

QStringList pooledLC(const QStringList& tags)
{
    QStringList pooled;
    pooled.reserve(tags.size());
    for (const QString& tag : tags)
        pooled.append(ZBTagName::pooledLCSearchWord(tag));
    return pooled;
}

// Splits included or excluded types into the tree types (as the tag name of the type itself) and
// the types matched exactly.
void splitFileTypes(const ZBTagNameList& types, ZBTagNameList& tree, ZBTagNameList& equal)
{
    for (const ZBTagNameRef& type : types) {
        if (!type)
            continue;
        const QString uti = type->keyNameActivePart();
        if (uti.startsWith(kUTITreePrefix)) {
            // The prefix comes off first, so the tree list holds the type itself. A type for which
            // no tag name comes back is left out of both lists.
            if (ZBTagNameRef treed = ZBTagName::tagNameForUTITag(uti.mid(kUTITreePrefix.size())))
                tree.append(treed);
        } else {
            equal.append(type);
        }
    }
}

bool isSingleColour(const QString& code)
{
    // Codes of 6 characters or more are whole palettes, which entirePaletteToMatch looks for, so a
    // code is one or the other and never both.
    return code.size() < 6;
}

} // namespace

ZBSearchState::ZBSearchState(const QVariantMap& nativeDictionary)
    : _searchState(nativeDictionary)
{
}

ZBSearchState::~ZBSearchState() = default;

ZBSearchStateRef ZBSearchState::blankSearchState()
{
    return std::make_shared<const ZBSearchState>();
}

ZBSearchStateRef ZBSearchState::searchStateWithNativeDictionary(const QVariantMap& nativeDictionary)
{
    return std::make_shared<const ZBSearchState>(nativeDictionary);
}

ZBSearchStateRef ZBSearchState::copy() const
{
    return searchStateWithNativeDictionary(_searchState);
}

ZBSearchStateRef ZBSearchState::self() const
{
    // The lock succeeds only while a shared pointer owns this state. A state built on the stack
    // has no such owner, so the caller gets an owned copy rather than a pointer that could outlive
    // the object.
    if (ZBSearchStateRef owned = weak_from_this().lock())
        return owned;
    return copy();
}

bool ZBSearchState::isEqualToSearchState(const ZBSearchState& other) const
{
    // States are equal when their URL texts are, even if their dictionaries were built
    // differently. The address test spares writing both texts.
    return this == &other || urlFormattedQuery() == other.urlFormattedQuery();
}

QStringList ZBSearchState::listForKey(const QString& key) const
{
    return _searchState.value(key).toStringList();
}

bool ZBSearchState::boolValueForKey(const QString& key) const
{
    return _searchState.value(key).toBool();
}

QString ZBSearchState::ratingString() const
{
    return _searchState.value(SaveStateKey_RatingSearch).toString();
}

QStringList ZBSearchState::sizeAndShapeFilters() const
{
    return listForKey(SaveStateKey_SizeAndShape);
}

QStringList ZBSearchState::colours() const
{
    return listForKey(SaveStateKey_Colours);
}

ZBTagNameList ZBSearchState::explicitFileUTITags() const
{
    return _searchState.value(SaveStateKey_FileUTIs).value<ZBTagNameList>();
}

ZBTagNameList ZBSearchState::explicitFileUTITagsToExclude() const
{
    return _searchState.value(SaveStateKey_FileUTIsToExclude).value<ZBTagNameList>();
}

QStringList ZBSearchState::excludeTags() const
{
    return listForKey(SaveStateKey_ExcludeTags);
}

QStringList ZBSearchState::constraintFolders() const
{
    return listForKey(SaveStateKey_ConstraintFolders);
}

QStringList ZBSearchState::searchStrings() const
{
    return listForKey(SaveStateKey_SearchStrings);
}

bool ZBSearchState::isShowBundleContents() const
{
    return boolValueForKey(SaveStateKey_FileListShowBundleContents);
}

bool ZBSearchState::searchHasDateRange() const
{
    return cache()._hasDateRange;
}

QString ZBSearchState::metaDataItem(const QString& key) const
{
    if (!key.startsWith(kSearchStateMetaPrefix))
        return QString();
    return _searchState.value(key).toString();
}

std::optional<double> ZBSearchState::daysBeforeNowStart() const
{
    const QVariant v = _searchState.value(SaveStateKey_DaysBeforeNow_RelativeStart);
    // A stored 0 is a real day count, so presence is judged by validity and not by value.
    return v.isValid() ? std::optional<double>(v.toDouble()) : std::nullopt;
}

std::optional<double> ZBSearchState::daysBeforeNowEnd() const
{
    const QVariant v = _searchState.value(SaveStateKey_DaysBeforeNow_RelativeEnd);
    return v.isValid() ? std::optional<double>(v.toDouble()) : std::nullopt;
}

QString ZBSearchState::searchString() const
{
    return cache()._searchString;
}

QStringList ZBSearchState::fileUTIs() const
{
    return ZBTagName::arrayForSavingUTITags(explicitFileUTITags());
}

std::optional<QDateTime> ZBSearchState::startDate(const QDateTime& now) const
{
    const std::optional<double> days = daysBeforeNowStart();
    // Days are spans of 24 hours, not calendar days: 1.5 gives -129600000 milliseconds, 36 hours
    // before now. Pass the same now to startDate and endDate, or the two ends are measured from
    // different moments.
    return days ? std::optional<QDateTime>(now.addMSecs(qint64(*days * -86400000.0))) : std::nullopt;
}

std::optional<QDateTime> ZBSearchState::endDate(const QDateTime& now) const
{
    const std::optional<double> days = daysBeforeNowEnd();
    return days ? std::optional<QDateTime>(now.addMSecs(qint64(*days * -86400000.0))) : std::nullopt;
}

bool ZBSearchState::alwaysShowSystemFiles()
{
    return userDefault("ZBSearchStateAlwaysSearchSystemFiles");
}

void ZBSearchState::fillCacheOnce() const
{
    std::call_once(_cacheOnce, [this] {
        fillCache();
        // Set only after fillCache has returned. The release store pairs with the acquire load in
        // cache(), so a thread that sees true also sees the filled fields; set earlier, it would
        // let another thread read them half written.
        _cacheFilled.store(true, std::memory_order_release);
    });
}

void ZBSearchState::fillCache() const
{
    // Only plain readers may be called in this method. A flag reader such as isDeep() goes through
    // cache() and would enter the same once-flag again from inside it.
    Cache& c = _cache;
    c._isFinderListing = boolValueForKey(SaveStateKey_FinderListingMode);
    c._isDeep = boolValueForKey(SaveStateKey_FileListGoDeep);
    c._isShowingTaggedDocuments = boolValueForKey(SaveStateKey_ShowTaggedDocuments);
    c._isShowingUnTaggedDocuments = boolValueForKey(SaveStateKey_DocumentsWithNoTagsOnly);
    c._isContents = boolValueForKey(SaveStateKey_SearchString_Contents);
    c._isMetaData = boolValueForKey(SaveStateKey_SearchString_MetaData);
    c._isFileNames = boolValueForKey(SaveStateKey_SearchString_FileNames);
    // Judged by the stored list, so no path is resolved just to answer this flag.
    c._isFileListSearch = !listForKey(SaveStateKey_FileList).isEmpty();
    c._searchUserTags = userDefault("ZBCloudUserEntered");
    c._searchReadOnlyKeywords = userDefault("ZBCloudKeywords");
    c._searchTagsLC_Pooled = pooledLC(listForKey(SaveStateKey_WithTags));
    c._excludeTagsLC_Pooled = pooledLC(excludeTags());
    c._searchString = searchStrings().join(u' ');
    c._hasDateRange = _searchState.contains(SaveStateKey_DaysBeforeNow_RelativeStart);
    const QString& text = c._searchString;
    // The words come from the joined text, not from the entries of the stored list, so an entry is
    // not kept together as such.
    c._delimitedSearchStrings = ReadSpaceAndQuoteDelimitedStringIntoArray(text);
    c._delimitedSearchStringsLC = ReadSpaceAndQuoteDelimitedStringIntoArray(text.toLower());
    splitFileTypes(explicitFileUTITags(), c._fileTypeUTIsTree, c._fileTypeUTIsEqual);
    splitFileTypes(explicitFileUTITagsToExclude(), c._fileTypeUTIsTreeExclude, c._fileTypeUTIsEqualExclude);
    // The first single colour other than alpha decides, and palettes are passed over: the codes
    // alpha, 12, 7 give 12. A code that is not a number gives 0, which still counts as a colour
    // search, because isNonGeniusColorSearch accepts 0 and above. With no such code the field
    // keeps its -1.
    for (const QString& code : colours()) {
        if (isSingleColour(code) && code != u"alpha") {
            bool ok = false;
            const int index = code.toInt(&ok);
            c._firstNonGeniusSearchNumber = ok ? index : 0;
            break;
        }
    }
}

bool ZBSearchState::searchShouldShowDocsEveryWhere() const
{
    // This answer needs a once-flag of its own: isFileListSearch() may fill the main cache, and
    // under _cacheOnce that call would wait for itself.
    std::call_once(_showEverywhereOnce, [this] {
        bool everywhere = alwaysShowSystemFiles() || isFileListSearch() || isShowingTaggedDocuments();
        for (const QString& folder : constraintFolders()) {
            if (everywhere)
                break;
            // The first test finds folders below a Library folder, the second the Library folder
            // itself when written without a final slash. "/Data/Libraries" passes neither.
            everywhere = folder.contains(QLatin1String("/Library/")) || folder.endsWith(QLatin1String("/Library"));
        }
        _cachedValue_showDocsEverywhere = everywhere;
    });
    return _cachedValue_showDocsEverywhere;
}

QStringList ZBSearchState::searchTags() const
{
    return listForKey(SaveStateKey_WithTags);
}

const QStringList& ZBSearchState::fileListSearch() const
{
    std::call_once(_filesOnce, [this] {
        QStringList files = ZBSearchFolders::instance().actualPaths(listForKey(SaveStateKey_FileList));
        // With two or more files, links stay as they are. An empty or unchanged target keeps the
        // original path. The result is computed once, so a link changed on disk later is noticed
        // only by a new state, and the returned reference lasts as long as this state.
        if (files.size() == 1) {
            const QString target = ResolvePathIfSymbolicLinkOrAlias(files.first());
            if (!target.isEmpty() && target != files.first())
                files = {target};
        }
        _filesForFileList = files;
    });
    return _filesForFileList;
}

bool ZBSearchState::hasSearchTag(const QString& tag) const
{
    return searchTags().contains(tag);
}

bool ZBSearchState::hasExcludeTag(const QString& tag) const
{
    return excludeTags().contains(tag);
}

bool ZBSearchState::hasUTTag(const ZBTagNameRef& tagName) const
{
    return explicitFileUTITags().contains(tagName);
}

bool ZBSearchState::hasTag(const ZBTagNameRef& tagName) const
{
    if (!tagName)
        return false;
    // An excluded name counts as well, so true means that the tag takes part in the search on
    // either side, not that results must carry it. This test comes before the type is looked at,
    // so it applies to file-type tags too.
    if (hasExcludeTag(tagName->displayName()))
        return true;
    if (tagName->tagType() == ZBTagName::ZBTagType_UTType)
        return hasUTTag(tagName);
    return hasSearchTag(tagName->displayName());
}

bool ZBSearchState::hasSizeOrShape(const QString& code) const
{
    return sizeAndShapeFilters().contains(code);
}

bool ZBSearchState::hasSearchColor(const QString& code) const
{
    return colours().contains(code);
}

bool ZBSearchState::hasSearchColoursSet() const
{
    return !colours().isEmpty();
}

QString ZBSearchState::entirePaletteToMatch() const
{
    for (const QString& code : colours()) {
        if (!isSingleColour(code))
            return code;
    }
    return QString();
}

int ZBSearchState::firstNonGeniusColor() const
{
    return isNonGeniusColorSearch() ? cache()._firstNonGeniusSearchNumber : -1;
}

bool ZBSearchState::goodEnoughToPerformSearch() const
{
    // Colours, rating, dates, sizes, folders and excluded tags are not asked about: on their own
    // they do not make a search worth running.
    return isShowingTaggedDocuments() || isFinderListing() || isFileListSearch() || !searchTags().isEmpty() ||
           !searchString().isEmpty() || !explicitFileUTITags().isEmpty();
}

bool ZBSearchState::isBlank() const
{
    // A dictionary with entries can still write an empty URL text, so both are tested, the cheap
    // one first.
    return _searchState.isEmpty() || urlFormattedQuery().isEmpty();
}

bool ZBSearchState::isBlankish() const
{
    // The count decides first: with one or two keys the state is blankish whatever they are, and
    // the four keys below matter only from three keys up.
    if (_searchState.size() < 3)
        return true;
    for (const QString& key : {SaveStateKey_WithTags, SaveStateKey_SearchStrings, SaveStateKey_DaysBeforeNow_RelativeStart,
                               SaveStateKey_FileList}) {
        if (_searchState.contains(key))
            return false;
    }
    return true;
}

bool ZBSearchState::tagsOnly() const
{
    if (searchTags().isEmpty())
        return false;
    // Keys are counted, not their values, so one more key makes this false even if it holds a flag
    // set to false. As tags are known to be present, a count of 1 means tags alone.
    return _searchState.size() == 1 || (_searchState.size() == 2 && !excludeTags().isEmpty());
}

bool ZBSearchState::searchIsOnAllFolders() const
{
    return constraintFolders().isEmpty();
}

bool ZBSearchState::isAllFileTypes() const
{
    const ZBTagNameList types = explicitFileUTITags();
    // The type must stand alone; listed beside another one it does not count.
    return types.size() == 1 && types.first()->keyNameActivePart() == u"public.item";
}

bool ZBSearchState::utiIsInconsistent() const
{
    const ZBTagNameList types = explicitFileUTITags();
    // utiArrayAND gives this one type when two lists share none, so it marks a state whose type
    // demands contradict each other.
    return types.size() == 1 && types.first()->keyNameActivePart() == kInconsistentNoFilesUTI;
}
