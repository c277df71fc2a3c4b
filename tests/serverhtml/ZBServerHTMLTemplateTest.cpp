/*
 * Feeds tables of single template lines to the insert, directive and escaping functions and
 * compares the text returned. Inserts escape the values they put in and directives unescape the
 * text they take out, so the round trip tested last is what lets a value pass through a directive
 * unchanged. Each row is independent, and the row's name or line is printed when it fails.
 */
#include "serverhtml/ZBServerHTMLTemplate.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace ZBServerHTMLTemplate;

namespace {

// A line insert's "no line" shows as this in the table.
const QString kNoLine = QStringLiteral("<no line>");

// Turns the optional result into plain text so that one table can hold both outcomes: a line that
// became empty gives "", a line that is to be dropped gives kNoLine.
QString inserted(const QString& line, const QVariantMap& dict)
{
    return handleInserts(line, dict).value_or(kNoLine);
}

} // namespace

TEST(ZBServerHTMLTemplate, InsertsAreDoneOnceAndEscaped)
{
    struct Case {
        const char* name;
        QString line;
        QVariantMap dict;
        QString expected;
    } cases[] = {
        {"plain", "<h1>^__pageTitle__|</h1>", {{"pageTitle", "Cats & Dogs"}}, "<h1>Cats &amp; Dogs</h1>"},
        {"html in a value", "<p>^__t__|</p>", {{"t", "<script>alert('x')</script>\""}},
         "<p>&lt;script&gt;alert(&apos;x&apos;)&lt;/script&gt;&quot;</p>"},
        {"missing", "a ^__nothing__| b", {}, "a  b"},
        {"empty", "^__t__|", {{"t", ""}}, ""},
        {"number", "^__n__| results", {{"n", 42}}, "42 results"},
        {"list has no text", "^__items__|", {{"items", QVariantList{1}}}, ""},
        {"two inserts", "^__a__|^__b__|", {{"a", "1"}, {"b", "2"}}, "12"},
        {"empty line", "", {{"a", "1"}}, ""},
        {"no marker", "just text __| and ^__ alone", {}, "just text __| and ^__ alone"},
        // Values that hold markers: never scanned again (these looped forever before).
        {"value holds an insert", "^__a__|", {{"a", "^__a__|"}}, "^__a__|"},
        {"value holds an end before a start", "^__a__| ^__b__|", {{"a", "__|x^__"}, {"b", "y"}}, "__|x^__ y"},
        {"value holds a line insert", "^__a__|", {{"a", "^__xLINE__|"}, {"xLINE", "raw"}}, "^__xLINE__|"},
        {"end marker before the start", "__| then ^__a__|", {{"a", "v"}}, "__| then v"},
        {"start without end", "^__a__| ^__b", {{"a", "v"}}, "v ^__b"},
        {"marker text in the key side", "^__^__a__|", {{"^__a", "k"}}, "k"},
        // Line inserts replace the whole line with the value as it is.
        {"line insert", "<td>^__rowLINE__|</td>", {{"rowLINE", "<tr><td>1</td></tr>"}}, "<tr><td>1</td></tr>"},
        {"line insert missing", "x ^__rowLINE__|", {}, kNoLine},
        {"line insert empty", "x ^__rowLINE__|", {{"rowLINE", ""}}, ""},
        {"line insert after an insert", "^__a__| ^__rowLINE__|", {{"a", "1"}, {"rowLINE", "r"}}, "r"},
    };
    // A key runs from the first start marker to the next end marker, so "^__^__a__|" looks up
    // "^__a". Scanning goes on behind the inserted value: with a = "__|x^__" and b = "y", the line
    // "^__a__| ^__b__|" gives "__|x^__ y", and the markers inside the value stay plain text.
    for (const Case& c : cases)
        EXPECT_EQ(inserted(c.line, c.dict), c.expected) << c.name;
}

TEST(ZBServerHTMLTemplate, DirectivesAreTheTrimmedUnescapedTextBetweenTheMarkers)
{
    struct Case {
        const char* line;
        const char* expected;
    } cases[] = {
        {"<!--brelod message?cmd=tagsList brelod-->", "message?cmd=tagsList"},
        {"x<!--brelod \t repeat\t brelod-->y", "repeat"},
        {"<!--brelod message?q=a&amp;b=&lt;c&gt;&amp;lt; brelod-->", "message?q=a&b=<c>&lt;"},
        {"<!--brelodbrelod-->", ""},
        {"<!--brelod-->", ""},             // the end marker starts inside the start marker
        {"brelod--> <!--brelod x", ""},    // the first end marker stands before the start
        {"<!-- brelod x brelod-->", ""},
        {"no directive", ""},
    };
    // Entities are undone in one pass: "&amp;lt;" gives "&lt;" and not "<". An empty result stands
    // both for a directive with nothing in it and for a line without one, so callers cannot tell
    // these apart.
    for (const Case& c : cases)
        EXPECT_EQ(directive(QString::fromUtf8(c.line)), QString::fromUtf8(c.expected)) << c.line;
}

TEST(ZBServerHTMLTemplate, EscapingRoundTrips)
{
    const QString text = QStringLiteral("a & b < c > d \" e ' f &amp; é");
    // An ampersand that already begins an entity is escaped like any other, so "&amp;" becomes
    // "&amp;amp;". Without that the way back would give "&" and lose text.
    EXPECT_EQ(escapeXMLEntities(text), "a &amp; b &lt; c &gt; d &quot; e &apos; f &amp;amp; é");
    EXPECT_EQ(unescapeXMLEntities(escapeXMLEntities(text)), text);
    // An entity without its semicolon, an unknown one and a lone ampersand are left as they stand.
    EXPECT_EQ(unescapeXMLEntities(QStringLiteral("&amp &unknown; &")), "&amp &unknown; &");
    EXPECT_TRUE(escapeXMLEntities(QString()).isEmpty());
}
