// One instance per session: a second start of the real program hands its files (or, with none,
// the request to come forward) to the running instance and ends with status 0, leaving the index's
// store that instance holds untouched; what launchers send as file URLs arrives as paths.

#include "platform/singleinstance/SingleInstance.h"

#include "platform/files/ProcessFileLock.h"

#include "support/SpawnedChild.h"
#include "support/TestSupport.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace {

// The program's own name: the second start must find this instance under it.
const QString kProgramId = QStringLiteral("org.vosk.Vosk");

struct Heard {
    QList<QStringList> opened;
    int activated = 0;
};

void listen(SingleInstance& instance, Heard& heard)
{
    instance.onOpen = [&heard](const QStringList& paths) { heard.opened.append(paths); };
    instance.onActivate = [&heard] { ++heard.activated; };
}

TEST(SingleInstance, SecondStartHandsOverAndEndsWithZero)
{
    SingleInstance running(kProgramId);
    ASSERT_EQ(running.registerInstance(), SingleInstance::Role::Primary);
    Heard heard;
    listen(running, heard);

    const QString home = VoskTest::homeFolder();
    const struct {
        const char* what;
        QStringList arguments;
        QList<QStringList> opened;
        int activated;
    } cases[] = {
        {"two files, one named relative to the start's folder", {home + QStringLiteral("/a b.jpg"), QStringLiteral("c#1.png")},
         {{home + QStringLiteral("/a b.jpg"), QDir::current().absoluteFilePath(QStringLiteral("c#1.png"))}}, 0},
        {"no files: come forward", {}, {}, 1},
    };
    for (const auto& row : cases) {
        heard = Heard();
        SpawnedChild second(QStringLiteral(VOSK_PROGRAM), row.arguments, {},
                            SpawnedChild::Read::OutputAndErrors);
        ASSERT_TRUE(second.started());
        // The second start waits for this instance's answer, which the event loop gives.
        QTRY_VERIFY_WITH_TIMEOUT(!heard.opened.isEmpty() || heard.activated > 0, 20000);
        EXPECT_EQ(second.waitForExit(), 0) << row.what << ": " << second.output().constData();
        EXPECT_EQ(heard.opened, row.opened) << row.what;
        EXPECT_EQ(heard.activated, row.activated) << row.what;
    }
}

// Every file below folder with its size and a digest of its bytes, one line each, sorted.
QStringList filesBelow(const QString& folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        const QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("unreadable");
        files.append(QStringLiteral("%1: %2 bytes, %3")
                         .arg(file.fileName())
                         .arg(bytes.size())
                         .arg(QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex())));
    }
    files.sort();
    return files;
}

// The running instance holds the index's store from the moment it starts; a second start must not
// read it, let alone judge it damaged and make it anew (as a store of these bytes would be).
TEST(SingleInstance, SecondStartLeavesTheRunningInstancesStoreUntouched)
{
    SingleInstance running(kProgramId);
    ASSERT_EQ(running.registerInstance(), SingleInstance::Role::Primary);
    Heard heard;
    listen(running, heard);
    const QString store = qEnvironmentVariable("XDG_CACHE_HOME") + QStringLiteral("/vosk/index");
    ASSERT_TRUE(ProcessFileLock::holdUntilExit(store + QStringLiteral("/held.lock")));
    QFile stored(store + QStringLiteral("/index.sqlite"));
    ASSERT_TRUE(stored.open(QIODevice::WriteOnly));
    stored.write("not what the program writes");
    stored.close();
    const QStringList before = filesBelow(store);

    const QString image = VoskTest::homeFolder() + QStringLiteral("/photo.jpg");
    SpawnedChild second(QStringLiteral(VOSK_PROGRAM), {image}, {}, SpawnedChild::Read::OutputAndErrors);
    ASSERT_TRUE(second.started());
    QTRY_VERIFY_WITH_TIMEOUT(!heard.opened.isEmpty(), 20000);
    EXPECT_EQ(second.waitForExit(), 0) << second.output().constData();
    EXPECT_EQ(heard.opened, QList<QStringList>{{image}});
    EXPECT_EQ(filesBelow(store), before);
}

TEST(SingleInstance, LaunchersFileURLsArriveAsPaths)
{
    SingleInstance running(QStringLiteral("org.vosk.Test-Urls"));
    ASSERT_EQ(running.registerInstance(), SingleInstance::Role::Primary);
    Heard heard;
    listen(running, heard);

    const struct {
        const char* what;
        QStringList uris;
        QList<QStringList> opened;
        int activated;
    } cases[] = {
        {"escapes undone", {QStringLiteral("file:///p/a%20b.jpg"), QStringLiteral("file:///p/%C3%A9t%C3%A9.png")},
         {{QStringLiteral("/p/a b.jpg"), QString::fromUtf8("/p/\u00e9t\u00e9.png")}}, 0},
        {"other schemes dropped", {QStringLiteral("https://example.org/x.jpg"), QStringLiteral("file:///p/x.jpg")},
         {{QStringLiteral("/p/x.jpg")}}, 0},
        {"nothing local: come forward", {QStringLiteral("sftp://host/x.jpg")}, {}, 1},
    };
    for (const auto& row : cases) {
        heard = Heard();
        QDBusMessage open = QDBusMessage::createMethodCall(QStringLiteral("org.vosk.Test-Urls"), QStringLiteral("/org/vosk/Test_Urls"),
                                                           QStringLiteral("org.freedesktop.Application"), QStringLiteral("Open"));
        open << row.uris << QVariantMap();
        QDBusConnection::sessionBus().asyncCall(open);
        QTRY_VERIFY(!heard.opened.isEmpty() || heard.activated > 0);
        EXPECT_EQ(heard.opened, row.opened) << row.what;
        EXPECT_EQ(heard.activated, row.activated) << row.what;
    }
}

} // namespace
