#include "platform/dnssd/DnsSdBrowser.h"

#include <gtest/gtest.h>

namespace {

// Against the machine's own daemon, where one runs: browsing starts and the daemon names this
// computer. Without one, create() must answer null rather than a browser that never finds anything.
TEST(DnsSdBrowserTest, BrowsesThroughTheDaemonWhereOneRuns)
{
    const std::unique_ptr<DnsSdBrowser> browser = DnsSdBrowser::create(QStringLiteral("_breloserver._tcp."), {});
    if (!browser)
        GTEST_SKIP() << "no DNS-SD daemon runs here";
    EXPECT_FALSE(browser->localHostName().isEmpty());
}

} // namespace
