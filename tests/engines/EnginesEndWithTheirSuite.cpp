#include "engines/ZBBreloSearchEngine.h"
#include "engines/ZBSearchEngineCache.h"

#include <gtest/gtest.h>

// The per-request engines live in a process-wide cache that only the query server culls, and each
// hears every change of any document's tags. Kept from suite to suite (and from run to run under
// --gtest_repeat), every engine made logs a message for each file of a removed tree: three runs of
// this program took minutes to end, their file events still passing through hundreds of engines.
// A suite's engines go with its end; the tests of one suite may still share a search.

namespace {

class EnginesEndWithTheirSuite : public testing::EmptyTestEventListener {
public:
    void OnTestSuiteEnd(const testing::TestSuite&) override
    {
        ZBBreloSearchEngine::currentSearches().removeAllSearchesWait();
    }
};

[[maybe_unused]] const bool sListening = [] {
    testing::UnitTest::GetInstance()->listeners().Append(new EnginesEndWithTheirSuite);
    return true;
}();

} // namespace
