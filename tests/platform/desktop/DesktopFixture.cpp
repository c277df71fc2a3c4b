/*
 * Builds a throwaway desktop around a test and takes it down again. SetUp() saves the environment
 * and points the XDG search paths and PATH into the temporary folder; a test then adds entries,
 * lists and recorder scripts, starts something, and reads back what a script was given. Scripts
 * and tests meet in the record-<name> files below root(), so addRecorder() has to come before
 * waitForRecord() for the same name.
 */
#include "DesktopFixture.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <cstdlib>

namespace {

void setEnv(const char* name, const QString& value)
{
    ::setenv(name, QFile::encodeName(value).constData(), 1);
}

void restoreEnv(const char* name, const QByteArray& value)
{
    // Null means the variable was not set, which differs from set but empty: the first is unset
    // again, the second gets its empty value back.
    if (value.isNull())
        ::unsetenv(name);
    else
        ::setenv(name, value.constData(), 1);
}

// Missing parent folders are made first: /r/files/a.png needs /r/files. A failed ASSERT leaves
// this helper alone, so the calling function still goes on.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(path.section(u'/', 0, -2));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(bytes);
}

} // namespace

void DesktopFixture::SetUp()
{
    ASSERT_TRUE(_dir.isValid());
    _savedPath = qgetenv("PATH");
    _savedDataDirs = qEnvironmentVariableIsSet("XDG_DATA_DIRS") ? qgetenv("XDG_DATA_DIRS") : QByteArray();
    _savedConfigDirs = qEnvironmentVariableIsSet("XDG_CONFIG_DIRS") ? qgetenv("XDG_CONFIG_DIRS") : QByteArray();
    // Earlier folders in the list take precedence, so an entry in data1 hides one of the same name
    // in data2.
    setEnv("XDG_DATA_DIRS", root() + QStringLiteral("/data1:") + root() + QStringLiteral("/data2"));
    setEnv("XDG_CONFIG_DIRS", root() + QStringLiteral("/etc-xdg"));
    // The MIME database stays the system's; its applications do not.
    QDir().mkpath(root() + QStringLiteral("/data2"));
    QFile::link(QStringLiteral("/usr/share/mime"), root() + QStringLiteral("/data2/mime"));
    ::unsetenv("XDG_CURRENT_DESKTOP");
    // The recorders' folder goes first so that they win over installed programs; the old PATH
    // stays behind it because the scripts themselves need mv.
    setEnv("PATH", root() + QStringLiteral("/bin:") + QString::fromLocal8Bit(_savedPath));
    // The test home is shared by the whole run: start each test with no entries or lists of earlier ones.
    QDir(VoskTest::homeFolder() + QStringLiteral("/.local/share/applications")).removeRecursively();
    QFile::remove(VoskTest::homeFolder() + QStringLiteral("/.config/mimeapps.list"));
}

void DesktopFixture::TearDown()
{
    QDir(VoskTest::homeFolder() + QStringLiteral("/.local/share/applications")).removeRecursively();
    QFile::remove(VoskTest::homeFolder() + QStringLiteral("/.config/mimeapps.list"));
    restoreEnv("PATH", _savedPath);
    restoreEnv("XDG_DATA_DIRS", _savedDataDirs);
    restoreEnv("XDG_CONFIG_DIRS", _savedConfigDirs);
}

QString DesktopFixture::addRecorder(const QString& name, int exitCode)
{
    const QString script = root() + QStringLiteral("/bin/") + name;
    const QString record = root() + QStringLiteral("/record-") + name;
    // Written to a temporary name and renamed, so the test never reads half a record.
    writeFile(script, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\0' \"$a\"; done > '" + record.toUtf8()
                          + ".tmp'\nmv '" + record.toUtf8() + ".tmp' '" + record.toUtf8() + "'\nexit "
                          + QByteArray::number(exitCode) + "\n");
    QFile::setPermissions(script, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return script;
}

void DesktopFixture::addEntry(int dataFolder, const QString& relativePath, const QByteArray& text)
{
    // Folder 0 lies in the shared test home, which is why SetUp() and TearDown() clear it; 1 and 2
    // go away with the temporary folder.
    const QString base = dataFolder == 0 ? VoskTest::homeFolder() + QStringLiteral("/.local/share")
                                         : root() + QStringLiteral("/data") + QString::number(dataFolder);
    writeFile(base + QStringLiteral("/applications/") + relativePath, text);
}

void DesktopFixture::writeConfigMimeapps(const QByteArray& text)
{
    writeFile(VoskTest::homeFolder() + QStringLiteral("/.config/mimeapps.list"), text);
}

bool DesktopFixture::recorded(const QString& name) const
{
    return QFile::exists(root() + QStringLiteral("/record-") + name);
}

QStringList DesktopFixture::waitForRecord(const QString& name)
{
    const QString record = root() + QStringLiteral("/record-") + name;
    // qWaitFor keeps the event loop running, so a start that depends on it can still go ahead.
    if (!QTest::qWaitFor([&] { return QFile::exists(record); }, 30000))
        return {};
    QFile file(record);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList arguments;
    // Two arguments are stored as a NUL b NUL and split into a, b and an empty piece. An empty
    // record splits into one empty piece, so a program started without arguments gives an empty
    // list, just like a time-out.
    for (const QByteArray& argument : file.readAll().split('\0'))
        arguments.append(QString::fromUtf8(argument));
    arguments.removeLast();   // after the last terminator
    return arguments;
}

QString DesktopFixture::makeFile(const QString& name, const QByteArray& bytes)
{
    const QString path = root() + QStringLiteral("/files/") + name;
    writeFile(path, bytes);
    return path;
}
