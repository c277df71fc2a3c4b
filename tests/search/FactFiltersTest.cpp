/*
 * Each filter of a search state is asked on its own about plain values: a type, a path, tag lists,
 * a time in seconds or a file path, without documents. The states are read from URL queries, so a
 * case also depends on how the URL form is parsed. The last test joins two states with AND and
 * compares the URL text of the result. Tag matching follows the registered defaults, which the
 * fixture sets again around each test, so a test may change them freely.
 */
#include "SearchStateFixture.h"

#include "search/ZBSearchState.h"
#include "search/ZBSearchStateKeys.h"
#include "support/TestSupport.h"

#include <QDateTime>
#include <QDir>

namespace {

using FactFilters = SearchStateTest;

ZBTagNameRef type(const QString& uti)
{
    return ZBTagName::tagNameForUTITag(uti);
}

// User tags and keywords of a case both go through this one conversion, so a difference in the
// result comes from which argument a list is passed as, not from how it was made.
ZBTagNameList tags(const QStringList& texts)
{
    return ZBTagName::tagNamesForUserEnteredTags(texts, true);
}

TEST_F(FactFilters, FileTypes)
{
    // A type with the tree_ prefix takes in the types beneath it, while a plain type matches
    // itself: public.jpeg does not let a GIF pass. Exclusion wins over inclusion, so a GIF fails
    // although it lies under public.image. A state without types lets the text file pass.
    const struct {
        QString url;
        QString uti;
        bool passes;
    } cases[] = {
        {"", "public.plain-text", true},
        {"uti=tree_public.image&SaveStateKey_FileUTIsToExclude=com.compuserve.gif&", "public.jpeg", true},
        {"uti=tree_public.image&SaveStateKey_FileUTIsToExclude=com.compuserve.gif&", "com.compuserve.gif", false},
        {"uti=tree_public.image&SaveStateKey_FileUTIsToExclude=com.compuserve.gif&", "public.plain-text", false},
        {"uti=public.jpeg&", "com.compuserve.gif", false},
        {"uti=public.jpeg&", "public.jpeg", true},
        {"SaveStateKey_FileUTIsToExclude=tree_public.image&", "public.png", false},
        {"SaveStateKey_FileUTIsToExclude=tree_public.image&", "public.plain-text", true},
        {"uti=com.nembic.inconsistentNoFiles&", "public.jpeg", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(state(c.url)->passesFileType(type(c.uti)), c.passes) << qPrintable(c.url + " " + c.uti);
}

TEST_F(FactFilters, Folders)
{
    const QString home = VoskTest::homeFolder();
    // The folders must exist before the states are asked. A missing constraint folder drops out,
    // and with none left any path would pass, which would break the EXPECT_FALSE checks below.
    ASSERT_TRUE(QDir(home).mkpath("A/B/C"));
    const ZBSearchStateRef root = state("con=/&");
    EXPECT_TRUE(root->passesConstraintFolders(home + "/x.jpg"));
    // With fi=1 the folder itself and its direct children pass, and anything deeper fails: A and
    // A/B are in, A/B/C is out.
    const ZBSearchStateRef listing = state("con=" + home + "/A&fi=1&");
    EXPECT_TRUE(listing->passesConstraintFolders(home + "/A/B"));
    EXPECT_TRUE(listing->passesConstraintFolders(home + "/A"));
    EXPECT_FALSE(listing->passesConstraintFolders(home + "/A/B/C"));
    // A sibling whose name merely begins with the folder's name is not inside it, so the
    // comparison has to respect the path separator.
    EXPECT_FALSE(listing->passesConstraintFolders(home + "/AB"));
    const ZBSearchStateRef deep = state("con=" + home + "/A&");
    EXPECT_TRUE(deep->passesConstraintFolders(home + "/A/B/C"));
    EXPECT_FALSE(deep->passesConstraintFolders(home + "/AB/C"));
    // While a constraint stands, an empty path lies in no folder and fails.
    EXPECT_FALSE(deep->passesConstraintFolders(""));
    // Nested folders reduce to the outer one; a folder that does not exist drops out.
    bool rootFound = true;
    // The flag starts as true so that the check after the call proves the call itself clears it
    // when the root is not among the folders. The folder that remains carries a trailing slash.
    EXPECT_EQ(state("con=" + home + "/A/B," + home + "/A," + home + "/missing&")->optimizedConstraintFolders(&rootFound),
              QStringList{home + "/A/"});
    EXPECT_FALSE(rootFound);
    EXPECT_TRUE(state("con=" + home + "/missing&")->passesConstraintFolders("/anything")) << "nothing left: no constraint";
    EXPECT_TRUE(state("con=/nowhere&fl=/x&")->passesConstraintFolders("/elsewhere")) << "file lists are their own scope";
}

TEST_F(FactFilters, DirectChildrenOfTheRoot)
{
    // The folder list is empty here, so the answer rests on the flag and the depth. With the flag
    // set, the root and /home pass, while /home/me is one level too deep.
    EXPECT_TRUE(ZBSearchState::pathInOptimizedFolderArrayNotDeep({}, "/", true));
    EXPECT_FALSE(ZBSearchState::pathInOptimizedFolderArrayNotDeep({}, "/", false));
    EXPECT_TRUE(ZBSearchState::pathInOptimizedFolderArrayNotDeep({}, "/home", true));
    EXPECT_FALSE(ZBSearchState::pathInOptimizedFolderArrayNotDeep({}, "/home/me", true));
}

TEST_F(FactFilters, Tags)
{
    // Every search tag must be found, so Beach,sun fails on a file with beach alone. A match
    // ignores case and may come from the user tags or the keywords, whereas the tagged and
    // untagged flags look at user tags alone.
    const struct {
        QString url;
        QStringList user;
        QStringList keywords;
        bool passes;
    } cases[] = {
        {"wt=Beach&", {"beach"}, {}, true},
        {"wt=Beach&", {}, {"BEACH"}, true},
        {"wt=Beach,sun&", {"beach"}, {}, false},
        {"wt=Caf%C3%A9&", {"cafe\u0301"}, {}, true},   // composed and decomposed spellings agree
        {"wt=a&notags=1&", {"a"}, {}, true},            // search tags win over the untagged flag
        {"notags=1&", {"a"}, {}, false},
        {"notags=1&", {}, {"k"}, true},                 // keywords are not tags for the flag
        {"tagged=1&", {}, {"k"}, false},
        {"tagged=1&", {"a"}, {}, true},
        {"ex=Sun&", {"sun"}, {}, false},
        {"ex=Sun&", {}, {"sun"}, false},
        {"ex=Sun&", {"moon"}, {}, true},
        {"ex=a&wt=a&", {"a"}, {}, false},
    };
    for (const auto& c : cases) {
        const ZBSearchStateRef s = state(c.url);
        // Both answers must hold. With ex=a and wt=a the tag a satisfies the search but also
        // triggers the exclusion, so the file fails.
        const bool passes = s->passesExcludeTags(tags(c.user), tags(c.keywords)) && s->passesTags(tags(c.user), tags(c.keywords));
        EXPECT_EQ(passes, c.passes) << qPrintable(c.url + " " + c.user.join(",") + "/" + c.keywords.join(","));
    }
}

TEST_F(FactFilters, KeywordsCountOnlyWhenTheDefaultSaysSo)
{
    // With the keyword source off, a keyword can neither satisfy a search tag nor trigger an
    // exclusion.
    setTagSources(true, false);
    EXPECT_FALSE(state("wt=beach&")->passesTags({}, tags({"beach"})));
    EXPECT_TRUE(state("ex=beach&")->passesExcludeTags({}, tags({"beach"})));
}

TEST_F(FactFilters, DatesAndFileLists)
{
    // ts=10 and te=2 span the time from ten to two days ago. Each time tested against that window
    // is at least a day from its edges, so the moments that pass between reading the clock and the
    // check cannot change an answer.
    const double now = double(QDateTime::currentSecsSinceEpoch());
    const ZBSearchStateRef window = state("ts=10&te=2&");
    EXPECT_TRUE(window->passesDateRange(now - 5 * 86400));
    EXPECT_FALSE(window->passesDateRange(now - 11 * 86400));
    EXPECT_FALSE(window->passesDateRange(now - 86400));
    EXPECT_TRUE(state("te=2&")->passesDateRange(now)) << "an end without a start is no window";
    EXPECT_TRUE(state("ts=1&")->passesDateRange(now - 3600));

    EXPECT_TRUE(state("fl=/a,/b&")->passesFileList("/b"));
    EXPECT_FALSE(state("fl=/a,/b&")->passesFileList("/c"));
    EXPECT_TRUE(state("")->passesFileList("/c"));
}

TEST_F(FactFilters, ANDMerge)
{
    // The two sides are not interchangeable: on a tie the receiver's folders stay, and so does its
    // rating. Tags that differ in case count as one, dates narrow to the later start, and colours
    // are simply appended, which is why 1 appears twice. File lists without a common file become
    // the type that matches nothing, because a state without a file list lets every path pass.
    const struct {
        const char* name;
        QString receiver;
        QString argument;
        QString merged;
    } cases[] = {
        {"empty argument", "wt=a&", "", "wt=a&"},
        {"empty receiver", "", "wt=a&", "wt=a&"},
        {"tags", "wt=a,B&", "wt=b,c&", "wt=a,b,c&"},
        {"search tag beats exclude", "wt=beach&", "ex=Beach,sun&", "ex=sun&wt=beach&"},
        {"date windows", "te=2&ts=10&", "ts=5&", "te=2&ts=5&"},
        {"types", "uti=tree_public.image&", "uti=public.jpeg&", "uti=public.jpeg&"},
        {"disjoint types", "uti=public.jpeg&", "uti=com.compuserve.gif&", "uti=com.nembic.inconsistentNoFiles&"},
        {"pseudo types unite", "uti=ZBExtensionSearch_jpg&", "uti=public.png&", "uti=public.png,ZBExtensionSearch_jpg&"},
        {"deeper folders win", "con=/a&", "con=/a/b&", "con=/a/b&"},
        {"receiver's folders on a tie", "con=/x&", "con=/a&", "con=/x&"},
        {"colours receiver first", "clr=1&", "clr=2,1&", "clr=1,2,1&"},
        {"rating of the receiver", "rat=%3E%3D2&wt=a&", "rat=%3E%3D4&", "rat=%3E%3D2&wt=a&"},
        {"flags", "deep=1&wt=a&", "bun=1&tagged=1&", "bun=1&deep=1&tagged=1&wt=a&"},
        {"untagged flag stays beside tags", "notags=1&", "wt=a&", "notags=1&wt=a&"},
        {"common files", "fl=/a,/b&", "fl=/b,/c&", "fl=/b&"},
        {"disjoint files match nothing", "fl=/a&", "fl=/b&", "uti=com.nembic.inconsistentNoFiles&"},
    };
    for (const auto& c : cases) {
        const ZBSearchStateRef merged = state(c.receiver)->searchStateWithAND(*state(c.argument));
        EXPECT_EQ(merged->urlFormattedQuery(), c.merged) << c.name;
    }
    // Beyond the URL text, the merged state must act as empty: it reports itself inconsistent and
    // turns away an ordinary type.
    const ZBSearchStateRef nothing = state("fl=/a&")->searchStateWithAND(*state("fl=/b&"));
    EXPECT_TRUE(nothing->utiIsInconsistent());
    EXPECT_FALSE(nothing->passesFileType(type("public.jpeg")));
}

} // namespace
