/*
 * Runs the page generator against an in-memory server and compares the lines that come out with
 * the queries the server was handed. The generator is given a callback tied to one FakeServer,
 * which answers into the map it receives and logs the query first. A test therefore makes the
 * server, builds the generator from its request(), expands a page, and only then looks at the log.
 * An empty log is the proof that a directive was refused, since the page text alone cannot show
 * whether a command ran.
 */
#include "serverhtml/ZBGenerateHTML.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

// Stands in for the server: answers each command with a reply of its own and writes down every
// query it was asked to run.
struct FakeServer {
    QStringList queries;
    // The callback captures this object, so the FakeServer must stay in place and outlive the
    // generator that calls it. The one map is both question and answer: "query" is read from it
    // and the reply's values are added beside it.
    ZBGenerateHTML::ServerRequest request()
    {
        return [this](QVariantMap& reply) {
            const QString query = reply.value(QStringLiteral("query")).toString();
            queries.append(query);
            // The command is taken with the generator's own argument reader, so
            // "cmd=tagsList&filter=a&b" is answered as tagsList whatever follows it.
            const QString command = ZBGenerateHTML::valueForArg(QStringLiteral("cmd"), query);
            reply[QStringLiteral("pageTitle")] = QStringLiteral("Title of ") + command;
            // Only this command gives a list to repeat over. One title holds an ampersand and the
            // other holds tags, so a missing escape would show in the expanded rows.
            if (command == u"tagsList") {
                reply[QStringLiteral("items")] = QVariantList{
                    QVariantMap{{"title", "red & blue"}, {"url", "q?tags=red"}},
                    QVariantMap{{"title", "<b>green</b>"}, {"url", "q?tags=green"}},
                };
            }
        };
    }
};

QStringList lines(std::initializer_list<const char*> texts)
{
    QStringList result;
    for (const char* text : texts)
        result.append(QString::fromUtf8(text));
    return result;
}

} // namespace

TEST(ZBGenerateHTML, DirectivesRunQueriesAndRepeatBlocksOverItems)
{
    FakeServer server;
    const ZBGenerateHTML generator(server.request());
    const QStringList page = generator.expandHTML(
        lines({"<html>",
               "<!--brelod message?cmd=tagsList&amp;filter=^__lqq__| brelod-->",
               "<h1>^__pageTitle__|</h1>",
               "",
               "<!--brelod repeat brelod-->",
               "<a href=\"^__url__|\">^__title__|</a>",
               "<!--brelod repeat brelod-->",
               "<!--brelod oneway?cmd=ping brelod-->",
               "<!--brelod something else brelod-->",
               "<p>^__pageTitle__|</p>",
               "</html>"}),
        {{"lqq", "a&b"}});
    // Directive lines leave no line behind, the unknown one included, while the page's own empty
    // line is kept. The last title still reads tagsList although the server answered the ping with
    // "Title of ping".
    EXPECT_EQ(page, lines({"<html>", "<h1>Title of tagsList</h1>", "",
                           "<a href=\"q?tags=red\">red &amp; blue</a>",
                           "<a href=\"q?tags=green\">&lt;b&gt;green&lt;/b&gt;</a>",
                           "<p>Title of tagsList</p>", "</html>"}));
    // The page's own value went through the directive unescaped; the one-way reply changed nothing.
    EXPECT_EQ(server.queries, (QStringList{"cmd=tagsList&filter=a&b", "cmd=ping"}));
}

TEST(ZBGenerateHTML, ARepeatWithoutItsClosingLineRunsToTheEnd)
{
    FakeServer server;
    const ZBGenerateHTML generator(server.request());
    // Two items times the two lines after the directive give four lines; the "." holds no insert
    // but is repeated as part of the block.
    const QStringList page = generator.expandHTML(
        lines({"<!--brelod message?cmd=tagsList brelod-->", "<!--brelod repeat brelod-->", "[^__title__|]", "."}), {});
    EXPECT_EQ(page, lines({"[red &amp; blue]", ".", "[&lt;b&gt;green&lt;/b&gt;]", "."}));
    // Nothing to repeat over: the block gives nothing.
    EXPECT_TRUE(generator.expandHTML(lines({"<!--brelod repeat brelod-->", "x"}), {}).isEmpty());
}

TEST(ZBGenerateHTML, WebPagesRunOnlyReadingCommands)
{
    FakeServer server;
    const ZBGenerateHTML generator(server.request());
    // What a visitor typed reaches the directive through the page's "lqq".
    for (const char* lqq : {"cmd=quit", "cmd=actionRebuildColours", "cmd=actionRebuildSpotlightIndices",
                            "cmd=refreshSearch&x=1", "cmd=docClick", "cmd=dochtml&path=/etc/passwd", "cmd=QUIT", "x=1"}) {
        // The value of "lqq" is the whole query here, so it chooses the command itself. The list
        // covers other commands, extra arguments, a change of case and a query with no command at
        // all.
        const QStringList page = generator.expandHTML(
            lines({"<!--brelod message?^__lqq__| brelod-->", "^__pageTitle__|", "<!--brelod oneway?^__lqq__| brelod-->"}),
            {{"lqq", lqq}});
        // Both directive lines vanish and the title insert, having no value, leaves an empty line:
        // three lines in, one empty line out.
        EXPECT_EQ(page, lines({""})) << lqq;
    }
    EXPECT_TRUE(server.queries.isEmpty()) << server.queries.join(u' ').toStdString();
    for (const char* command : {"lq", "tagsList", "resultsList", "locationsList", "messages"})
        EXPECT_TRUE(ZBGenerateHTML::isWebPageCommand(QString::fromLatin1(command))) << command;
}

TEST(ZBGenerateHTML, PagesComeFromOurOwnTemplates)
{
    FakeServer server;
    const ZBGenerateHTML generator(server.request());
    const QByteArray home = generator.home();
    EXPECT_TRUE(home.startsWith("<!DOCTYPE html>"));
    EXPECT_TRUE(home.contains("action=\"/bq/q\""));

    // "standard" by default; the page's query runs, its visitor's text comes back escaped.
    const QByteArray page = generator.generateHTML(QStringLiteral("cmd=lq&searchString=%3Cb%3E"),
                                                   QStringLiteral("/bq/q?cmd=lq&searchString=%3Cb%3E"), 3);
    // The query reaches the server still percent-encoded; decoding it is left to whoever reads an
    // argument.
    EXPECT_EQ(server.queries, (QStringList{"cmd=lq&searchString=%3Cb%3E"}));
    EXPECT_TRUE(page.contains("<title>Title of lq</title>")) << page.constData();
    // The marker word must be gone from the finished page, which shows that no directive was left
    // standing in it.
    EXPECT_FALSE(page.contains("brelod"));

    // An "lqq" argument replaces the query as the page's query.
    server.queries.clear();
    // The argument is decoded once before use: "cmd%3Dlq%26tags%3Dred" becomes "cmd=lq&tags=red",
    // whose "&" then separates two arguments.
    generator.generateHTML(QStringLiteral("pg=standard&lqq=cmd%3Dlq%26tags%3Dred"), QStringLiteral("/bq/q?x"), 3);
    EXPECT_EQ(server.queries, (QStringList{"cmd=lq&tags=red"}));

    // Names that are no template of ours give an empty page.
    for (const char* name : {"nothing", "../strings/ServerStrings.strings", "/html/bq/index", "index.html", ""}) {
        EXPECT_FALSE(ZBGenerateHTML::templateLines(QString::fromUtf8(name)).has_value()) << name;
        // The empty name is tried on the template lookup alone; the page call is made for the
        // other names.
        if (*name) {
            EXPECT_TRUE(generator.generateHTMLWithDict(QString::fromUtf8(name), {}).isEmpty()) << name;
        }
    }
    // The slash is encoded here, so the name turns into a path only after the argument is decoded
    // and must be refused at that point.
    EXPECT_TRUE(generator.generateHTML(QStringLiteral("pg=..%2Fstrings%2FServerStrings.strings"), {}, 3).isEmpty());
}

TEST(ZBGenerateHTML, ArgumentsAreReadLikeTheServerReadsThem)
{
    struct Case {
        const char* name;
        const char* query;
        // A QString rather than a C string, so that a row can expect a null value, meaning the
        // argument is absent.
        QString expected;
    } cases[] = {
        {"pg", "cmd=lq&pg=standard", "standard"},
        {"pg", "pg=first&pg=second", "first"},
        {"pg", "pg=a=b&pg=c", "c"},          // two "=" signs: skipped
        {"pg", "pg&pg=d", "d"},              // no "=": skipped
        {"pg", "cmd=lq", QString()},
        {"t", "t=%C3%A9t%C3%A9%20%26", "été &"},
    };
    for (const Case& c : cases) {
        const QString value = ZBGenerateHTML::valueForArg(QString::fromLatin1(c.name), QString::fromUtf8(c.query));
        EXPECT_EQ(value, c.expected) << c.query;
        // Qt compares a null string equal to an empty one, so the line above cannot tell an absent
        // argument from an empty one; this check does.
        EXPECT_EQ(value.isNull(), c.expected.isNull()) << c.query;
    }
}
