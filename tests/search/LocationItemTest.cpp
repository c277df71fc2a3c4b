/*
 * A location item is made from raw folders or scope tokens and asked for its stored paths, display
 * name, search state and parents. Expected paths are built from the test home folder, so they hold
 * wherever that folder lies.
 */
#include "SearchStateFixture.h"

#include "locations/ZBScopeTokens.h"
#include "search/ZBLocationItem.h"
#include "support/TestSupport.h"

#include <QDir>

namespace {

using Locations = SearchStateTest;

TEST_F(Locations, NoFoldersMeansHome)
{
    const ZBLocationItem item;
    EXPECT_EQ(item.rawPaths(), QStringList{VoskTest::homeFolder()});
    EXPECT_EQ(item.displayName(), "Home");
    EXPECT_TRUE(item.isHomeItem());
    EXPECT_EQ(item.searchState()->urlFormattedQuery(), "con=" + VoskTest::homeFolder() + "&");
}

TEST_F(Locations, TildeFormsAreStoredExpanded)
{
    // A leading tilde is replaced by the home folder when the item is made, but a scope token is
    // no path and stays as it is.
    EXPECT_EQ(ZBLocationItem({"~/Pictures"}).rawPaths(), ZBLocationItem({VoskTest::homeFolder() + "/Pictures"}).rawPaths());
    EXPECT_EQ(ZBLocationItem({ZBPrefLoc}).rawPaths(), QStringList{ZBPrefLoc});
}

TEST_F(Locations, DisplayNames)
{
    const QString home = VoskTest::homeFolder();
    ASSERT_TRUE(QDir(home).mkpath("Pictures"));
    // One folder shows its last component, while several show the first one's full path and " +".
    // A raw text that gives no name leaves just the suffix.
    const struct {
        QStringList raws;
        QString name;
    } cases[] = {
        {{kMDQueryScopeComputer}, "Computer"},
        {{kMDQueryScopeNetwork}, "Network"},
        {{ZBQueryScopeEverywhere}, "Everywhere"},
        {{ZBPrefLoc}, "Indexed Folders"},
        {{kMDQueryScopeHome}, home},
        {{"~/Pictures"}, "Pictures"},
        {{"~/Pictures", "/tmp"}, home + "/Pictures +"},
        {{"nothing"}, ""},
        {{"nothing", "nothing"}, " +"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ZBLocationItem(c.raws).displayName(), c.name) << qPrintable(c.raws.join(","));
    // A name given at creation wins over the one derived from the path.
    EXPECT_EQ(ZBLocationItem({"/tmp"}, "Mine").displayName(), "Mine");
}

TEST_F(Locations, Parents)
{
    const QString home = VoskTest::homeFolder();
    // The root has no parent. Several folders have no single one, so the indexed folders stand in.
    EXPECT_EQ(ZBLocationItem({"/"}).parentRawFolders(), std::nullopt);
    EXPECT_EQ(ZBLocationItem({"/a", "/b"}).parentRawFolders(), QStringList{ZBPrefLoc});
    EXPECT_EQ(ZBLocationItem({"~/Pictures/2008"}).parentRawFolders(), QStringList{home + "/Pictures"});
}

} // namespace
