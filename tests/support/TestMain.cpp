// The one main() of every test executable: a Qt application on the offscreen platform, with HOME
// and the XDG folders moved into a temporary folder so that no test touches the real home folder.

#include "support/TestSupport.h"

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

// Debian's Qt (and glib, libstdc++ and the image and D-Bus libraries) are not built with
// ThreadSanitizer. What such a library reads and writes itself is invisible to the sanitizer, but
// the memory calls it makes (memcpy, malloc, new, delete) would still be checked, against its own
// other threads too, while the futex-based mutexes and semaphores with which Qt hands memory between
// its threads (its event queue, its thread pools, the end of a QThread) stay invisible: every Qt
// pool task or posted event would be reported. ignore_noninstrumented_modules drops the memory
// calls made by uninstrumented code and keeps everything else: our own accesses are all checked,
// and a lock, condition or thread start the library takes through the C library still counts.
// Our own hand-overs through Qt are marked for the sanitizer where they are made (platform/threads,
// QueuedCall.h), so no report with a Qt frame on its stack needs dropping: such a suppression
// would drop every race on a thread Qt started, since each of their stacks begins in Qt.
//
// libdbus (under Qt D-Bus, on its "QDBusConnection" thread and the caller's) keeps reference counts
// and flags in atomics built without the sanitizer; its lock-order report names two of its own
// locks, both taken inside libdbus on its thread, with no lock of ours involved. The HEVC decoder
// under libheif (libde265) likewise hands frames to its own worker threads through atomics built
// without the sanitizer, and so does its AV1 decoder (libdav1d), whose worker frees the picture
// buffer the decoding thread allocated. Only reports with a frame of those libraries are dropped;
// none of them runs our code on its threads.

extern "C" const char* __tsan_default_options();
extern "C" const char* __tsan_default_suppressions();

extern "C" const char* __tsan_default_options()
{
    return "ignore_noninstrumented_modules=1";
}

extern "C" const char* __tsan_default_suppressions()
{
    return "race:libdbus-1.so.3\n"
           "deadlock:libdbus-1.so.3\n"
           "race:libde265.so.0\n"
           "race:libdav1d.so.6\n";
}
