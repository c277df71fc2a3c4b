#pragma once

// What the orderings and facets read of each result from the global attribute caches (user tags,
// keywords, rating), taken in one pass: the documents' items by address, each cache's lock held
// once for the whole pass rather than once per result, the tag lists shared with the cache rather
// than converted. Results the caches would read singly are read after the locks are released, as
// a single read would, so the answers are those of the documents' own readers; or, for readers of
// cached facts only, left unread, and the set says it is not complete.
//
// Most results have no tags and no rating: each kind of fact is kept apart, one entry per result
// that has it, so a set kept beside the results it was read for costs little more than the
// facts themselves, and reading or reordering one makes no copy of the others.

#include "engines/ZBSearchEngine.h"

#include <cstdint>
#include <vector>

// One result's facts, valid while the set it came from lives.
struct ZBResultFact {
    const ZBTagNameList& userTags;
    const ZBTagNameList& keywords;
    float rating = 0;
};

enum ZBResultFactNeeds : int {
    kFactUserTags = 1,
    kFactKeywords = 2,
    kFactRating = 4,
    // The user tags or keywords only as cached, never read singly (the orderings read only
    // cached tags).
    kFactUserTagsCachedOnly = 8,
    kFactKeywordsCachedOnly = 16,
};

class ZBResultFacts {
public:
    ZBResultFacts() = default;
    // The facts of docs, in their order; needs is a mask of ZBResultFactNeeds.
    ZBResultFacts(const ZBDocList& docs, int needs);

    // Whether the set holds every fact of needs (a mask of kFactUserTags, kFactKeywords and
    // kFactRating) as a single read would answer it: none was left unread, and every cache read
    // had its first run behind it (before that, values missing now arrive later unannounced).
    bool covers(int needs) const;

    template <typename Value>
    using Column = std::vector<std::pair<uint32_t, Value>>;   // by increasing position

    // Walks the facts by position, positions asked for in increasing order.
    class Cursor {
    public:
        explicit Cursor(const ZBResultFacts& facts) : _facts(facts) {}
        ZBResultFact at(size_t position);

    private:
        const ZBResultFacts& _facts;
        size_t _userTags = 0;
        size_t _keywords = 0;
        size_t _ratings = 0;
    };

    // Follows the documents into another order: order[i] is the old position of the new i.
    void reorder(const std::vector<uint32_t>& order);

private:
    Column<ZBTagNameList> _userTags;
    Column<ZBTagNameList> _keywords;
    Column<float> _ratings;
    int _complete = 0;   // the needs read in full
};
