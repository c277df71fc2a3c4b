// The process-wide links through which lower libraries call higher ones, called before anything
// wired them: each call is reported with the link's name and gives its failed result. Run in a
// child process of its own, where nothing has wired them yet.

#include "documents/ZBDocFactSources.h"
#include "documents/ZBMasterQueryLink.h"
#include "fileurls/zibUtils.h"
#include "foundation/UserPrompts.h"
#include "support/LoggedMessages.h"
#include "support/SpawnedChild.h"
#include "support/TestSupport.h"
#include "volumes/FileLocator.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

struct UnwiredCall {
    const char* link;
    // Calls through the link; true when the caller got the failed result.
    std::function<bool()> failed;
};

// Run only as the child of the test below.
TEST(UnwiredLinksChild, DISABLED_ACallBeforeWiringIsReportedAndFails)
{
    const UnwiredCall calls[] = {
        {"UserPrompts::install",
         [] { return !UserPrompts::current().confirm("Delete", "Delete the file?", "Cancel", "Delete"); }},
        {"ZBMasterQueryLink::setMaster", [] { return !ZBMasterQueryLink::master().masterQuery; }},
        {"ZBDocFactSources::setPaletteSource", [] { return ZBDocFactSources::paletteSource() == nullptr; }},
        {"ZBDocFactSources::setLaterCachesMaker", [] { ZBDocFactSources::makeLaterCaches(); return true; }},
        {"FileLocator::setIndexLookup",
         [] {
             return FileLocator::findMovedFile(1, 2, VoskTest::homeFolder() + "/gone/file.png",
                                               [](const QString&) { return true; })
                 .isNull();
         }},
        {"zibUtils::setIndexRebuilder", [] { zibUtils::rebuildSpotlightDB("/"); return true; }},
    };
    LoggedMessages errors(QtCriticalMsg);
    for (const UnwiredCall& call : calls) {
        SCOPED_TRACE(call.link);
        EXPECT_TRUE(call.failed());
        const QStringList lines = errors.take();
        ASSERT_EQ(lines.size(), 1) << lines.join('\n').toStdString();
        EXPECT_TRUE(lines.first().startsWith(QLatin1String(call.link) + " was called before the start-up wiring"))
            << lines.first().toStdString();
    }
}

TEST(UnwiredLinks, ACallBeforeWiringIsReportedAndFails)
{
    expectChildTestPasses("UnwiredLinksChild.DISABLED_ACallBeforeWiringIsReportedAndFails");
}

} // namespace
