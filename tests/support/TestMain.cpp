// The one main() of every test executable: a Qt application on the offscreen platform, with HOME
// and the XDG folders moved into a temporary folder so that no test touches the real home folder.

#include "support/TestSupport.h"

#include "platform/threads/ThreadSanitizerDefaults.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

QString gTestHome;

void setEnv(const char* name, const QString& value)
{
    ::setenv(name, QFile::encodeName(value).constData(), 1);
}

} // namespace

namespace VoskTest {

QString homeFolder()
{
    return gTestHome;
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << qPrintable(path);
    file.write(bytes);
}

bool libraryIsLoaded(const char* fileNamePrefix)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(QByteArray("/") + fileNamePrefix);
}

} // namespace VoskTest

int main(int argc, char** argv)
{
    // Everything the environment decides must be set before the first Qt object reads it.
    QTemporaryDir home(QDir::tempPath() + QStringLiteral("/vosk-test-home-XXXXXX"));
    if (!home.isValid()) {
        fprintf(stderr, "cannot make a temporary home folder\n");
        return 2;
    }
    gTestHome = home.path();
    for (const char* sub : {".local/share", ".cache", ".config", "runtime", "Pictures", "Documents", "Desktop"})
        QDir(gTestHome).mkpath(QString::fromLatin1(sub));
    QFile::setPermissions(gTestHome + QStringLiteral("/runtime"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    setEnv("HOME", gTestHome);
    setEnv("XDG_DATA_HOME", gTestHome + QStringLiteral("/.local/share"));
    setEnv("XDG_CACHE_HOME", gTestHome + QStringLiteral("/.cache"));
    setEnv("XDG_CONFIG_HOME", gTestHome + QStringLiteral("/.config"));
    setEnv("XDG_RUNTIME_DIR", gTestHome + QStringLiteral("/runtime"));
    // A child that must draw on a real X server (a screen grab) is started with VOSK_TEST_QPA=xcb.
    const QByteArray platform = qgetenv("VOSK_TEST_QPA");
    ::setenv("QT_QPA_PLATFORM", platform.isEmpty() ? "offscreen" : platform.constData(), 1);
    ::setenv("LC_ALL", "C.UTF-8", 0);

    testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("vosk"));
    QCoreApplication::setApplicationName(QStringLiteral("vosk-tests"));
    return RUN_ALL_TESTS();
}

