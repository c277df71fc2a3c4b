/*
 * Feeds desktop entry texts to DesktopEntry::parse() and checks the fields and command lines that
 * come out. parse() gives nothing for an entry it refuses; commandLine() then joins the Exec value
 * with one file into an argument list, or gives nothing when Exec is broken. The lists are
 * compared as they are, not run.
 */
#include "platform/desktop/DesktopEntry.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

DesktopEntry entryWithExec(const QByteArray& exec)
{
    const QByteArray text = "[Desktop Entry]\nType=Application\nName=Viewer\nIcon=viewer\nExec=" + exec + "\n";
    // The result is dereferenced unchecked, so parse() must accept even an empty Exec; refusing it
    // is left to commandLine().
    return *DesktopEntry::parse(text, QStringLiteral("viewer.desktop"), QStringLiteral("/apps/viewer.desktop"));
}

} // namespace

TEST(DesktopEntry, ExecBecomesAnArgumentListWithTheFileAsOneArgument)
{
    // A name a shell would act on: every character must reach the program as it is.
    const QString file = QStringLiteral("/home/u/my \"pics\"; $(rm -rf ~) `x` 100%.png");
    const QString url = QStringLiteral("file:///home/u/my%20%22pics%22;%20$(rm%20-rf%20~)%20%60x%60%20100%25.png");
    // Two layers of escapes: the sh case's entry text is "echo \\"\\$0\\"", the string rule halves
    // its backslashes to "echo \"\$0\"", and the quoting rule leaves echo "$0" as one argument.
    struct Case {
        const char* exec;
        QStringList expected;
    } cases[] = {
        {"viewer %f", {"viewer", file}},
        {"viewer %U", {"viewer", url}},
        {"\"/opt/my viewer/bin/v\" --new-window %F", {"/opt/my viewer/bin/v", "--new-window", file}},
        {"viewer %i --title=%c --from %k %%u", {"viewer", "--icon", "viewer", "--title=Viewer", "--from", "/apps/viewer.desktop", "%u", file}},
        {"viewer", {"viewer", file}},                                   // no file code: the file goes last
        {"viewer --dir=%d %f", {"viewer", "--dir=", file}},              // deprecated codes drop out
        {"sh -c \"echo \\\\\"\\\\$0\\\\\"\" %f", {"sh", "-c", "echo \"$0\"", file}},
        {"viewer\\s--flag %f", {"viewer", "--flag", file}},              // \s is a space before quoting applies
    };
    for (const Case& c : cases) {
        const std::optional<QStringList> line = entryWithExec(c.exec).commandLine(file);
        ASSERT_TRUE(line.has_value()) << c.exec;
        EXPECT_EQ(*line, c.expected) << c.exec;
    }
}

// Besides a file code in the program's place, these are an empty Exec, an open quote, an unknown
// code, a lone percent sign and an empty quoted program name.
TEST(DesktopEntry, BrokenExecOpensNothing)
{
    // "%f x" would run the file itself as the program.
    for (const char* exec : {"", "viewer \"%f", "viewer %z", "viewer %", "%f", "%u x", "\"\""})
        EXPECT_FALSE(entryWithExec(exec).commandLine(QStringLiteral("/tmp/a.png")).has_value()) << exec;
}

TEST(DesktopEntry, OnlyTheMainGroupOfAnApplicationCounts)
{
    // The escaped semicolon belongs to the second type's name, and the closing one adds no empty
    // type. The action group's Name and Exec must not replace the main ones.
    const QByteArray text = "# comment\n[Desktop Entry]\nType=Application\nName=Paint\nExec=paint %f\n"
                            "MimeType=image/png;image/x-weird\\;name;\nNoDisplay=true\n"
                            "[Desktop Action new]\nName=New\nExec=paint --new\n";
    const std::optional<DesktopEntry> entry = DesktopEntry::parse(text, QStringLiteral("paint.desktop"), {});
    ASSERT_TRUE(entry.has_value());
    EXPECT_EQ(entry->name, "Paint");
    EXPECT_EQ(entry->exec, "paint %f");
    EXPECT_EQ(entry->mimeTypes, (QStringList{"image/png", "image/x-weird;name"}));
    EXPECT_TRUE(entry->noDisplay);
    EXPECT_TRUE(entry->isUsable());

    EXPECT_FALSE(DesktopEntry::parse("[Desktop Entry]\nType=Link\nName=Web\nURL=http://x\n", {}, {}).has_value());
    EXPECT_FALSE(DesktopEntry::parse("[Desktop Entry]\nType=Application\nExec=x\n", {}, {}).has_value());
    // The main group has to come first: another group ahead of it spoils the entry.
    EXPECT_FALSE(DesktopEntry::parse("[Other]\n[Desktop Entry]\nType=Application\nName=x\nExec=x\n", {}, {}).has_value());

    // A missing TryExec program does not stop parsing; it shows in isUsable().
    const std::optional<DesktopEntry> missing = DesktopEntry::parse(
        "[Desktop Entry]\nType=Application\nName=Gone\nExec=gone\nTryExec=/no/such/program\n", {}, {});
    ASSERT_TRUE(missing.has_value());
    EXPECT_FALSE(missing->isUsable());
}
