// Every query string the browser writes, and the edge cases of the language, evaluated on the
// fixture items: the names of the items each one matches.

#include "MDQueryFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

using MDQueryFixture::Items;
using MDQueryFixture::kNow;

namespace {

using Names = std::set<QString>;

// The query is a view that owns no characters, so a row built from a local QString holds good just
// as long as that string lives; the literals live for the whole run.
struct Row {
    const char* what;
    QStringView query;
    Names expected;
};

// Nine names, the full result of a query such as `* == *`. Sets compare by content, so the order
// given here has no effect. An item added to the fixture belongs here too, or the rows built on
// the complement would meet a name they do not expect.
const Names kEveryItem{"beach", "cafe", "system", "notes", "story", "bobcat", "quotes", "empty", "folder"};

// Writes the result of a negation as its complement: leaving out beach and cafe gives the other
// seven names. erase ignores a name that is not in the set, so a misspelt one leaves the
// expectation too large and the row fails.
Names everyItemBut(std::initializer_list<QString> left)
{
    Names names = kEveryItem;
    for (const QString& name : left)
        names.erase(name);
    return names;
}

// Names come out in the set's sorted order, so the two sets of a failure message can be compared
// by eye; an empty set prints as {}.
std::string show(const Names& names)
{
    QStringList list(names.begin(), names.end());
    return ("{" + list.join(", ") + "}").toStdString();
}

// Uses EXPECT rather than ASSERT, so one failing row does not hide the rows after it. The row's
// description heads the message because the failure location is the same for every row.
void expectRows(const Items& items, const std::vector<Row>& rows)
{
    for (const Row& row : rows) {
        const QString query = row.query.toString();
        // A query that does not compile gives a set holding its error text instead of item names.
        // That makes a syntax error visible as an ordinary mismatch, and lets a row expect a
        // particular error.
        const Names got = items.matching(query);
        // The query is cut to 200 characters for the message, since some rows carry texts as long
        // as the size limit.
        EXPECT_EQ(got, row.expected) << row.what << "\n  query: " << query.left(200).toStdString()
                                     << "\n  got: " << show(got) << "\n  expected: " << show(row.expected);
    }
}

class MDQueryGolden : public ::testing::Test {
protected:
    // Must stay declared before items, which keeps a reference to it: members are built in
    // declaration order and destroyed in reverse, so the registry exists for the whole life of the
    // items. Each test gets a new pair.
    MDAttributeRegistry registry;
    Items items{registry};
};

TEST_F(MDQueryGolden, QueriesTheBrowserWrites)
{
    // The dates hang on the fixture clock of 1,800,000,000: `$time.now(-90000)` is 25 hours back,
    // at 1,799,910,000, and the window from -950400 to -86400 runs from 11 days to one day back
    // with both ends excluded. A `!=` clause also passes items without the attribute, so the
    // images without a palette are the four images less beach and cafe. Of the escapes, `\\\"`
    // reaches the parser as `\"`, a quote within the text, and `\\\\` as `\\`, a single backslash
    // in the value.
    expectRows(items, {
        {"all images", u"(kMDItemContentTypeTree == \"public.image\")", {"beach", "cafe", "system", "quotes"}},
        {"all images without system files",
         u"(kMDItemContentTypeTree == \"public.image\") && (kMDItemSupportFileType != MDSystemFile)",
         {"beach", "cafe", "quotes"}},
        {"tag in user tags or keywords",
         u"(((kXVUserTags == \"beach\"cd) || (kMDItemKeywords == \"beach\"cd)) && (kMDItemSupportFileType != MDSystemFile))",
         {"beach", "cafe"}},
        {"tag in user tags only", u"((kXVUserTags == \"beach\"cd))", {"beach"}},
        {"exclude tag", u"((kXVUserTags != \"beach\"cd && kMDItemKeywords != \"beach\"cd))",
         everyItemBut({"beach", "cafe"})},
        {"tag: word", u"((kMDItemXVUserTags == \"beach\"cd || kMDItemKeywords == \"beach\"cd))", {"beach", "cafe"}},
        {"word with metadata and contents",
         u"(kMDItemDisplayName == \"*cat*\"cd || * == \"cat*\"cdw || kMDItemTextContent == \"cat*\"cdw)",
         {"system", "story", "bobcat"}},
        {"short word", u"(kMDItemDisplayName == \"b*\"cd)", {"beach", "bobcat"}},
        {"short word, nothing", u"(kMDItemDisplayName == \"a*\"cd)", {}},
        {"name: word", u"(kMDItemDisplayName == \"*day.j*\"cd)", {"beach"}},
        {"rating text", u"(kMDItemStarRating >=4)", {"beach", "bobcat"}},
        {"date window from one day ago", u"(kMDItemContentModificationDate > $time.now(-90000))", {"beach", "system"}},
        {"date window with an end",
         u"(kMDItemContentModificationDate > $time.now(-950400) && kMDItemContentModificationDate < $time.now(-86400))",
         {"cafe", "notes"}},
        {"extension", u"(kMDItemFSName == \"*.jpg\"c)", {"beach"}},
        {"kind", u"(kMDItemKind == \"JPEG image\")", {"beach"}},
        {"dynamic type tail", u"(kMDItemContentType == \"*c6dmqk12\")", {"bobcat"}},
        {"tree type", u"(kMDItemContentTypeTree == \"public.text\")", {"notes", "story"}},
        {"other type", u"(kMDItemContentType == \"public.png\")", {"cafe"}},
        {"excluded type tree, bare", u"(kMDItemContentTypeTree != public.image)",
         {"notes", "story", "bobcat", "empty", "folder"}},
        {"excluded type, bare", u"(kMDItemContentType != public.jpeg)", everyItemBut({"beach"})},
        {"colour index", u"(kNembicPalette == \"*.12.*\")", {"beach", "cafe"}},
        {"colour alpha", u"(kNembicPalette == \"a*\")", {"cafe"}},
        {"tagged only", u"((kXVUserTags == *) || (kMDItemKeywords == *))", {"beach", "cafe", "bobcat", "quotes"}},
        {"tagged only, user tags", u"(kXVUserTags == *)", {"beach", "bobcat", "quotes"}},
        {"old tag key upgrade", u"((kXVUserTags == *) && (kMDItemXVUserTags != *))", {"bobcat", "quotes"}},
        {"attribute cache", u"(kMDItemStarRating == *)", {"beach", "cafe", "bobcat"}},
        {"images without a palette", u"(kMDItemContentTypeTree == \"public.image\") && (kNembicPalette != *)",
         {"system", "quotes"}},
        {"old palettes", u"(kXVPalette == *)", {}},
        {"folder search",
         u"(kMDItemContentType == \"public.folder\") && (kMDItemSupportFileType != MDSystemFile) && (kMDItemDisplayName == \"*pic*\"cd)",
         {"folder"}},
        {"escaped double quotes", u"(kXVUserTags == \"say \\\"cheese\\\"\"cd)", {"quotes"}},
        {"escaped backslash", u"(kXVUserTags == \"c:\\\\temp\"c)", {"quotes"}},
    });
}

// Parenthesised texts joined by an operator (as a subset joins its own text to its parent's)
// match as the sets of their parts combine, however the groups nest: a chain inside a chain of
// the same operator joins it, one of the other operator stays a group of its own.
TEST_F(MDQueryGolden, GroupsCombineAsTheirMatchesDo)
{
    // At their top level tagged and images are `&&` chains, rated is an `||` chain and named is
    // one comparison, so the rows can nest chains of the same operator and of different ones.
    // rated has no brackets of its own and needs group() before an `&&`, which would otherwise
    // bind to its second comparison alone.
    const QString tagged = u"((kXVUserTags == \"beach\"cd) || (kMDItemKeywords == \"beach\"cd)) && (kMDItemSupportFileType != MDSystemFile)"_qs;
    const QString images = u"(kMDItemContentTypeTree == \"public.image\") && (kMDItemSupportFileType != MDSystemFile)"_qs;
    const QString rated = u"kMDItemStarRating >= 4 || kMDItemContentTypeTree == \"public.text\""_qs;
    const QString named = u"kMDItemDisplayName == \"b*\"cd"_qs;
    // set_intersection needs both inputs sorted alike, which two std::set of the same type are.
    // Its output comes in ascending order, so the end of the result is the right insertion hint.
    const auto both = [](const Names& a, const Names& b) {
        Names out;
        std::set_intersection(a.begin(), a.end(), b.begin(), b.end(), std::inserter(out, out.end()));
        return out;
    };
    // A name found in both sets comes out once, as an item matched by both sides of an `||` must.
    const auto either = [](const Names& a, const Names& b) {
        Names out;
        std::set_union(a.begin(), a.end(), b.begin(), b.end(), std::inserter(out, out.end()));
        return out;
    };
    const auto group = [](const QString& text) { return u'(' + text + u')'; };
    // Expectations are built from the parts' own results, taken through the same evaluator. The
    // rows therefore test how groups combine, while the other tests pin what a single comparison
    // finds.
    const auto match = [this](const QString& text) { return items.matching(text); };
    // Traced for (rated || named) && images: rated gives beach, bobcat, notes and story, named
    // gives beach and bobcat, so their union is the same four; images gives beach, cafe and
    // quotes, which leaves beach. Had the inner group been dissolved into the outer chain, `&&`
    // would have bound to named alone and the result would still hold bobcat, notes and story. The
    // last row doubles the brackets, which must change nothing.
    const std::vector<std::pair<QString, Names>> rows = {
        {group(tagged) + " && " + group(images), both(match(tagged), match(images))},
        {group(images) + " && " + group(tagged), both(match(images), match(tagged))},
        {group(tagged) + " || " + group(rated), either(match(tagged), match(rated))},
        {group(rated) + " && " + group(named), both(match(rated), match(named))},
        {group(rated) + " || " + group(named), either(match(rated), match(named))},
        {group(group(rated) + " || " + group(named)) + " && " + group(images),
         both(either(match(rated), match(named)), match(images))},
        {group(group(tagged) + " && " + group(images)) + " && " + group(rated),
         both(both(match(tagged), match(images)), match(rated))},
        {group(rated) + " || " + group(group(named) + " && " + group(images)),
         either(match(rated), both(match(named), match(images)))},
        {"((" + rated + ")) || ((" + named + "))", either(match(rated), match(named))},
    };
    for (const auto& [text, expected] : rows) {
        const Names got = items.matching(text);
        EXPECT_EQ(got, expected) << text.toStdString() << "\n  got: " << show(got) << "\n  expected: " << show(expected);
    }
    // None of the parts matches everything or nothing here, or the rows would prove little.
    for (const QString& part : {tagged, images, rated, named}) {
        // The parts find two, three, four and two of the nine items. With an empty part an `&&`
        // row would give nothing whatever its other side did, and with a full one an `||` row
        // would give everything.
        EXPECT_FALSE(match(part).empty()) << part.toStdString();
        EXPECT_NE(match(part), kEveryItem) << part.toStdString();
    }
}

TEST_F(MDQueryGolden, ModifiersAndWildcards)
{
    // Texts are compared decomposed, so an accented e is the letter followed by a combining mark.
    // `Cafe*` without d must not match there, because the wildcard would begin with the mark that
    // belongs to the e. The keyword of cafe differs from `beach` in both case and accent: c alone
    // and d alone fail, and cd finds it in the browser's queries. `*cats`w finds notes by its
    // contents, yet the `*` attribute with cats does not, since it leaves contents out.
    expectRows(items, {
        {"case kept", u"(kXVUserTags == \"beach\")", {}},
        {"c ignores case only", u"(kMDItemKeywords == \"beach\"c)", {}},
        {"d ignores diacritics only", u"(kMDItemKeywords == \"beach\"d)", {}},
        {"d with the right case", u"(kMDItemKeywords == \"Beach\"d)", {"cafe"}},
        {"composed needle, c", u"(kMDItemDisplayName == \"CAF\u00c9 CR\u00c8ME.PNG\"c)", {"cafe"}},
        {"decomposed needle, composed value", u"(kMDItemDisplayName == \"Cafe\u0301 cre\u0300me.png\")", {"cafe"}},
        {"a letter's accent is not swallowed by a wildcard", u"(kMDItemDisplayName == \"Cafe*\")", {}},
        {"... unless d", u"(kMDItemDisplayName == \"Cafe*\"d)", {"cafe"}},
        {"wildcards in the middle", u"(kMDItemFSName == \"B*D*.*G\")", {"beach"}},
        {"several wildcards, accented letters differ", u"(kMDItemFSName == \"*e*e*\")", {}},
        {"several wildcards, accents ignored", u"(kMDItemFSName == \"*e*e*\"d)", {"cafe"}},
        {"no wildcard is whole text", u"(kMDItemFSName == \"cat\")", {}},
        {"empty needle", u"(kMDItemFSName == \"\")", {}},
        {"w whole word", u"(kMDItemTextContent == \"cat\"cw)", {"story"}},
        {"w not inside a word", u"(kMDItemTextContent == \"at\"w)", {}},
        {"w case kept", u"(kMDItemTextContent == \"cat\"w)", {}},
        {"w leading wildcard ends a word", u"(kMDItemTextContent == \"*cats\"w)", {"notes"}},
        {"any attribute skips paths and contents", u"(* == \"cats\"cdw)", {"bobcat"}},
        {"escaped star is literal", u"(kXVUserTags == \"50% \\*off\\*\")", {"quotes"}},
        {"escaped text before a wildcard", u"(kXVUserTags == \"C:\\\\t*\")", {"quotes"}},
        {"ordering on text", u"(kMDItemFSName > \"s\")", {"story", "empty"}},
        {"ordering on folded text", u"(kMDItemFSName >= \"p\"c)", {"story", "empty", "folder"}},
    });
}

// `a != v` is the negation of `a == v`: true when no element of a list equals and when the item
// lacks the attribute. Mismatched types never compare equal.
TEST_F(MDQueryGolden, NegationListsAndTypes)
{
    // One equal element is enough to fail `!=`, so beach drops out over a single tag. A mismatch
    // of types is no match even where the numbers would agree: a rating of 2 is far below
    // `$time.now`, yet that row is empty. In the precedence row `&&` pairs notes.txt with a kind
    // it does not have, which leaves cat.png; read from left to right, the final `&&` would have
    // emptied the whole result.
    expectRows(items, {
        {"!= on a list: no element equals", u"(kXVUserTags != \"family\"c)", everyItemBut({"beach"})},
        {"!= on a one-element list", u"(kXVUserTags != \"wild cats\")", everyItemBut({"bobcat"})},
        {"!= * is absence", u"(kMDItemStarRating != *)", {"system", "notes", "story", "quotes", "empty", "folder"}},
        {"an empty list is absent", u"(kXVUserTags != *)", everyItemBut({"beach", "bobcat", "quotes"})},
        {"text attribute with a number", u"(kMDItemFSName == 5)", {}},
        {"... negated", u"(kMDItemFSName != 5)", kEveryItem},
        {"number attribute with a text", u"(kMDItemStarRating == \"4\")", {}},
        {"integer with a number", u"(kMDItemStarRating == 2)", {"cafe"}},
        {"integers and reals together", u"(kMDItemStarRating >= 1.5)", {"beach", "cafe", "bobcat"}},
        {"$time.now only meets dates", u"(kMDItemStarRating < $time.now)", {}},
        {"&& binds tighter than ||",
         u"kMDItemFSName == \"cat.png\" || kMDItemFSName == \"notes.txt\" && kMDItemKind == \"nothing\"", {"system"}},
        {"free white space", u" \t( kMDItemFSName==\"notes.txt\"\n)  ", {"notes"}},
        {"any attribute exists", u"* == *", kEveryItem},
    });
}

// "*" is the text a user calls the file's own; a number meets a date as seconds since 2001 like every
// other date of the system; a query text's size is bounded in UTF-8 bytes.
TEST_F(MDQueryGolden, AnyTextDatesAsNumbersAndTextSize)
{
    // The first alternative finds quotes and the padded second one finds nothing, so a result of
    // quotes shows that the long text was compiled and evaluated.
    const QString head = u"kMDItemFSName == \"odd.gif\" || kMDItemFSName == \""_qs;
    // Builds a query of the wanted size in UTF-8 bytes. head is ASCII, so its character count is
    // its byte count, and the 1 taken off is the closing quote. The division rounds down, so a
    // fill of two bytes can leave the text one byte short.
    const auto padded = [&](qsizetype bytes, QChar fill, int bytesPerFill) {
        return head + QString((bytes - head.size() - 1) / bytesPerFill, fill) + u'"';
    };
    const QString atLimit = padded(MDQuery::maxTextBytes, u'x', 1);
    const QString overLimit = padded(MDQuery::maxTextBytes + 1, u'x', 1);
    // Fewer characters than the limit, more bytes.
    const QString wideOverLimit = padded(MDQuery::maxTextBytes + 3, QChar(0x00e9), 2);
    // Guards the padding arithmetic: the first text has to sit exactly on the limit, and the wide
    // one has to be below it in characters, or its row could not tell a count of bytes from a
    // count of characters.
    ASSERT_EQ(atLimit.size(), MDQuery::maxTextBytes);
    ASSERT_LT(wideOverLimit.size(), MDQuery::maxTextBytes);
    const Names tooLong{"<error: the query is longer than 64 KB>"};
    // The five items with a modification date. The other four have nothing to compare, so they
    // fail `<` as well as `>`.
    const Names dated{"beach", "cafe", "system", "notes", "story"};

    // The two epochs lie 978,307,200 seconds apart. 821,692,700 since 2001 is therefore
    // 1,799,999,900 since 1970, 100 seconds before kNow, where system lies. 1,799,990,000 read the
    // same way becomes 2,778,297,200, later than every dated item, so `<` finds them all. The
    // padded strings are passed as views and have to outlive this call.
    expectRows(items, {
        {"* finds file names", u"(* == \"odd.gif\")", {"quotes"}},
        {"* finds display names", u"(* == \"Bobcat photo\")", {"bobcat"}},
        {"* finds keywords", u"(* == \"plage\"c)", {"cafe"}},
        {"* finds tags under the old key", u"(* == \"wild cats\")", {"bobcat"}},
        {"* finds tags under the new key", u"(* == \"fiction\"c)", {"story"}},
        {"* finds comments", u"(* == \"roast\"cw)", {"cafe"}},
        {"* finds Finder comments", u"(* == \"minutes\"cw)", {"notes"}},
        {"* skips kinds", u"(* == \"image*\"cdw)", {}},
        {"* skips type identifiers and trees", u"(* == \"public*\"cdw)", {}},
        {"* skips support file types", u"(* == MDSystemFile)", {}},
        {"* skips palette codes", u"(* == \"xs.*\")", {}},
        {"* skips contents", u"(* == \"scatter\"cw)", {}},
        {"a number meets a date as seconds since 2001",
         u"(kMDItemContentModificationDate > 821682800)", {"beach", "system"}},
        {"... to the second", u"(kMDItemContentModificationDate == 821692700)", {"system"}},
        {"seconds since 1970 lie 31 years later", u"(kMDItemContentModificationDate < 1799990000)", dated},
        {"numbers still meet numbers as they are", u"(kMDItemStarRating > 4.5)", {"bobcat"}},
        {"64 KB of text is a query", atLimit, {"quotes"}},
        {"one byte more is refused", overLimit, tooLong},
        {"bytes count, not characters", wideOverLimit, tooLong},
    });
}

TEST_F(MDQueryGolden, TimeComesFromTheInjectedClock)
{
    // The text stays the same and only the clock moves. At kNow + 86000 the bound is kNow - 4000,
    // at kNow + 87000 it is kNow - 3000, which beach no longer passes, and at kNow + 90000 it is
    // kNow itself, which no item is later than.
    const QString query = "(kMDItemContentModificationDate > $time.now(-90000))";
    EXPECT_EQ(items.matching(query, kNow + 86000), (Names{"beach", "system"}));
    EXPECT_EQ(items.matching(query, kNow + 87000), (Names{"system"}));
    EXPECT_EQ(items.matching(query, kNow + 90000), (Names{}));
    // A positive offset reaches forward: the clock stands 25 hours before kNow and the bound one
    // hour after that, at kNow - 86400, so the three oldest dated items match.
    EXPECT_EQ(items.matching("(kMDItemContentModificationDate < $time.now(3600))", kNow - 86400 - 3600),
              (Names{"cafe", "notes", "story"}));
}

} // namespace

// A text is ruled out by the characters it holds before its characters are compared: that must
// never drop a text the comparison matches, in any form, on a list, or in a comparison that is
// not a pattern at all.
TEST(MDQueryText, TextsRuledOutByTheirCharactersAreOnlyThoseThatCannotMatch)
{
    struct Case {
        const char* what;
        QStringList values;   // one: a text; more: a list
        const char16_t* comparison;
        bool expected;
    };
    // These are texts where a check of raw characters could go wrong. U+017F folds to s and U+212A
    // decomposes to K, so both match ASCII needles although the stored text holds no such letter.
    // The elements `ca` and `t` together hold all letters of cat, but no single element equals it.
    // A text that lacks the needle's letters must still satisfy `!=`, and b is less than c without
    // containing one.
    const Case cases[] = {
        {"capitals in the text, c", {"Cat.JPG"}, u"== \"*cat*\"c", true},
        {"capitals in the needle, c", {"bobcat"}, u"== \"*CAT*\"c", true},
        {"capitals without c", {"Cat.JPG"}, u"== \"*cat*\"", false},
        {"the text's accent stripped, d", {"Caf\u00e9"}, u"== \"Cafe*\"d", true},
        {"the needle's accent stripped, d", {"Cafe"}, u"== \"Caf\u00e9\"d", true},
        {"the accent kept", {"Caf\u00e9"}, u"== \"*\u00e9\"", true},
        {"a letter folded to ASCII, c", {"\u017fun"}, u"== \"sun*\"c", true},
        {"a sign decomposed to ASCII", {"\u212a"}, u"== \"K\"", true},
        {"digits", {"IMG_0012.JPG"}, u"== \"*12*\"", true},
        {"punctuation and an escaped star", {"a*b.c"}, u"== \"a\\*b.*\"", true},
        {"outside the basic plane", {"x\U0001F600"}, u"== \"*\U0001F600\"", true},
        {"a word start, dw", {"the Caf\u00e9"}, u"== \"cafe\"cdw", true},
        {"the needle's letters split over a list", {"ca", "t"}, u"== \"cat\"c", false},
        {"one element of a list", {"dog", "CAT"}, u"== \"cat\"c", true},
        {"!= on a text lacking the needle's letters", {"dog"}, u"!= \"*cat*\"c", true},
        {"ordering against letters the text lacks", {"b"}, u"< \"c\"", true},
        {"ordering, folded", {"B"}, u">= \"a\"c", true},
    };
    MDAttributeRegistry registry;
    const MDAttributeId keywords = registry.idFor(u"kMDItemKeywords");
    for (const Case& c : cases) {
        MDItemValues item;
        // A single entry is stored as a plain text and several as a list, so both kinds of value
        // go through the comparison.
        item.set(keywords, c.values.size() == 1 ? MDValue::text(c.values.front()) : MDValue::textList(c.values));
        const QString text = u"kMDItemKeywords "_qs + QString::fromUtf16(c.comparison);
        const MDQuery::CompileResult compiled = MDQuery::compile(text, registry);
        // Has to be an ASSERT, as the query is dereferenced next and a failed compile has none to
        // offer.
        ASSERT_TRUE(compiled.ok()) << c.what << ": " << compiled.error.message.toStdString();
        EXPECT_EQ(compiled.query->matches(item, kNow), c.expected) << c.what << "\n  query: " << text.toStdString();
        // A copy keeps what the original holds.
        const MDItemValues copied = item;
        EXPECT_EQ(compiled.query->matches(copied, kNow), c.expected) << c.what << " (copied)";
    }
}
