/*
 * Search states are built by chaining calls from the fixture's blank state, and the tests then ask
 * the readers what the result says. A with-call hands back a state reference and the next call
 * works on that, so a chain adds up its parts. The expectations fix how readers sort mixed input,
 * such as numbers among colour words or type trees among exact types. They also fix what comes
 * back when there is nothing to find: -1, a null string or an empty list.
 */
#include "SearchStateFixture.h"

#include "search/ZBSearchState.h"
#include "support/TestSupport.h"
#include "foundation/ZBPool.h"

#include <QDir>
#include <QFile>

namespace {

using StateReaders = SearchStateTest;

TEST_F(StateReaders, BlankState)
{
    const ZBSearchStateRef state = blank();
    EXPECT_TRUE(state->searchString().isEmpty());
    EXPECT_FALSE(state->goodEnoughToPerformSearch());
    EXPECT_TRUE(state->searchTags().isEmpty());
    EXPECT_TRUE(state->searchTagsLC().isEmpty());
    EXPECT_TRUE(state->isBlank());
    EXPECT_TRUE(state->isBlankish());
    EXPECT_TRUE(state->searchIsOnAllFolders());
    // A server command is no part of the state, so a query holding nothing else still reads as
    // blank.
    EXPECT_TRUE(ZBSearchState::searchStateWithURLQuery("cmd=x&")->isBlank());
}

TEST_F(StateReaders, Colours)
{
    const QString palette = "xs.1.2.3.4.5.6.7.8.9.10.11.12.13.t1234b7.....";
    const ZBSearchStateRef mixed = blank()->searchStateWithColours({"alpha", "12", palette});
    EXPECT_TRUE(mixed->isNonGeniusColorSearch());
    // The number comes from the first entry that reads as one: "alpha" is passed over and "12"
    // gives 12. The long palette text is kept whole for its own reader.
    EXPECT_EQ(mixed->firstNonGeniusColor(), 12);
    EXPECT_EQ(mixed->entirePaletteToMatch(), palette);
    EXPECT_TRUE(mixed->hasSearchColoursSet());

    const ZBSearchStateRef alpha = blank()->searchStateWithColours({"alpha"});
    EXPECT_FALSE(alpha->isNonGeniusColorSearch());
    // -1 means that no entry was a number, so callers must test for it before using the result.
    EXPECT_EQ(alpha->firstNonGeniusColor(), -1);
    EXPECT_TRUE(alpha->entirePaletteToMatch().isNull());
}

TEST_F(StateReaders, TagsCompareExactlyButTestInPooledDecomposedLowerCase)
{
    const ZBSearchStateRef state = blank()->searchStateWithNewTags({"Caf\u00e9"});
    // The lookup respects case, while the LC list holds a folded form: this tag is kept there as
    // "cafe" followed by U+0301.
    EXPECT_TRUE(state->hasSearchTag("Caf\u00e9"));
    EXPECT_FALSE(state->hasSearchTag("caf\u00e9"));
    ASSERT_EQ(state->searchTagsLC().size(), 1);
    // The tag name of the same text (NFD, lower case) is the very same pooled string.
    const ZBTagNameRef tag = ZBTagName::tagNameForUserEnteredTag("CAFE\u0301");
    EXPECT_TRUE(ZBPool::isSameObject(state->searchTagsLC().first(), tag->displayNameLC()));
    EXPECT_FALSE(state->hasTag(tag)) << "display names differ in case";
}

TEST_F(StateReaders, LibraryFoldersShowSystemFiles)
{
    // Library itself counts as well as a folder below it. The name is matched with case, so
    // "library" does not.
    EXPECT_TRUE(blank()->searchStateWithNewContstraintFolders({"/home/me/Library/Caches"})->searchShouldShowDocsEveryWhere());
    EXPECT_TRUE(blank()->searchStateWithNewContstraintFolders({"/home/me/Library"})->searchShouldShowDocsEveryWhere());
    EXPECT_FALSE(blank()->searchStateWithNewContstraintFolders({"/home/me/library/x"})->searchShouldShowDocsEveryWhere());
    EXPECT_TRUE(blank()->searchStateWithNewTaggedFiles(true)->searchShouldShowDocsEveryWhere());
}

TEST_F(StateReaders, AFileListOfOneLinkSearchesItsTarget)
{
    const QString home = VoskTest::homeFolder();
    QFile target(home + "/target.jpg");
    ASSERT_TRUE(target.open(QIODevice::WriteOnly));
    target.close();
    // A link left by an earlier run must go first, since QFile::link fails when the name is taken.
    QFile::remove(home + "/link.jpg");
    ASSERT_TRUE(QFile::link(home + "/target.jpg", home + "/link.jpg"));
    // For a lone entry "~" becomes the home folder and the link is then followed to its target.
    // With a second entry in the list, the link's own path stays.
    EXPECT_EQ(blank()->searchStateWithNewFileList(QStringList{"~/link.jpg"})->fileListSearch(),
              QStringList{home + "/target.jpg"});
    EXPECT_EQ(blank()->searchStateWithNewFileList(QStringList{home + "/link.jpg", "/b"})->fileListSearch(),
              (QStringList{home + "/link.jpg", "/b"}));
    EXPECT_TRUE(blank()->searchStateWithNewFileList(QStringList{"~"})->fileListSearch().isEmpty());
}

TEST_F(StateReaders, FileTypeLists)
{
    const ZBSearchStateRef state = blank()
                                       ->searchStateWithNewUTIs(ZBTagName::arrayOfUTIsToZBTagNames({"tree_public.image", "public.jpeg"}))
                                       ->searchStateWithNewExcludeUTIs(ZBTagName::arrayOfUTIsToZBTagNames({"tree_public.movie"}));
    // The "tree_" prefix picks the treed list and is dropped from the name there, whereas
    // fileUTIs() keeps it.
    EXPECT_EQ(state->treedFileTypeNames(), ZBTagNameList{ZBTagName::tagNameForUTITag("public.image")});
    EXPECT_EQ(state->equalToFileTypeNames(), ZBTagNameList{ZBTagName::tagNameForUTITag("public.jpeg")});
    EXPECT_EQ(state->treedFileTypeNamesExclude(), ZBTagNameList{ZBTagName::tagNameForUTITag("public.movie")});
    EXPECT_TRUE(state->equalToFileTypeNamesExclude().isEmpty());
    EXPECT_EQ(state->fileUTIs(), (QStringList{"tree_public.image", "public.jpeg"}));
    EXPECT_TRUE(state->hasUTTag(ZBTagName::tagNameForUTITag("public.jpeg")));
    EXPECT_TRUE(blank()->searchStateWithNewUTIs(ZBTagName::arrayOfUTIsToZBTagNames({"public.item"}))->isAllFileTypes());
}

TEST_F(StateReaders, MetaDataNeedsItsPrefix)
{
    const ZBSearchStateRef state = blank()->searchStateWithNewMetaData("12", "m_numU");
    EXPECT_EQ(state->metaDataItem("m_numU"), "12");
    // The key is looked up whole, and a missing one gives a null string.
    EXPECT_TRUE(state->metaDataItem("numU").isNull());
}

TEST_F(StateReaders, Summaries)
{
    const ZBSearchStateRef tags = blank()->searchStateWithNewTags({"a"})->searchStateWithNewExcludeTags({"b"});
    EXPECT_TRUE(tags->tagsOnly());
    EXPECT_TRUE(tags->goodEnoughToPerformSearch());
    EXPECT_FALSE(tags->searchStateWithColours({"1"})->tagsOnly());
    // A colour alone does not carry a search, but tags or a Finder listing do.
    EXPECT_FALSE(blank()->searchStateWithColours({"1"})->goodEnoughToPerformSearch());
    EXPECT_TRUE(blank()->searchStateWithNewFinderListing(true, false)->goodEnoughToPerformSearch());
}

} // namespace
