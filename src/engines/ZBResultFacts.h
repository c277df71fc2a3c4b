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
    qsizetype userTagCount = 0;   // kFactUserTagCountCachedOnly alone fills this, not the list
    float rating = 0;
};

enum ZBResultFactNeeds : int {
    kFactUserTags = 1,
    kFactKeywords = 2,
    kFactRating = 4,
    // How many user tags are cached, never read singly (the orderings read only cached facts);
    // no list is copied.
    kFactUserTagCountCachedOnly = 8,
};

// Passes over results ask for the memory of the result this far ahead of the one they read.
inline constexpr qsizetype kPrefetchAhead = 8;
inline void prefetchAhead(const ZBDocList& docs, qsizetype i)
{
    if (i + kPrefetchAhead < docs.size())
        docs[i + kPrefetchAhead]->prefetch();
}

// One fact per document, in the documents' order; needs is a mask of ZBResultFactNeeds.
std::vector<ZBResultFact> readResultFacts(const ZBDocList& docs, int needs);
