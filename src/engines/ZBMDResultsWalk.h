#pragma once

// The index half's walk over the items its query found since its last pass: each item's document
// (made when missing), left out when it lies in an excluded folder or the pass holds it already,
// appended to the pass's documents in the items' order. Of one document found through several
// items only its first place counts, as a walk item by item would keep it.
//
// Over 100,000 results the walk took some 35 ms of the window's first search, most of it waiting
// for memory: each document's, its registry slot's and identity slot's, and the new pages of the
// list, which are now paged in with one call ahead of the appends. The items may be shared out in
// spans among ParallelFor's helpers, each span paging in its share of the list's room; the
// documents they find are put in order afterwards by the caller. A walk no longer than a span
// runs on the caller alone.
//
// Threads: run on the engine's worker, which takes spans itself and waits for the helpers' ones.
// keepGoing and the documents' tests run on any of them.

#include "documents/ZBDoc.h"
#include "documents/ZBPathCacheExcludeSet.h"
#include "engines/ZBDocIdentitySet.h"
#include "engines/ZBSearchEngine.h"

#include <functional>
#include <vector>

struct ZBMDResultsWalk {
    enum class End {
        Walked,
        Stopped,            // keepGoing said no: nothing was appended
        TooManyLackFacts,   // the lacking documents reached the limit: nothing was appended
    };

    // Items of one span: small enough that a terminating program waits little for the spans under
    // way, large enough that a span's hand-over costs little beside it.
    static constexpr qsizetype kSpan = 2048;

    const std::vector<MDItemRef>& items;
    const ZBPathCacheExcludeSet& excluded;
    // The documents the pass holds already; the walk adds those it appends.
    ZBDocIdentitySet& seen;
    // Asked before each span; false ends the walk as Stopped.
    std::function<bool()> keepGoing;
    // When counting: documents the walk adds that lack a palette or a pixel size and were never
    // offered them by a query. The walk ends as TooManyLackFacts once lackingBefore and those it
    // counted reach lackingLimit.
    bool countLacking = false;
    qsizetype lackingBefore = 0;
    qsizetype lackingLimit = 0;
    qsizetype span = kSpan;

    // After a walk: how many lacking documents it appended.
    qsizetype lackingCounted = 0;

    // Appends the documents of items[first..] to docs: docs becomes a new list with room for
    // capacity when that is more (docs may share its list with the published results). foundAt,
    // when given, gets each appended document's item index.
    End walk(size_t first, qsizetype capacity, ZBDocList& docs, std::vector<quint32>* foundAt);

    // Whether the document lacks a palette or a pixel size and was never offered them by a query.
    static bool lacksQueryFacts(const ZBDoc& doc);
};
