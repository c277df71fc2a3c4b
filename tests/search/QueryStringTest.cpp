/*
 * The exact query text a search state writes for the index is fixed here, and the written forms
 * are also run through the query compiler. States are built by chaining calls that each return a
 * further state, starting from a blank one. The clauses are joined with && inside outer
 * parentheses, and the one that hides system files comes last when present. The later tests cover
 * the tag sources, file extensions in typed text, raw queries that do not parse, and the folders
 * to search.
 */
#include "SearchStateFixture.h"

#include "platform/mdindex/query/MDQuery.h"
#include "search/ZBPredicateBuilder.h"
#include "search/ZBSearchState.h"
#include "filetypes/ZBFileType.h"

namespace {

using QueryStrings = SearchStateTest;

// Most expected queries end with this clause. It is absent when only tagged files are wanted or
// when a constraint folder lies in a Library folder.
const QString kNoSystem = "(kMDItemSupportFileType != MDSystemFile)";

// By default the text is looked for in names alone; contents and meta add their clauses. The
// fixture class is named because this free function stands outside it.
ZBSearchStateRef typed(const QString& text, bool contents = false, bool meta = false)
{
    return SearchStateTest::blank()->searchStateWithNewSearchString(text, contents, meta, true);
}

ZBTagNameList types(const QStringList& utis)
{
    return ZBTagName::arrayOfUTIsToZBTagNames(utis);
}

// Text from the user is escaped inside its quotes, so a quote cannot end the string and a star
// stays a plain character. A rating such as >=4 is written as an operator and number, but anything
// else becomes a quoted string to compare with. Text after mdq: is the exception and goes in as
// typed.
TEST_F(QueryStrings, StateClauses)
{
    // A single letter matches the start of a name, as in a*, but two words or a longer word match
    // anywhere, as in *cat*. A start date gets an extra hour: 1 day gives 86400 + 3600 = 90000
    // seconds and 2 days give 176400, while an end of 0.5 days is exactly 43200. Wanted types are
    // joined with || in the order given; excluded ones are joined with && and regrouped, tree
    // types first. The colour entry xs.1.2.t5b1 adds no clause.
    const struct {
        const char* name;
        ZBSearchStateRef state;
        QString query;
    } cases[] = {
        {"blank", blank(), QString()},
        {"tag", blank()->searchStateByAddingTag("beach"),
         "(((kXVUserTags == \"beach\"cd) || (kMDItemKeywords == \"beach\"cd)) && " + kNoSystem + ")"},
        {"exclude tag", blank()->searchStateByAddingTag("a")->searchStateByAddingExcludeTag("b"),
         "(((kXVUserTags == \"a\"cd) || (kMDItemKeywords == \"a\"cd)) && ((kXVUserTags != \"b\"cd) && "
         "(kMDItemKeywords != \"b\"cd)) && " + kNoSystem + ")"},
        {"tag with quote and star", blank()->searchStateByAddingTag("say \"hi\" *"),
         "(((kXVUserTags == \"say \\\"hi\\\" \\*\"cd) || (kMDItemKeywords == \"say \\\"hi\\\" \\*\"cd)) && " + kNoSystem + ")"},
        {"tagged only", blank()->searchStateWithNewTaggedFiles(true),
         "((kXVUserTags == *) || (kMDItemKeywords == *))"},   // tagged documents are shown everywhere
        {"word", typed("cat", true, true),
         "((kMDItemDisplayName == \"*cat*\"cd || * == \"cat*\"cdw || kMDItemTextContent == \"cat*\"cdw) && " + kNoSystem + ")"},
        {"one letter", typed("a"), "((kMDItemDisplayName == \"a*\"cd) && " + kNoSystem + ")"},
        {"one letter of two words", typed("a b"),
         "(((kMDItemDisplayName == \"*a*\"cd) && (kMDItemDisplayName == \"*b*\"cd)) && " + kNoSystem + ")"},
        {"tag: with quoted words", typed("tag:\"red car\""),
         "(((kMDItemXVUserTags == \"red car\"cd) || (kMDItemKeywords == \"red car\"cd)) && " + kNoSystem + ")"},
        {"rating:", typed("rating:>=4"), "((kMDItemStarRating >=4) && " + kNoSystem + ")"},
        {"rating: injection", typed("rating:1)||(kMDItemFSName==*"),
         "((kMDItemStarRating == \"1)||(kMDItemFSName==\\*\") && " + kNoSystem + ")"},
        {"name:", typed("name:x"), "((kMDItemDisplayName == \"*x*\"cd) && " + kNoSystem + ")"},
        {"mdq: alone", typed("mdq:"), kNoSystem},
        {"mdq:", typed("mdq:kMDItemFSName == \"a\""), "((kMDItemFSName == \"a\") && " + kNoSystem + ")"},
        {"date from", blank()->searchStateByAddingTag("t")->searchStateWithNewDateRange(1, std::nullopt),
         "((kMDItemContentModificationDate > $time.now(-90000)) && ((kXVUserTags == \"t\"cd) || (kMDItemKeywords == "
         "\"t\"cd)) && " + kNoSystem + ")"},
        {"date window", typed("x")->searchStateWithNewDateRange(2, 0.5),
         "((kMDItemDisplayName == \"x*\"cd) && (kMDItemContentModificationDate > $time.now(-176400) && "
         "kMDItemContentModificationDate < $time.now(-43200)) && " + kNoSystem + ")"},
        {"end without start", blank()->searchStateByAddingTag("t")->searchStateWithNewDateRange(std::nullopt, 3),
         "(((kXVUserTags == \"t\"cd) || (kMDItemKeywords == \"t\"cd)) && " + kNoSystem + ")"},
        {"types", blank()->searchStateWithNewUTIs(types({"tree_public.image", "public.jpeg", "ZBExtensionSearch_jpg",
                                                         "ZBkMDItemKind_JPEG image", "dyn.ah62d4rv4ge80yc"})),
         "(((kMDItemContentTypeTree == \"public.image\") || (kMDItemContentType == \"public.jpeg\") || (kMDItemFSName == "
         "\"*.jpg\"c) || (kMDItemKind == \"JPEG image\") || (kMDItemContentType == \"*v4ge80yc\")) && " + kNoSystem + ")"},
        {"excluded types", blank()->searchStateByAddingTag("t")->searchStateWithNewExcludeUTIs(
                               types({"public.jpeg", "tree_public.movie", "ZBExtensionSearch_gif", "ZBkMDItemKind_Folder",
                                      "a\") || (kMDItemFSName == *"})),
         "(((kXVUserTags == \"t\"cd) || (kMDItemKeywords == \"t\"cd)) && (kMDItemContentTypeTree != \"public.movie\") && "
         "(kMDItemContentType != \"public.jpeg\") && (kMDItemFSName != \"*.gif\"c) && (kMDItemKind != \"Folder\") && "
         "(kMDItemContentType != \"a\\\") || (kMDItemFSName == \\*\") && " + kNoSystem + ")"},
        {"colours", blank()->searchStateByAddingTag("t")->searchStateWithColours({"alpha", "12", "xs.1.2.t5b1"}),
         "(((kXVUserTags == \"t\"cd) || (kMDItemKeywords == \"t\"cd)) && (kNembicPalette == \"a*\") && "
         "(kNembicPalette == \"*.12.*\") && " + kNoSystem + ")"},
        {"rating", blank()->searchStateByAddingTag("t")->searchStateWithNewRating(">=3"),
         "(((kXVUserTags == \"t\"cd) || (kMDItemKeywords == \"t\"cd)) && (kMDItemStarRating >=3) && " + kNoSystem + ")"},
        {"rating injection", blank()->searchStateByAddingTag("t")->searchStateWithNewRating("1) || (kMDItemFSName == *"),
         "(((kXVUserTags == \"t\"cd) || (kMDItemKeywords == \"t\"cd)) && (kMDItemStarRating == \"1) || (kMDItemFSName == "
         "\\*\") && " + kNoSystem + ")"},
        {"file list without text", blank()->searchStateWithNewFileList(QStringList{"/a"}), QString()},
        {"listing without text", blank()->searchStateWithNewFinderListing(true, false), QString()},
        {"library folder shows system files",
         blank()->searchStateByAddingTag("t")->searchStateWithNewContstraintFolders({"/home/me/Library/x"}),
         "((kXVUserTags == \"t\"cd) || (kMDItemKeywords == \"t\"cd))"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.state->mdQueryString(), c.query) << c.name;
        // A null query means there is nothing to ask the index, as with a file list without text,
        // so there is nothing to compile. For the rest, compiling shows that the expected text is
        // itself valid, which comparing strings cannot show.
        if (!c.query.isNull()) {
            EXPECT_TRUE(MDQuery::compile(c.query).ok()) << c.name;
        }
    }
}

TEST_F(QueryStrings, TagSourcesFollowTheDefaults)
{
    // With keywords off, only the user tag half of the clause remains. The Library folder also
    // removes the system file clause, so the tag clause stands alone in the outer parentheses.
    setTagSources(true, false);
    EXPECT_EQ(blank()->searchStateByAddingTag("beach")->searchStateWithNewContstraintFolders({"/x/Library"})->mdQueryString(),
              "((kXVUserTags == \"beach\"cd))");
    // With both sources off the tag has no attribute to be compared with, so its clause disappears
    // and the system file clause is all that is left.
    setTagSources(false, false);
    EXPECT_EQ(blank()->searchStateByAddingTag("beach")->mdQueryString(), kNoSystem);
}

TEST_F(QueryStrings, ExtensionsOfTheTypedText)
{
    QStringList jpegTypes;
    EXPECT_EQ(ZBPredicateBuilder::stripExtensionIfLooksGood("beach.jpg", &jpegTypes), "beach");
    // This must stop the test when it fails, because first() below needs an element.
    ASSERT_FALSE(jpegTypes.isEmpty());
    EXPECT_EQ(jpegTypes, ZBFileType::allUTIsForExtension("jpg", false));
    // The expected type clause comes from the builder itself, so the test does not depend on which
    // type is listed first for the extension.
    const QString jpegClause = ZBPredicateBuilder::mdSearchForUTI(jpegTypes.first());

    const QString withWord = typed("beach.jpg")->mdQueryString();
    EXPECT_TRUE(withWord.startsWith("((kMDItemDisplayName == \"*beach*\"cd) && ")) << qPrintable(withWord);
    EXPECT_TRUE(withWord.contains(jpegClause));
    // Nothing stands before the dot, so there is no name to look for and the type clause has to
    // carry the search.
    const QString dotOnly = typed(".jpg")->mdQueryString();
    EXPECT_FALSE(dotOnly.contains("kMDItemDisplayName")) << qPrintable(dotOnly);
    EXPECT_TRUE(dotOnly.contains(jpegClause));

    // Text that reads like a web or mail address, holds a double slash, or ends in something not
    // accepted as a file extension comes back whole, and the type list stays empty.
    for (const QString& kept : {QString("www.example.jpg"), QString("me@host.jpg"), QString("a//b.jpg"),
                                QString("site.com"), QString("file.qqqunknown")}) {
        QStringList none;
        EXPECT_EQ(ZBPredicateBuilder::stripExtensionIfLooksGood(kept, &none), kept);
        EXPECT_TRUE(none.isEmpty()) << qPrintable(kept);
    }
}

TEST_F(QueryStrings, ARawQueryThatDoesNotParseIsRefusedCleanly)
{
    // The state passes the raw text on unchanged, unbalanced bracket included. Finding the error
    // is left to the compiler, which must return a message rather than a usable query.
    const QString query = typed("mdq:kMDItemFSName == (")->mdQueryString();
    EXPECT_EQ(query, "((kMDItemFSName == () && " + kNoSystem + ")");
    const MDQuery::CompileResult compiled = MDQuery::compile(query);
    EXPECT_FALSE(compiled.ok());
    EXPECT_FALSE(compiled.error.message.isEmpty());
}

TEST_F(QueryStrings, Scope)
{
    // A blank state names no folders of its own; the default scope is a separate value and keeps
    // the tilde unexpanded.
    EXPECT_TRUE(blank()->searchFoldersWhereSpotlightWorks().isEmpty());
    // The token for everywhere is replaced by the one for the indexed folders, while ordinary
    // folders go through unchanged and in order.
    EXPECT_EQ(blank()->searchStateWithNewContstraintFolders({"ZBQueryScopeEverywhere"})->searchFoldersWhereSpotlightWorks(),
              QStringList{"ZBPrefLoc"});
    EXPECT_EQ(blank()->searchStateWithNewContstraintFolders({"/a", "/b"})->searchFoldersWhereSpotlightWorks(),
              (QStringList{"/a", "/b"}));
    EXPECT_EQ(ZBSearchState::defaultScope(), QStringList{"~"});
}

} // namespace
