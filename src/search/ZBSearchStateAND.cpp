/*
 * Combines two search states into one that asks for both at once. searchStateWithAND starts from a
 * merged copy of the two dictionaries, then works out the keys that have a rule of their own and
 * overwrites them. Folders and file types go through combineContraintFoldersAND and utiArrayAND,
 * where an empty list means no limit. A combination of types or file lists that can match nothing
 * is therefore marked with a special file type, as an empty list would lift the limit instead.
 */
#include "search/ZBSearchState.h"

#include "platform/types/UniformTypes.h"
#include "search/ZBSearchStateKeys.h"
#include "foundation/NSArrayRusksAdditions.h"
#include "filetypes/ZBFileType.h"

#include <algorithm>

namespace {

// An empty list becomes an absent optional, so the combining helpers are told that this side sets
// no condition.
OptionalStringList optionalList(const QStringList& list)
{
    return list.isEmpty() ? OptionalStringList() : OptionalStringList(list);
}

// Adds up the folder levels of all paths in the list. Empty parts from leading, trailing or double
// slashes don't count: /a/b and /c/ give 2 + 1 = 3.
int pathComponentCount(const QStringList& paths)
{
    int count = 0;
    for (const QString& path : paths)
        count += int(path.split(u'/', Qt::SkipEmptyParts).size());
    return count;
}

bool isPseudoType(const QString& type)
{
    return type.startsWith(kExtensionSearchPrefix) || type.startsWith(kKindSearchPrefix);
}

// Drops the tree prefix so that isPseudoType and conformsTo get the bare type.
QString plainType(const ZBTagNameRef& tag)
{
    QString type = tag->keyNameActivePart();
    return type.startsWith(kUTITreePrefix) ? type.mid(kUTITreePrefix.size()) : type;
}

} // namespace

// Picks one of the two lists whole and never mixes their paths. The larger component total wins:
// /a/b/c counts 3 against 1 for /a. A tie goes to two.
QStringList ZBSearchState::combineContraintFoldersAND(const QStringList& one, const QStringList& two)
{
    if (one.isEmpty())
        return two;
    if (two.isEmpty())
        return one;
    return pathComponentCount(one) > pathComponentCount(two) ? one : two;
}

ZBTagNameList ZBSearchState::utiArrayAND(const ZBTagNameList& one, const ZBTagNameList& two)
{
    if (one.isEmpty())
        return two;
    if (two.isEmpty())
        return one;
    const auto anyPseudo = [](const ZBTagNameList& list) {
        return std::any_of(list.begin(), list.end(), [](const ZBTagNameRef& tag) { return isPseudoType(plainType(tag)); });
    };
    // One pseudo type in either list turns the whole combination into a union without the
    // conformance test, one's entries first.
    if (anyPseudo(one) || anyPseudo(two)) {
        ZBTagNameList both = one;
        for (const ZBTagNameRef& tag : two) {
            if (!both.contains(tag))
                both.append(tag);
        }
        return both;
    }
    ZBTagNameList common;
    for (const ZBTagNameRef& f : one) {
        for (const ZBTagNameRef& s : two) {
            // The narrower type of a pair survives: public.jpeg against public.image leaves
            // public.jpeg, whichever list it came from. The contains checks matter because equal
            // types conform both ways.
            if (UniformTypes::conformsTo(plainType(f), plainType(s)) && !common.contains(f))
                common.append(f);
            if (UniformTypes::conformsTo(plainType(s), plainType(f)) && !common.contains(s))
                common.append(s);
        }
    }
    if (common.isEmpty())
        common.append(ZBTagName::tagNameForUTITag(kInconsistentNoFilesUTI));
    return common;
}

ZBSearchStateRef ZBSearchState::searchStateWithAND(const ZBSearchState& other) const
{
    const ZBSearchState& r = *this;
    const ZBSearchState& a = other;
    if (a._searchState.isEmpty())
        return searchStateWithNativeDictionary(r._searchState);
    if (r._searchState.isEmpty())
        return searchStateWithNativeDictionary(a._searchState);

    // Keys without a rule below keep this merge, in which this state's value replaces the other's.
    QVariantMap merged = a._searchState;
    for (auto it = r._searchState.constBegin(); it != r._searchState.constEnd(); ++it)
        merged.insert(it.key(), it.value());
    // Removing is needed because merged already holds copied values: a key whose combined value is
    // empty would otherwise keep one state's old list.
    const auto store = [&merged](const QString& key, const QVariant& value, bool keep) {
        if (keep)
            merged.insert(key, value);
        else
            merged.remove(key);
    };

    const QStringList texts = combineArraysSkipDuplicatesCaseInsensitive(optionalList(a.searchStrings()),
                                                                         optionalList(r.searchStrings()));
    store(SaveStateKey_SearchStrings, texts, !texts.isEmpty());
    const QStringList tags = combineArraysSkipDuplicatesCaseInsensitive(optionalList(a.searchTags()), optionalList(r.searchTags()));
    store(SaveStateKey_WithTags, tags, !tags.isEmpty());
    QStringList excluded = combineArraysSkipDuplicatesCaseInsensitive(optionalList(a.excludeTags()), optionalList(r.excludeTags()));
    // A wanted tag beats an excluded one, whatever its case and whichever state it came from.
    excluded = arrayByRemovingObjectsFromArrayCaseInsensitive(excluded, tags);
    store(SaveStateKey_ExcludeTags, excluded, !excluded.isEmpty());

    // The later start and the earlier end: the days before now are smaller and larger.
    const auto pick = [](std::optional<double> x, std::optional<double> y, bool smaller) -> std::optional<double> {
        // A bound set on one side only is taken as it is. With starts 30 and 7 and ends 0 and 2,
        // the result runs from 7 to 2 days ago.
        if (!x || !y)
            return x ? x : y;
        return smaller ? std::min(*x, *y) : std::max(*x, *y);
    };
    const std::optional<double> start = pick(a.daysBeforeNowStart(), r.daysBeforeNowStart(), true);
    const std::optional<double> end = pick(a.daysBeforeNowEnd(), r.daysBeforeNowEnd(), false);
    store(SaveStateKey_DaysBeforeNow_RelativeStart, start ? QVariant(*start) : QVariant(), start.has_value());
    store(SaveStateKey_DaysBeforeNow_RelativeEnd, end ? QVariant(*end) : QVariant(), end.has_value());

    const QStringList folders = combineContraintFoldersAND(a.constraintFolders(), r.constraintFolders());
    store(SaveStateKey_ConstraintFolders, folders, !folders.isEmpty());

    // Stored only after the file lists are compared, since that step may replace the types.
    ZBTagNameList types = utiArrayAND(a.explicitFileUTITags(), r.explicitFileUTITags());

    const auto both = [](const QStringList& first, const QStringList& second) { return first + second; };
    const ZBTagNameList excludedTypes = r.explicitFileUTITagsToExclude() + a.explicitFileUTITagsToExclude();
    store(SaveStateKey_FileUTIsToExclude, QVariant::fromValue(excludedTypes), !excludedTypes.isEmpty());
    const QStringList codes = both(r.colours(), a.colours());
    store(SaveStateKey_Colours, codes, !codes.isEmpty());
    const QStringList sizes = both(r.sizeAndShapeFilters(), a.sizeAndShapeFilters());
    store(SaveStateKey_SizeAndShape, sizes, !sizes.isEmpty());

    const OptionalStringList files = combineArraysCommon(optionalList(a.fileListSearch()), optionalList(r.fileListSearch()));
    if (files && !files->isEmpty()) {
        merged.insert(SaveStateKey_FileList, *files);
    } else if (!a.fileListSearch().isEmpty() && !r.fileListSearch().isEmpty()) {
        // Two file lists without a file in common: the search can match no file at all.
        merged.remove(SaveStateKey_FileList);
        types = {ZBTagName::tagNameForUTITag(kInconsistentNoFilesUTI)};
    }
    store(SaveStateKey_FileUTIs, QVariant::fromValue(types), !types.isEmpty());

    // The merge let a false in this state hide a true in the other, so a flag that is true on
    // either side is set again.
    for (const QString& flag : {SaveStateKey_FileListGoDeep, SaveStateKey_FileListShowBundleContents,
                                SaveStateKey_ShowTaggedDocuments}) {
        if (a.boolValueForKey(flag) || r.boolValueForKey(flag))
            merged.insert(flag, true);
    }
    if ((a.isShowingUntaggedDocuments() || r.isShowingUntaggedDocuments()) &&
        !merged.value(SaveStateKey_ShowTaggedDocuments).toBool() && tags.isEmpty())
        merged.insert(SaveStateKey_DocumentsWithNoTagsOnly, true);
    return searchStateWithNativeDictionary(merged);
}
