/*
 * Decides whether one document matches the state. docPasses runs the file type test and then
 * docPassesWithPath, which joins the remaining tests of that route. docPassesMDQuery is the
 * shorter route that checks folders, size and file list, and needsDocFilterAfterMDQuery tells
 * whether it has anything to check. The small docPasses helpers fetch a fact from the document and
 * leave the verdict to the state's passes methods.
 */
#include "search/ZBSearchState.h"

#include "documents/ZBDoc.h"
#include "search/ZBPredicateBuilder.h"

// The state's tests asked of one document. The document reads each fact on first use; the state's
// side of every test was computed once (ZBSearchStateFilters.cpp).

const std::vector<sizeFilterStruct>& ZBSearchState::sizeFilterRecords() const
{
    // call_once lets several threads ask the same const state: one builds the records while the
    // others wait. The returned reference is valid as long as the state lives.
    std::call_once(_sizeFiltersOnce, [this] {
        _sizeFilterRecords = MallocSizeFiltersCArray(ZBSizeFilter::sizeFiltersFromArray(sizeAndShapeFilters()));
    });
    return _sizeFilterRecords;
}

bool ZBSearchState::passesSizeAndShapeFilters(QSizeF imageSize) const
{
    return ZBSizeFilter_DocPasses(sizeFilterRecords(), imageSize);
}

bool ZBSearchState::docPassesSearchString(ZBDoc& doc) const
{
    const QString& text = cache()._searchString;
    if (text.isEmpty())
        return true;
    // A short text is matched only against the start of the display name, ignoring case; contents
    // and metadata are not consulted.
    if (ZBPredicateBuilder::searchStringShortSoUseBeginsWith(text))
        return doc.fsDisplayName().toLower().startsWith(text.toLower());
    const QStringList& words = delimitedSearchStrings();
    const QStringList& wordsLC = delimitedSearchStringsLC();
    const bool searchMeta = searchMetaData() || searchContents();
    // Both lists are read with the same index, so the shorter one sets the limit.
    const qsizetype count = std::min(words.size(), wordsLC.size());
    for (qsizetype i = 0; i < count; ++i) {
        // The words are joined by AND: the first one not found rejects the document.
        if (!doc.searchForText(words[i], searchMeta, wordsLC[i]))
            return false;
    }
    return true;
}

bool ZBSearchState::docPasses(ZBDoc& doc) const
{
    return docPassesFileTypeTest(doc) && docPassesWithPath(doc, doc.filePath());
}

// The given path stands in for the document's own in the folder, file list and exclude path tests.
bool ZBSearchState::docPasses(ZBDoc& doc, const QString& path) const
{
    return docPassesFileTypeTest(doc) && docPassesWithPath(doc, path);
}

bool ZBSearchState::docPassesWithPath(ZBDoc& doc, const QString& path) const
{
    return passesConstraintFolders(path) && docPassesExcludeTags(doc) && docPassesTags(doc)
           && (!isFileListSearch() || passesFileList(path)) && docPassesSearchString(doc) && docPassesDateRange(doc)
           && doc.passesExcludePathsAtPath(path);
}

bool ZBSearchState::docPassesMDQuery(ZBDoc& doc) const
{
    if (needToDoFolderCheckForMDQuery() && !docPassesContraintFolders(doc))
        return false;
    return docPassesSizeAndShapeFilters(doc) && docPassesFileList(doc);
}

// Repeats the conditions under which docPassesMDQuery can reject a document, so a test added there
// needs its condition here.
bool ZBSearchState::needsDocFilterAfterMDQuery() const
{
    return needToDoFolderCheckForMDQuery() || !sizeFilterRecords().empty() || isFileListSearch();
}

bool ZBSearchState::docPassesHardCodedExcludePaths(ZBDoc& doc) const
{
    return doc.passesExcludePaths();
}

bool ZBSearchState::docPassesFileTypeTest(ZBDoc& doc) const
{
    return passesFileType(doc.utiTagName());
}

bool ZBSearchState::docPassesContraintFolders(ZBDoc& doc) const
{
    return passesConstraintFolders(doc.filePath());
}

bool ZBSearchState::docPassesExcludeTags(ZBDoc& doc) const
{
    if (excludeTagsPooledLC().isEmpty())
        return true;
    // A group of tags that isn't searched is passed as an empty list, so its tags can't exclude
    // the document.
    return passesExcludeTags(searchUserTags() ? doc.tagNamesOfTypeUserEntered() : ZBTagNameList(),
                             searchReadOnlyKeywords() ? doc.tagNamesOfTypeReadOnly() : ZBTagNameList());
}

bool ZBSearchState::docPassesTags(ZBDoc& doc) const
{
    const bool wanted = !searchTagsLC().isEmpty();
    if (!wanted && !isShowingUntaggedDocuments() && !isShowingTaggedDocuments())
        return true;
    // The tagged and untagged flags look at user tags only, keywords never.
    const bool needKeywords = wanted && searchReadOnlyKeywords();
    // Without wanted tags only the two flags are left to test, so user tags are read even when
    // searching them is off.
    const bool needUserTags = !wanted || searchUserTags();
    return passesTags(needUserTags ? doc.tagNamesOfTypeUserEntered() : ZBTagNameList(),
                      needKeywords ? doc.tagNamesOfTypeReadOnly() : ZBTagNameList());
}

bool ZBSearchState::docPassesFileList(ZBDoc& doc) const
{
    return !isFileListSearch() || passesFileList(doc.filePath());
}

bool ZBSearchState::docPassesDateRange(ZBDoc& doc) const
{
    if (!searchHasDateRange())
        return true;
    return passesDateRange(doc.unixFileModificationDate());
}

bool ZBSearchState::docPassesSizeAndShapeFilters(ZBDoc& doc) const
{
    // Returns before the image size is asked for, so a search without size filters never needs it.
    if (sizeFilterRecords().empty())
        return true;
    return passesSizeAndShapeFilters(doc.imageSize());
}
