/*
 * Starts recorder scripts through DesktopLaunch and compares the arguments they wrote down with
 * the file that was opened. The fixture supplies the entries and the PATH; openFile() picks the
 * application by type, openFileWith() takes a given entry, and mailFileAsAttachment() reports
 * through a callback. File names full of shell characters show whether a shell ever got hold of
 * them.
 */
#include "DesktopFixture.h"

#include "platform/desktop/DesktopApplications.h"
#include "platform/desktop/DesktopLaunch.h"

#include "support/TestSupport.h"

#include <QFile>
#include <QTest>

#include <optional>

namespace {

class DesktopLaunchTest : public DesktopFixture {};

} // namespace

TEST_F(DesktopLaunchTest, AFileReachesItsApplicationAsOneArgumentAndNothingElseRuns)
{
    const QString viewer = addRecorder(QStringLiteral("viewer"));
    addRecorder(QStringLiteral("other"));
    // This entry names its program by a quoted full path, the other by a bare name found through
    // PATH, so both ways are covered.
    addEntry(2, QStringLiteral("viewer.desktop"), "[Desktop Entry]\nType=Application\nName=Viewer\nExec=\""
                                                      + viewer.toUtf8() + "\" --open %f\nMimeType=image/png;\n");
    addEntry(2, QStringLiteral("other.desktop"), "[Desktop Entry]\nType=Application\nName=Other\nExec=other %U\n"
                                                     "MimeType=image/png;\n");
    // Both entries claim image/png, so the default listed here is what decides for the viewer.
    writeConfigMimeapps("[Default Applications]\nimage/png=viewer.desktop\n");
    const QString file = makeFile(QStringLiteral("a b'; touch pwned; echo $(id) `id`.png"));

    ASSERT_TRUE(DesktopLaunch::openFile(file));
    EXPECT_EQ(waitForRecord(QStringLiteral("viewer")), (QStringList{"--open", file}));
    // A shell would have made this file in its working directory, which could be the file's folder
    // or the test's own.
    EXPECT_FALSE(QFile::exists(root() + QStringLiteral("/files/pwned")));
    EXPECT_FALSE(QFile::exists(QStringLiteral("pwned")));

    const std::optional<DesktopEntry> other = DesktopApplications::applicationNamed(QStringLiteral("Other"));
    ASSERT_TRUE(other.has_value());
    ASSERT_TRUE(DesktopLaunch::openFileWith(file, *other));
    // With %U the name arrives as a URL: spaces and backticks are encoded, while the quote,
    // semicolons, dollar sign and brackets stay.
    EXPECT_EQ(waitForRecord(QStringLiteral("other")),
              (QStringList{"file://" + root() + "/files/a%20b';%20touch%20pwned;%20echo%20$(id)%20%60id%60.png"}));
}

TEST_F(DesktopLaunchTest, NothingStartsForAMissingFileOrAMissingApplication)
{
    addRecorder(QStringLiteral("viewer"));
    addEntry(2, QStringLiteral("viewer.desktop"), "[Desktop Entry]\nType=Application\nName=Viewer\nExec=viewer %f\n"
                                                      "MimeType=image/png;\n");
    EXPECT_FALSE(DesktopLaunch::openFile(root() + QStringLiteral("/files/none.png")));
    EXPECT_FALSE(DesktopLaunch::openFile(QString()));
    EXPECT_FALSE(DesktopLaunch::openFile(makeFile(QStringLiteral("a.mp4"))));   // no application for it
    // Without a TryExec line the entry parses well; the missing program comes to light when it is
    // to be started.
    const DesktopEntry missing = *DesktopEntry::parse(
        "[Desktop Entry]\nType=Application\nName=M\nExec=/no/such/program %f\n", {}, {});
    EXPECT_FALSE(DesktopLaunch::openFileWith(makeFile(QStringLiteral("b.png")), missing));
    std::optional<bool> mailed;
    DesktopLaunch::mailFileAsAttachment(root() + QStringLiteral("/files/none.png"), [&mailed](bool ok) { mailed = ok; });
    // An unset optional is not equal to false, so this also proves that the callback ran before
    // the call returned.
    EXPECT_EQ(mailed, false) << "told at once";
    EXPECT_FALSE(recorded(QStringLiteral("viewer")));
}

// Mailed only when xdg-email says so: it fails (3: no mail program, 4: the program failed) when
// no mail program is set up, and that is no success.
TEST_F(DesktopLaunchTest, MailAttachesTheFileThroughXdgEmailAndTellsWhetherItWent)
{
    // The name begins like an option, but the full path that is passed on begins with a slash.
    const QString file = makeFile(QStringLiteral("-rf $(x).jpg"));
    const struct {
        int exitCode;
        bool mailed;
    } cases[] = {{0, true}, {3, false}, {4, false}};
    for (const auto& c : cases) {
        addRecorder(QStringLiteral("xdg-email"), c.exitCode);
        std::optional<bool> mailed;
        DesktopLaunch::mailFileAsAttachment(file, [&mailed](bool ok) { mailed = ok; });
        EXPECT_TRUE(QTest::qWaitFor([&mailed] { return mailed.has_value(); }, 20000)) << c.exitCode;
        EXPECT_EQ(mailed, c.mailed) << c.exitCode;
        // The script moves its record into place before it exits, so once its exit code is known
        // the record is this round's and not the one before.
        EXPECT_EQ(waitForRecord(QStringLiteral("xdg-email")), (QStringList{"--attach", file}));
    }
}
