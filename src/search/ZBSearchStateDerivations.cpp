/*
 * Derives changed search states from an existing one, which stays as it was. The searchStateWith
 * methods replace the whole value of one aspect, while the ByAdding and ByClearing ones read the
 * current list, edit it and hand it to them, so that side effects on other keys apply there too.
 * The results come from withChanges or, where some methods find nothing to do, from self(). An
 * unset condition is a missing key, which is why the helpers turn empty values into invalid
 * variants.
 */
#include "search/ZBSearchState.h"

#include "search/ZBSearchStateKeys.h"
#include "foundation/NSArrayRusksAdditions.h"

// Each derivation copies the dictionary, changes the keys it names and makes a new state over the
// copy. A change map holds the new value of each key; an invalid QVariant removes the key.

namespace {

QVariant listOrRemove(const QStringList& list)
{
    return list.isEmpty() ? QVariant() : QVariant(list);
}

QVariant typesOrRemove(const ZBTagNameList& types)
{
    return types.isEmpty() ? QVariant() : QVariant::fromValue(types);
}

// A false flag is not stored at all, so off and never set look the same in the dictionary.
QVariant flagOrRemove(bool flag)
{
    return flag ? QVariant(true) : QVariant();
}

// Tests whether a number is present, not its value: 0 days is a real bound and stays stored.
QVariant numberOrRemove(std::optional<double> value)
{
    return value ? QVariant(*value) : QVariant();
}

// Doesn't look for the code in the list, so adding B to A, B gives B, A, B. The clearing methods
// match this by removing all occurrences.
QStringList withCodeFirst(const QString& code, const QStringList& codes)
{
    QStringList list{code};
    list.append(codes);
    return list;
}

} // namespace

// Keys that are not in the map carry over unchanged, so a caller must name each key that its
// change makes obsolete.
ZBSearchStateRef ZBSearchState::withChanges(const QVariantMap& changed) const
{
    QVariantMap dict = _searchState;
    for (auto it = changed.constBegin(); it != changed.constEnd(); ++it) {
        // Validity is the test, not emptiness: a variant that holds an empty string or an empty
        // list is valid and gets stored.
        if (it.value().isValid())
            dict.insert(it.key(), it.value());
        else
            dict.remove(it.key());
    }
    return searchStateWithNativeDictionary(dict);
}

// Asking for tags contradicts asking for untagged documents only, so a non-empty list also drops
// that flag. An empty list removes the tags and leaves the flag alone.
ZBSearchStateRef ZBSearchState::searchStateWithNewTags(const QStringList& tags) const
{
    QVariantMap changed{{SaveStateKey_WithTags, listOrRemove(tags)}};
    if (!tags.isEmpty())
        changed.insert(SaveStateKey_DocumentsWithNoTagsOnly, QVariant());
    return withChanges(changed);
}

// Excluding tags also ends the untagged-only mode, but clearing the exclusions doesn't bring it
// back.
ZBSearchStateRef ZBSearchState::searchStateWithNewExcludeTags(const QStringList& tags) const
{
    QVariantMap changed{{SaveStateKey_ExcludeTags, listOrRemove(tags)}};
    if (!tags.isEmpty())
        changed.insert(SaveStateKey_DocumentsWithNoTagsOnly, QVariant());
    return withChanges(changed);
}

ZBSearchStateRef ZBSearchState::searchStateWithNewUTIs(const ZBTagNameList& types) const
{
    return withChanges({{SaveStateKey_FileUTIs, typesOrRemove(types)}});
}

ZBSearchStateRef ZBSearchState::searchStateWithNewExcludeUTIs(const ZBTagNameList& types) const
{
    return withChanges({{SaveStateKey_FileUTIsToExclude, typesOrRemove(types)}});
}

ZBSearchStateRef ZBSearchState::searchStateWithColours(const QStringList& codes) const
{
    return withChanges({{SaveStateKey_Colours, listOrRemove(codes)}});
}

ZBSearchStateRef ZBSearchState::searchStateWithSizeAndShapeFilters(const QStringList& codes) const
{
    return withChanges({{SaveStateKey_SizeAndShape, listOrRemove(codes)}});
}

ZBSearchStateRef ZBSearchState::searchStateWithNewContstraintFolders(const QStringList& folders) const
{
    return withChanges({{SaveStateKey_ConstraintFolders, listOrRemove(folders)}});
}

// Only a null string removes the rating. An empty string that isn't null is stored as a value.
ZBSearchStateRef ZBSearchState::searchStateWithNewRating(const QString& rating) const
{
    return withChanges({{SaveStateKey_RatingSearch, rating.isNull() ? QVariant() : QVariant(rating)}});
}

ZBSearchStateRef ZBSearchState::searchStateWithNewSearchString(const QString& text, bool searchContents,
                                                               bool searchMeta, bool searchFileNames) const
{
    // Stored text is in decomposed form: é as one code point becomes e plus a combining accent.
    // Whatever is compared with it has to allow for that.
    const QString decomposed = text.normalized(QString::NormalizationForm_D);
    // Without text the three scope keys have no use, so they go together with the string. With
    // text they are stored even when false, unlike the flags that pass through flagOrRemove.
    if (decomposed.isEmpty()) {
        return withChanges({{SaveStateKey_SearchStrings, QVariant()},
                            {SaveStateKey_SearchString_Contents, QVariant()},
                            {SaveStateKey_SearchString_MetaData, QVariant()},
                            {SaveStateKey_SearchString_FileNames, QVariant()}});
    }
    return withChanges({{SaveStateKey_SearchStrings, QStringList{decomposed}},
                        {SaveStateKey_SearchString_Contents, searchContents},
                        {SaveStateKey_SearchString_MetaData, searchMeta},
                        {SaveStateKey_SearchString_FileNames, searchFileNames}});
}

// Both keys are set on each call, so a caller that changes only one must pass the current value of
// the other.
ZBSearchStateRef ZBSearchState::searchStateWithNewFinderListing(bool listing, bool goDeep) const
{
    return withChanges({{SaveStateKey_FinderListingMode, flagOrRemove(listing)},
                        {SaveStateKey_FileListGoDeep, flagOrRemove(goDeep)}});
}

ZBSearchStateRef ZBSearchState::searchStateWithNewShowBundleContents(bool show) const
{
    return withChanges({{SaveStateKey_FileListShowBundleContents, flagOrRemove(show)}});
}

ZBSearchStateRef ZBSearchState::searchStateWithDeepAndBundleRemoved() const
{
    return withChanges({{SaveStateKey_FileListGoDeep, QVariant()}, {SaveStateKey_FileListShowBundleContents, QVariant()}});
}

// No value removes the list and leaves the excluded tags alone. A given list, even an empty one,
// is stored as it is and drops the excluded tags.
ZBSearchStateRef ZBSearchState::searchStateWithNewFileList(const std::optional<QStringList>& files) const
{
    if (!files)
        return withChanges({{SaveStateKey_FileList, QVariant()}});
    return withChanges({{SaveStateKey_FileList, *files}, {SaveStateKey_ExcludeTags, QVariant()}});
}

// Tagged and untagged-only exclude each other, so switching one on removes the other. Switching
// one off leaves the other's key untouched.
ZBSearchStateRef ZBSearchState::searchStateWithNewTaggedFiles(bool tagged) const
{
    if (!tagged)
        return withChanges({{SaveStateKey_ShowTaggedDocuments, QVariant()}});
    return withChanges({{SaveStateKey_ShowTaggedDocuments, true}, {SaveStateKey_DocumentsWithNoTagsOnly, QVariant()}});
}

ZBSearchStateRef ZBSearchState::searchStateWithNewUntaggedFiles(bool untagged) const
{
    if (!untagged)
        return withChanges({{SaveStateKey_DocumentsWithNoTagsOnly, QVariant()}});
    return withChanges({{SaveStateKey_DocumentsWithNoTagsOnly, true}, {SaveStateKey_ShowTaggedDocuments, QVariant()}});
}

// Replaces both ends together: an end passed without a value is removed, not kept from the old
// state.
ZBSearchStateRef ZBSearchState::searchStateWithNewDateRange(std::optional<double> daysBeforeNowStart,
                                                            std::optional<double> daysBeforeNowEnd) const
{
    return withChanges({{SaveStateKey_DaysBeforeNow_RelativeStart, numberOrRemove(daysBeforeNowStart)},
                        {SaveStateKey_DaysBeforeNow_RelativeEnd, numberOrRemove(daysBeforeNowEnd)}});
}

// The prefix check keeps this open-ended setter from overwriting the state's other keys. An
// invalid value removes the metadata key.
ZBSearchStateRef ZBSearchState::searchStateWithNewMetaData(const QVariant& value, const QString& forKey) const
{
    if (!forKey.startsWith(kSearchStateMetaPrefix))
        return self();
    return withChanges({{forKey, value}});
}

ZBSearchStateRef ZBSearchState::searchStateWithAllMetaRemoved() const
{
    // Collects the removals in a map of its own, so the dictionary isn't changed while it is being
    // walked.
    QVariantMap changed;
    for (auto it = _searchState.constBegin(); it != _searchState.constEnd(); ++it) {
        if (it.key().startsWith(kSearchStateMetaPrefix))
            changed.insert(it.key(), QVariant());
    }
    return withChanges(changed);
}

// The comparison ignores case and the spelling already there stays: adding work to Work leaves
// Work. Even then the call goes through searchStateWithNewTags, which ends the untagged-only mode.
ZBSearchStateRef ZBSearchState::searchStateByAddingTag(const QString& tag) const
{
    QStringList tags = searchTags();
    if (indexOfCaseInsensitiveString(tags, tag) < 0)
        tags.append(tag);
    return searchStateWithNewTags(tags);
}

ZBSearchStateRef ZBSearchState::searchStateByAddingExcludeTag(const QString& tag) const
{
    QStringList tags = excludeTags();
    if (indexOfCaseInsensitiveString(tags, tag) < 0)
        tags.append(tag);
    return searchStateWithNewExcludeTags(tags);
}

// Looks among the wanted tags first and stops at a match, so a tag in both lists needs a second
// call to leave the excluded ones. Removing the last tag removes the key.
ZBSearchStateRef ZBSearchState::searchStateByClearingTag(const QString& tag) const
{
    QStringList tags = searchTags();
    if (const qsizetype i = indexOfCaseInsensitiveString(tags, tag); i >= 0) {
        tags.removeAt(i);
        return searchStateWithNewTags(tags);
    }
    QStringList excluded = excludeTags();
    if (const qsizetype i = indexOfCaseInsensitiveString(excluded, tag); i >= 0) {
        excluded.removeAt(i);
        return searchStateWithNewExcludeTags(excluded);
    }
    return searchStateWithNewTags(tags);
}

// A null or already excluded type adds nothing, but a new state with the same list is still made.
ZBSearchStateRef ZBSearchState::searchStateByAddingUTIExcludeTag(const ZBTagNameRef& type) const
{
    ZBTagNameList excluded = explicitFileUTITagsToExclude();
    if (type && !excluded.contains(type))
        excluded.append(type);
    return searchStateWithNewExcludeUTIs(excluded);
}

// removeOne reports whether it found the type, so the excluded types are tried only when the
// included ones don't have it. With no match the state itself is returned.
ZBSearchStateRef ZBSearchState::searchStateByClearingUTITag(const ZBTagNameRef& type) const
{
    ZBTagNameList included = explicitFileUTITags();
    if (included.removeOne(type))
        return searchStateWithNewUTIs(included);
    ZBTagNameList excluded = explicitFileUTITagsToExclude();
    if (excluded.removeOne(type))
        return searchStateWithNewExcludeUTIs(excluded);
    return self();
}

ZBSearchStateRef ZBSearchState::searchStateByAddingColour(const QString& code) const
{
    if (code.isEmpty())
        return self();
    return searchStateWithColours(withCodeFirst(code, colours()));
}

ZBSearchStateRef ZBSearchState::searchStateByClearingColour(const QString& code) const
{
    return searchStateWithColours(arrayByRemovingAllOccurrencesOfObject(colours(), code));
}

// Keeps the codes shorter than six characters: one of five stays, one of six goes. If none is
// left, the colour key is removed.
ZBSearchStateRef ZBSearchState::searchStateByRemovingGeniusColourPalettes() const
{
    const QStringList codes = colours();
    if (codes.isEmpty())
        return self();
    QStringList single;
    for (const QString& code : codes) {
        if (code.size() < 6)
            single.append(code);
    }
    return searchStateWithColours(single);
}

ZBSearchStateRef ZBSearchState::searchStateByAddingSizeOrShape(const QString& code) const
{
    if (code.isEmpty())
        return self();
    return searchStateWithSizeAndShapeFilters(withCodeFirst(code, sizeAndShapeFilters()));
}

ZBSearchStateRef ZBSearchState::searchStateByClearingSizeOrShape(const QString& code) const
{
    return searchStateWithSizeAndShapeFilters(arrayByRemovingAllOccurrencesOfObject(sizeAndShapeFilters(), code));
}
