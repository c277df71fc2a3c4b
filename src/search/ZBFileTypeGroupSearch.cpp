/*
 * Turns a file-type group into a blank search limited to its types.
 */
#include "search/ZBFileTypeGroupSearch.h"

ZBSearchStateRef searchStateForFileTypeGroup(const ZBFileTypeGroup& group)
{
    return ZBSearchState::blankSearchState()->searchStateWithNewUTIs(ZBTagName::arrayOfUTIsToZBTagNames(group.utiArray()));
}
