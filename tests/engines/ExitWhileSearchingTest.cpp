#include "EngineTestSupport.h"
#include "search/SearchStateFixture.h"
#include "support/SpawnedChild.h"

#include <gtest/gtest.h>

#include <cstdio>

// A process that ends while searches still run: the engines' threads, the document caches, the
// index and the watcher must all have stopped before the application object goes, or the exit
// meets Qt and our statics half torn down (event loops refused, a crash while resources are
// unregistered, leaks of what the threads still hold).

namespace {

using namespace DocumentsTest;
using namespace EngineTest;

class ExitWhileSearchingChild : public SearchStateTest {};

// Run only as the child of the test below: starts a listing and a tag search and returns at once.
TEST_F(ExitWhileSearchingChild, DISABLED_StartsSearchesAndReturns)
{
    for (int folder = 0; folder < 20; ++folder) {
        for (int image = 0; image < 5; ++image)
            makeImage(homePath(QString("Exit/f%1/i%2.png").arg(folder).arg(image)));
    }
    ASSERT_TRUE(startDocuments());
    const auto listing = ZBBreloSearchEngine::doSearch(state("con=" + folderArg("Exit") + "&fi=1&"),
                                                       std::make_shared<Nobody>(), kVoskClient);
    const auto tagged = ZBBreloSearchEngine::doSearch(state("con=" + folderArg("Exit") + "&wt=x&"),
                                                      std::make_shared<Nobody>(), kVoskClient);
    ASSERT_TRUE(listing && tagged);
    std::fputs("searching\n", stdout);
    std::fflush(stdout);
}

TEST(ExitWhileSearching, TheProcessEndsCleanlyWithSearchesRunning)
{
    const QByteArray output = expectChildTestPasses("ExitWhileSearchingChild.DISABLED_StartsSearchesAndReturns");
    EXPECT_TRUE(output.contains("searching\n")) << output.toStdString();
}

} // namespace
