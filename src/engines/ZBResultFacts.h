#pragma once

// What the orderings and facets read of each result from the global attribute caches (user tags,
// keywords, rating), taken in one pass: the documents' items by address, each cache's lock held
// once for the whole pass rather than once per result, the tag lists shared with the cache rather
// than converted. Results the caches would read singly are read after the locks are released, as
// a single read would, so the answers are those of the documents' own readers.

#include "engines/ZBSearchEngine.h"

#include <vector>

struct ZBResultFact {
    ZBTagNameList userTags;
    ZBTagNameList keywords;
    float rating = 0;
};

enum ZBResultFactNeeds : int {
    kFactUserTags = 1,
    kFactKeywords = 2,
    kFactRating = 4,
    // The user tags only as cached, never read singly (the orderings read only cached facts).
    kFactUserTagsCachedOnly = 8,
};

// One fact per document, in the documents' order; needs is a mask of ZBResultFactNeeds.
std::vector<ZBResultFact> readResultFacts(const ZBDocList& docs, int needs);
