/*
 * Random states are put through two checks: the URL form must read back to an equal state, and
 * every index query that is written must compile. The seeds are fixed, so the state number in a
 * failure message leads back to the same state.
 */
#include "RandomStates.h"
#include "SearchStateFixture.h"

#include "platform/mdindex/query/MDQuery.h"
#include "search/ZBSearchState.h"

namespace {

using SearchStateProperties = SearchStateTest;

TEST_F(SearchStateProperties, URLRoundTripIsByteIdentical)
{
    RandomStates states(20261216);
    for (int i = 0; i < 400; ++i) {
        const ZBSearchStateRef state = states.next();
        const QString url = state->urlFormattedQuery();
        const ZBSearchStateRef back = ZBSearchState::searchStateWithURLQuery(url);
        // Comparing the text written a second time catches anything lost or reordered on the way,
        // and the comparison of states after it covers the fields themselves.
        ASSERT_EQ(back->urlFormattedQuery(), url) << "state " << i;
        ASSERT_TRUE(back->isEqualToSearchState(*state)) << "state " << i;
        ASSERT_EQ(state->copy()->urlFormattedQuery(), url);
    }
}

TEST_F(SearchStateProperties, EveryQueryStringCompilesInTheIndexLanguage)
{
    RandomStates states(7);
    int written = 0;
    for (int i = 0; i < 400; ++i) {
        const ZBSearchStateRef state = states.next();
        const QString query = state->mdQueryString();
        // Null means the state has nothing to ask the index; it is not counted as written.
        if (query.isNull())
            continue;
        ++written;
        const MDQuery::CompileResult compiled = MDQuery::compile(query);
        ASSERT_TRUE(compiled.ok()) << "state " << i << ": " << qPrintable(state->urlFormattedQuery()) << "\n  "
                                   << qPrintable(query) << "\n  " << qPrintable(compiled.error.message) << " at "
                                   << compiled.error.position;
        // The state read back from its URL form (types now in saved order) gives a query that compiles too.
        const QString again = ZBSearchState::searchStateWithURLQuery(state->urlFormattedQuery())->mdQueryString();
        ASSERT_TRUE(MDQuery::compile(again).ok()) << qPrintable(again);
    }
    // Skipped states check nothing, so without this bound the loop could pass with hardly a query
    // compiled. More than half of the 400 must give one.
    EXPECT_GT(written, 200) << "the generator should give mostly searchable states";
}

} // namespace
