#pragma once

// The search a file-type group stands for. Kept with the search state because the file-type
// library lies below it.

#include "search/ZBSearchState.h"
#include "filetypes/ZBFileTypeGroup.h"

// A blank search whose included file types are the group's members.
ZBSearchStateRef searchStateForFileTypeGroup(const ZBFileTypeGroup& group);
