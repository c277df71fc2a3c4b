#include "documents/DocumentsFixture.h"
#include "support/SpawnedChild.h"
#include "support/TestImages.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QStandardPaths>

#include <gtest/gtest.h>

// The real program on a real X server (Xvfb, as a desktop runs it through its xcb plugin): it opens
// its window over a home of photographs, says when its first results are shown, is pictured, and
// ends cleanly on SIGTERM within the shut-down's bound.

namespace {

constexpr int kSmokePhotos = 8;


// Run only as the child of the test below, on its X server: the screen as the user sees it.
TEST(ProgramSmokeChild, DISABLED_GrabsTheScreen)
{
    const QString path = qEnvironmentVariable("VOSK_GRAB_TO");
    ASSERT_FALSE(path.isEmpty());
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    const QPixmap grab = screen->grabWindow(0);
    EXPECT_FALSE(grab.isNull());
    EXPECT_TRUE(grab.save(path));
}

TEST(ProgramSmoke, ShowsItsFirstResultsOnAnXServerAndEndsCleanlyOnSigterm)
{
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (xvfb.isEmpty())
        GTEST_SKIP() << "Xvfb is not installed (make test installs it)";
    // The server picks a free display itself and says which on its output.
    SpawnedChild server(xvfb, {"-displayfd", "1", "-screen", "0", "1440x900x24", "-nolisten", "tcp"}, {});
    ASSERT_TRUE(server.started());
    bool numbered = false;
    const int display = server.readUntil("\n", std::chrono::seconds(30)).trimmed().toInt(&numbered);
    ASSERT_TRUE(numbered) << server.output().toStdString();
    const QString name = QStringLiteral(":%1").arg(display);

    const QString home = VoskTest::homeFolder() + "/smoke-home";
    QDir().mkpath(home + "/Pictures/Holiday");
    for (int i = 0; i < kSmokePhotos; ++i)
        ASSERT_TRUE(VoskTest::landscapePhoto(i).save(QStringLiteral("%1/Pictures/Holiday/photo %2.jpg").arg(home).arg(i), "JPEG", 85));
    const QStringList environment{"HOME=" + home,
                                  "XDG_CONFIG_HOME=" + home + "/.config",
                                  "XDG_CACHE_HOME=" + home + "/.cache",
                                  "XDG_DATA_HOME=" + home + "/.local/share",
                                  "DISPLAY=" + name,
                                  "QT_QPA_PLATFORM=xcb",
                                  // No session bus: a Vosk the user has running must not take this start's place.
                                  "DBUS_SESSION_BUS_ADDRESS=unix:path=" + home + "/no-bus"};
    SpawnedChild vosk(QStringLiteral(VOSK_PROGRAM), {}, environment, SpawnedChild::Read::OutputAndErrors);
    ASSERT_TRUE(vosk.started());
    const QByteArray said = vosk.readUntil("images shown", std::chrono::seconds(90));
    EXPECT_TRUE(said.contains(QByteArray::number(kSmokePhotos) + " images shown")) << said.toStdString();

    const QString picture = QStringLiteral(VOSK_WINDOW_PICTURES) + "/program-on-xvfb.png";
    QDir().mkpath(QStringLiteral(VOSK_WINDOW_PICTURES));
    SpawnedChild grabber({"--gtest_filter=ProgramSmokeChild.DISABLED_GrabsTheScreen", "--gtest_also_run_disabled_tests"},
                         {"DISPLAY=" + name, "VOSK_TEST_QPA=xcb", "VOSK_GRAB_TO=" + picture},
                         SpawnedChild::Read::OutputAndErrors);
    EXPECT_EQ(grabber.waitForExit(), 0) << grabber.output().toStdString();

    QElapsedTimer shutDown;
    shutDown.start();
    vosk.terminate();
    EXPECT_EQ(vosk.waitForExit(), 0) << vosk.output().toStdString();
    // The server's shut-down gives its workers 20 s; a clean end takes far less.
    EXPECT_LT(shutDown.elapsed(), 25000);
    // Ended as a server expects, it takes its lock and socket files with it.
    server.terminate();
    server.waitForExit();
}

} // namespace
