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
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::setenv("LC_ALL", "C.UTF-8", 0);

    testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("vosk"));
    QCoreApplication::setApplicationName(QStringLiteral("vosk-tests"));
    return RUN_ALL_TESTS();
}

// Debian's Qt is not built with ThreadSanitizer, so the sanitizer cannot see the hand-over that
// Qt's own futex-based mutexes and semaphores make when a call is queued to another thread's loop
// or a thread is waited for; every such hand-over would be reported as a race. These helpers are
// built on exactly those hand-overs, so races with a Qt (or its glib dispatcher) frame on either
// stack are not reported here. Races wholly in our code, such as those of the detached threads,
// still are. Read only by a ThreadSanitizer build.
//
// Qt Gui smooth-scales an image on its thread pool: the pooled threads write the destination's
// rows (memcpy) and free their tasks (operator delete), and the painting thread waits on a Qt
// semaphore for all of them before drawImage() returns, so the pixels are freed (by Qt, or by our
// bitmap's cleanup function) only after the last write. The sanitizer sees the memcpy, new and
// delete that Qt Gui calls but not that semaphore, so it reports the free as racing the pool's last
// write. called_from_lib drops only what those calls from Qt Gui touch; our own code's accesses are
// still checked, and a buffer freed while Qt still copied into it would show in the
// AddressSanitizer build, whose memcpy check does not depend on the caller.
//
// libdbus (under Qt D-Bus, on its "QDBusConnection" thread and the caller's) is not built for the
// sanitizer either: its reference counts and flags are atomics the sanitizer cannot see, so memory
// it hands between its own threads is reported as racing. The lock-order report names two of its
// own locks, both taken inside libdbus on its thread, with no lock of ours involved. Only reports
// with a libdbus frame are dropped; our D-Bus callers' own accesses are still checked. The HEVC
// decoder under libheif (libde265) likewise hands frames to its own worker threads through
// atomics built without the sanitizer, and so does its AV1 decoder (libdav1d), whose worker frees
// the picture buffer the decoding thread allocated.

extern "C" const char* __tsan_default_suppressions();

extern "C" const char* __tsan_default_suppressions()
{
    return "race:libQt6Core.so.6\n"
           "race:libglib-2.0.so.0\n"
           "called_from_lib:libQt6Gui.so.6\n"
           "race:libdbus-1.so.3\n"
           "deadlock:libdbus-1.so.3\n"
           "race:libde265.so.0\n"
           "race:libdav1d.so.6\n";
}
