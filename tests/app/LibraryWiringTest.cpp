// The program's start-up wiring sets every process-wide link the lower libraries call through: after
// it, none of them reports a call as unwired. In a child process, so the links it sets stay there.

#include "app/LibraryWiring.h"
#include "documents/ZBDocFactSources.h"
#include "documents/ZBMasterQueryLink.h"
#include "fileurls/zibUtils.h"
#include "foundation/UserPrompts.h"
#include "support/LoggedMessages.h"
#include "support/SpawnedChild.h"
#include "support/TestSupport.h"
#include "volumes/FileLocator.h"

#include <gtest/gtest.h>

namespace {

class AnsweringPrompts : public UserPrompts {
public:
    void alert(AlertStyle, const QString&, const QString&) override {}
    bool confirm(const QString&, const QString&, const QString&, const QString&) override { return true; }
};

// Run only as the child of the test below.
TEST(LibraryWiringChild, DISABLED_LeavesNoLinkUnwired)
{
    static AnsweringPrompts prompts;
    LibraryWiring::wireLibraries(&prompts);

    LoggedMessages errors(QtCriticalMsg);
    EXPECT_TRUE(UserPrompts::current().confirm("Delete", "Delete the file?", "Cancel", "Delete"));
    EXPECT_TRUE(ZBMasterQueryLink::master().masterQuery);
    EXPECT_NE(ZBDocFactSources::paletteSource(), nullptr);
    FileLocator::findMovedFile(1, 2, VoskTest::homeFolder() + "/gone/file.png", [](const QString&) { return true; });
    zibUtils::rebuildSpotlightDB(VoskTest::homeFolder() + "/no volume");
    EXPECT_EQ(errors.take(), QStringList());
}

TEST(LibraryWiring, LeavesNoLinkUnwired)
{
    expectChildTestPasses("LibraryWiringChild.DISABLED_LeavesNoLinkUnwired");
}

} // namespace
