/*
 * Checks the search states derived from an existing state by comparing their query text, and that
 * the state they came from stays as it was. A table parses a short query, applies one or two
 * derivations and compares the resulting query. A second test compares the references themselves,
 * which text can't do. The expected queries list their keys in alphabetical order and end each
 * pair with an ampersand, so the comparison is exact.
 */
#include "SearchStateFixture.h"

#include "search/ZBSearchState.h"

namespace {

using Derivations = SearchStateTest;

// Tags match without regard to case, and adding one that is already there keeps the old spelling.
// Clearing a tag takes it from the search tags first and touches the excluded ones only if it
// wasn't found there. Colours differ: a new one goes to the front even if already listed, so
// 12,7,3 plus 7 gives 7,12,7,3, while clearing removes every copy.
TEST_F(Derivations, Table)
{
    const ZBTagNameRef jpeg = ZBTagName::tagNameForUTITag("public.jpeg");
    const ZBTagNameRef gif = ZBTagName::tagNameForUTITag("com.compuserve.gif");
    // The derivations run while this array is being built, so the loop below only compares
    // finished states.
    const struct {
        const char* name;
        ZBSearchStateRef result;
        QString url;
    } cases[] = {
        {"adding Beach to beach", state("wt=beach&")->searchStateByAddingTag("Beach"), "wt=beach&"},
        {"adding a tag clears untagged-only", state("notags=1&")->searchStateByAddingTag("a"), "wt=a&"},
        {"search tag already excluded", state("ex=a&")->searchStateByAddingTag("A"), "ex=a&wt=A&"},
        {"clearing a tag in both lists", state("ex=a&wt=a&")->searchStateByClearingTag("A"), "ex=a&"},
        {"clearing an unknown tag", state("notags=1&wt=b&")->searchStateByClearingTag("z"), "wt=b&"},
        {"clearing an excluded tag", state("ex=a,b&")->searchStateByClearingTag("B"), "ex=a&"},
        {"colour first", state("clr=7,3&")->searchStateByAddingColour("12"), "clr=12,7,3&"},
        {"colour again", state("clr=12,7,3&")->searchStateByAddingColour("7"), "clr=7,12,7,3&"},
        {"clearing a colour", state("clr=7,12,7&")->searchStateByClearingColour("7"), "clr=12&"},
        {"empty colour", state("clr=1&")->searchStateByAddingColour(""), "clr=1&"},
        {"genius palettes removed", state("clr=alpha,12,xs.1.2.t1b1&")->searchStateByRemovingGeniusColourPalettes(),
         "clr=alpha,12&"},
        {"size first", state("sz=a1.4t1.6&")->searchStateByAddingSizeOrShape("s0.3t3.0"), "sz=s0.3t3.0,a1.4t1.6&"},
        {"empty text", state("c=1&fn=0&m=1&search=x&")->searchStateWithNewSearchString("", true, true, true), ""},
        {"text", state("")->searchStateWithNewSearchString("cafe\u0301", false, true, false),
         "c=0&fn=0&m=1&search=cafe%CC%81&"},
        {"listing not deep", state("deep=1&")->searchStateWithNewFinderListing(true, false), "fi=1&"},
        {"bundle", state("")->searchStateWithNewShowBundleContents(true), "bun=1&"},
        {"deep and bundle removed", state("bun=1&deep=1&fi=1&")->searchStateWithDeepAndBundleRemoved(), "fi=1&"},
        {"file list removes exclude tags", state("ex=a&wt=b&")->searchStateWithNewFileList(QStringList{"/f"}), "fl=/f&wt=b&"},
        {"no file list", state("fl=/f&")->searchStateWithNewFileList(std::nullopt), ""},
        {"tagged", state("notags=1&")->searchStateWithNewTaggedFiles(true), "tagged=1&"},
        {"untagged", state("tagged=1&")->searchStateWithNewUntaggedFiles(true), "notags=1&"},
        {"not untagged", state("notags=1&")->searchStateWithNewUntaggedFiles(false), ""},
        {"date range", state("")->searchStateWithNewDateRange(10, std::nullopt), "ts=10&"},
        {"rating", state("rat=1&")->searchStateWithNewRating(QString()), ""},
        {"meta without prefix", state("wt=a&")->searchStateWithNewMetaData("9", "numU"), "wt=a&"},
        {"meta", state("wt=a&")->searchStateWithNewMetaData("9", "m_numU"), "m_numU=9&wt=a&"},
        {"all meta removed", state("m_a=1&m_b=2&wt=a&")->searchStateWithAllMetaRemoved(), "wt=a&"},
        {"folders", state("")->searchStateWithNewContstraintFolders({"/b", "/a"}), "con=/b,/a&"},
        {"exclude type", state("")->searchStateByAddingUTIExcludeTag(jpeg)->searchStateByAddingUTIExcludeTag(jpeg),
         "SaveStateKey_FileUTIsToExclude=public.jpeg&"},
        {"clearing an included type", state("uti=public.jpeg,com.compuserve.gif&")->searchStateByClearingUTITag(gif),
         "uti=public.jpeg&"},
        {"clearing an excluded type",
         state("SaveStateKey_FileUTIsToExclude=public.jpeg&")->searchStateByClearingUTITag(jpeg), ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.result->urlFormattedQuery(), c.url) << c.name;
}

// Each call has nothing to do: the type isn't listed, the metadata key lacks the m_ prefix, the
// colour is empty and there are no genius palettes. Getting the same reference back lets a caller
// see that nothing changed without comparing queries.
TEST_F(Derivations, TheReceiverIsReturnedWhereNothingChanges)
{
    const ZBSearchStateRef s = state("uti=public.jpeg&");
    EXPECT_EQ(s->searchStateByClearingUTITag(ZBTagName::tagNameForUTITag("public.png")), s);
    EXPECT_EQ(s->searchStateWithNewMetaData("1", "x"), s);
    EXPECT_EQ(s->searchStateByAddingColour(""), s);
    EXPECT_EQ(s->searchStateByRemovingGeniusColourPalettes(), s);
    EXPECT_EQ(s->urlFormattedQuery(), "uti=public.jpeg&") << "the receiver never changes";
}

} // namespace
