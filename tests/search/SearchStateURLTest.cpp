/*
 * A state is written as "key=value&" pairs and read back from such text, and these tests hold both
 * directions to one normal form. The writer sorts the pairs and the tag lists, so equal searches
 * give equal texts, while colours and folders keep their given order. The reader is lenient: it
 * drops pairs it cannot use and goes on with the next. Reader cases are therefore checked by
 * writing the state out again, which shows what was understood.
 */
#include "SearchStateFixture.h"

#include "locations/ZBSearchFolders.h"
#include "search/ZBSearchState.h"
#include "search/ZBSearchStateKeys.h"

namespace {

using URLForm = SearchStateTest;

ZBSearchStateRef fromURL(const QString& url)
{
    return ZBSearchState::searchStateWithURLQuery(url);
}

TEST_F(URLForm, WriterExamples)
{
    const ZBSearchStateRef blank = ZBSearchState::blankSearchState();
    // Separators inside a value are escaped and slashes are not: the folder "/a b/c&d,e" becomes
    // "/a%20b/c%26d%2Ce", as a bare comma would split the list. The date range 1 to 0.5 is written
    // as given, without swapping its ends. Of the three search flags the second is the one behind
    // "m", the only 0 in that text.
    const struct {
        ZBSearchStateRef state;
        QString url;
    } cases[] = {
        {blank, ""},
        {blank->searchStateByAddingTag("beach"), "wt=beach&"},
        {blank->searchStateWithNewTags({"zebra", "Apple", "mango"}), "wt=Apple,mango,zebra&"},
        {blank->searchStateWithColours({"7", "12"}), "clr=7,12&"},
        {blank->searchStateWithNewRating(">=3"), "rat=%3E%3D3&"},
        {blank->searchStateWithNewContstraintFolders({"/a b/c&d,e"})->searchStateWithNewFinderListing(true, true),
         "con=/a%20b/c%26d%2Ce&deep=1&fi=1&"},
        {blank->searchStateWithNewDateRange(1, 0.5), "te=0.5&ts=1&"},
        {blank->searchStateWithNewSearchString("cat", true, false, true), "c=1&fn=1&m=0&search=cat&"},
        {blank->searchStateWithNewExcludeUTIs(ZBTagName::arrayOfUTIsToZBTagNames({"public.jpeg"}))
             ->searchStateWithNewMetaData("7", "m_numU")
             ->searchStateWithColours({"alpha"}),
         "SaveStateKey_FileUTIsToExclude=public.jpeg&clr=alpha&m_numU=7&"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.state->urlFormattedQuery(), c.url);
}

TEST_F(URLForm, ReaderTakesHandWrittenAndServerTexts)
{
    // Flags and numbers come out in normal form: "YES" and "2" both become 1, and the unreadable
    // "abc" and "x" become 0. A bad pair costs only itself, so "con=/ok" survives two broken
    // neighbours.
    const struct {
        QString in;
        QString out;
    } cases[] = {
        {"", ""},
        {"con=%2Fhome%2Fme", "con=/home/me&"},                   // no final "&"
        {"uti=tree_public.image&uti=tree_public.image&", "uti=tree_public.image&"},
        {"fi=YES&deep=0&", "deep=0&fi=1&"},
        {"c=2&", "c=1&"},
        {"notags=abc&", "notags=0&"},
        {"ts=x&", "ts=0&"},
        {"cmd=resultsList&NumD=20&wt=a&since=3&", "wt=a&"},        // the server's own arguments
        {"wt=a=b&ex=c&", "ex=c&"},                                 // two "=": ignored
        {"wt&ex=c&&", "ex=c&"},
        {"wt=%G1&ex=%E9&con=/ok&", "con=/ok&"},                    // escapes that cannot be undone
        {"search=cat&", "c=1&fn=1&m=1&search=cat&"},              // text without flags searches all
        {"uti=&", "uti=&"},
        {"m_cl=a%20b&", "m_cl=a%20b&"},
        {"wt=b&wt=a&", "wt=a&"},                                  // the later pair wins
    };
    for (const auto& c : cases)
        EXPECT_EQ(fromURL(c.in)->urlFormattedQuery(), c.out) << qPrintable(c.in);
    // The key is written back although its list has no elements, so "uti=&" stays distinct from a
    // query without it.
    EXPECT_TRUE(fromURL("uti=&")->explicitFileUTITags().isEmpty());
    EXPECT_TRUE(fromURL("fi=YES&deep=0&")->needToDoFolderCheckForMDQuery());
}

TEST_F(URLForm, ListElementsSurviveWhateverTheyHold)
{
    // Several of these tags hold characters the URL form uses itself: commas, "&", "=" and "%".
    const QStringList tags{"a,b", "x&y=z", "50%", "ThisWILL_Be_aComma00987", "one Value_Delimiter0987 two", "caf\u00e9",
                           "\"q\"", ""};
    const ZBSearchStateRef state = ZBSearchState::blankSearchState()->searchStateWithNewExcludeTags(tags);
    const ZBSearchStateRef back = fromURL(state->urlFormattedQuery());
    QStringList sorted = back->excludeTags();
    // The count catches a tag that was split or lost, and the lookups catch one whose text
    // changed.
    EXPECT_EQ(sorted.size(), tags.size());
    for (const QString& tag : tags)
        EXPECT_TRUE(back->hasExcludeTag(tag)) << qPrintable(tag);
}

TEST_F(URLForm, EqualSearchesGiveIdenticalTexts)
{
    const ZBSearchStateRef blank = ZBSearchState::blankSearchState();
    const ZBSearchStateRef one = blank->searchStateWithNewTags({"beach", "Beach", "sun"});
    const ZBSearchStateRef two = blank->searchStateWithNewTags({"sun", "Beach", "beach"});
    // Capitals have lower codes, so "Beach" goes before "beach" whichever was given first.
    EXPECT_EQ(one->urlFormattedQuery(), "wt=Beach,beach,sun&");
    EXPECT_EQ(one->urlFormattedQuery(), two->urlFormattedQuery());
    EXPECT_TRUE(one->isEqualToSearchState(*two));

    const auto types = [](const QStringList& utis) { return ZBTagName::arrayOfUTIsToZBTagNames(utis); };
    // These types differ only in case, and even so the order given must not show in the text.
    EXPECT_EQ(blank->searchStateWithNewUTIs(types({"public.JPEG", "public.jpeg"}))->urlFormattedQuery(),
              blank->searchStateWithNewUTIs(types({"public.jpeg", "public.JPEG"}))->urlFormattedQuery());
    // Colours and folders keep their order: they are different searches.
    EXPECT_NE(blank->searchStateWithColours({"1", "2"})->urlFormattedQuery(),
              blank->searchStateWithColours({"2", "1"})->urlFormattedQuery());
}

TEST_F(URLForm, PairsSortByCharacterCodes)
{
    const ZBSearchStateRef state = ZBSearchState::blankSearchState()
                                       ->searchStateWithNewSearchString("x", true, true, true)
                                       ->searchStateWithColours({"3"})
                                       ->searchStateWithNewMetaData("1", "m_a")
                                       ->searchStateWithNewExcludeUTIs(ZBTagName::arrayOfUTIsToZBTagNames({"public.png"}));
    // "S" has code 83 and "c" has 99, which puts the longest key first. A key that begins another
    // goes before it: "c" before "clr", "m" before "m_a".
    EXPECT_EQ(state->urlFormattedQuery(), "SaveStateKey_FileUTIsToExclude=public.png&c=1&clr=3&fn=1&m=1&m_a=1&search=x&");
}

TEST_F(URLForm, FolderURLReadsBackAsOneFolder)
{
    // Unescaped, the comma would make two folders, the "&" would end the pair, and a second "="
    // would get the pair ignored.
    const QString folder = "/home/me/a&b,c=d e";
    const ZBSearchStateRef state = fromURL(ZBSearchFolders::urlForFolder(folder));
    EXPECT_EQ(state->constraintFolders(), QStringList{folder});
}

} // namespace
