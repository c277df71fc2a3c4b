/*
 * Checks how FileManager shows a file: through the org.freedesktop.FileManager1 service on the
 * session bus, or by opening the containing folder when that service is absent or fails. A fake
 * service records its calls, and a recorder script registered for folders tells whether the second
 * way was taken. Tests that want the service call startFileManager(); the others run with nobody
 * behind the name. Answers arrive through the event loop, which run() keeps going until the
 * outcome is there.
 */
#include "DesktopFixture.h"

#include "platform/desktop/FileManager.h"

#include "support/TestSupport.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QTest>

namespace {

// The file manager of the test bus, on a connection of its own so that the calls really travel
// through the bus. It writes down what it was asked, and can answer with an error.
class FakeFileManager : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")

public:
    bool failing = false;
    QStringList calls;   // "method uri..."

public slots:
    // Callers reach these slots by name and parameter types over the bus, so both must match the
    // interface: a list of URIs and a startup id.
    void ShowItems(const QStringList& uris, const QString& startupId) { answer("ShowItems", uris, startupId); }
    void ShowItemProperties(const QStringList& uris, const QString& startupId)
    {
        answer("ShowItemProperties", uris, startupId);
    }

private:
    void answer(const char* method, const QStringList& uris, const QString&)
    {
        // Noted before any error is sent, so a failing call is counted too.
        calls.append(QString::fromLatin1(method) + u' ' + uris.join(u' '));
        if (failing)
            sendErrorReply(QDBusError::Failed, QStringLiteral("cannot show"));
    }
};

class FileManagerTest : public DesktopFixture {
protected:
    void SetUp() override
    {
        // The base comes first: it sets up the folders and PATH that addRecorder() and addEntry()
        // rely on.
        DesktopFixture::SetUp();
        ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "the tests run on a private session bus";
        const QString files = addRecorder(QStringLiteral("files"));
        // Opening a folder looks for an application for inode/directory, so this recorder stands
        // at the end of the second way.
        addEntry(2, QStringLiteral("files.desktop"), "[Desktop Entry]\nType=Application\nName=Files\nExec="
                                                         + files.toUtf8() + " %U\nMimeType=inode/directory;\n");
    }
    void TearDown() override
    {
        if (_registered) {
            _bus.unregisterService(QStringLiteral("org.freedesktop.FileManager1"));
            _bus.unregisterObject(QStringLiteral("/org/freedesktop/FileManager1"));
        }
        // The named connection is closed after each test, so the next one connects afresh under
        // the same name.
        QDBusConnection::disconnectFromBus(QStringLiteral("fake-file-manager"));
        DesktopFixture::TearDown();
    }
    void startFileManager()
    {
        _bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fake-file-manager"));
        // The object is exported before the name is claimed, so whoever sees the name finds the
        // object behind it.
        ASSERT_TRUE(_bus.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &fake,
                                        QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(_bus.registerService(QStringLiteral("org.freedesktop.FileManager1")));
        _registered = true;
    }
    // Turns the callback into a return value. A time-out after 30 seconds gives an empty optional,
    // which equals no outcome and so fails the comparison in the test.
    static std::optional<FileManager::Outcome> run(void (*call)(const QString&, FileManager::Done), const QString& path)
    {
        std::optional<FileManager::Outcome> outcome;
        call(path, [&](FileManager::Outcome o) { outcome = o; });
        (void)QTest::qWaitFor([&] { return outcome.has_value(); }, 30000);
        return outcome;
    }

    FakeFileManager fake;

private:
    // QDBusConnection has no default constructor, so it needs some value until startFileManager()
    // assigns the real one; _registered tells TearDown() whether there is anything to withdraw.
    QDBusConnection _bus{QString()};
    bool _registered = false;
};

} // namespace

TEST_F(FileManagerTest, TheFileManagerGetsTheFileAsAUrlArgument)
{
    startFileManager();
    const QString file = makeFile(QStringLiteral("it's \"odd\" & <b>.png"));
    // Spaces, double quotes and angle brackets are encoded; the apostrophe and the ampersand stay.
    const QString url = "file://" + root() + "/files/it's%20%22odd%22%20&%20%3Cb%3E.png";
    EXPECT_EQ(run(FileManager::revealFile, file), FileManager::Outcome::FileManager);
    EXPECT_EQ(run(FileManager::showProperties, file), FileManager::Outcome::FileManager);
    EXPECT_EQ(fake.calls, (QStringList{"ShowItems " + url, "ShowItemProperties " + url}));
    EXPECT_FALSE(recorded(QStringLiteral("files")));
}

TEST_F(FileManagerTest, WithoutAFileManagerTheFolderIsOpened)
{
    const QString file = makeFile(QStringLiteral("sub folder/a.png"));
    // The folder opened is the file's own parent, "sub folder", not the file.
    EXPECT_EQ(run(FileManager::revealFile, file), FileManager::Outcome::FolderOpened);
    EXPECT_EQ(waitForRecord(QStringLiteral("files")),
              (QStringList{"file://" + root() + "/files/sub%20folder"}));
}

TEST_F(FileManagerTest, AFileManagerThatFailsGivesTheFolderToo)
{
    startFileManager();
    fake.failing = true;
    const QString file = makeFile(QStringLiteral("a.png"));
    EXPECT_EQ(run(FileManager::showProperties, file), FileManager::Outcome::FolderOpened);
    // One call means that the error led straight to the folder, without another try at the
    // service.
    EXPECT_EQ(fake.calls.size(), 1);
    EXPECT_EQ(waitForRecord(QStringLiteral("files")), (QStringList{"file://" + root() + "/files"}));
}

TEST_F(FileManagerTest, AMissingFileShowsNothing)
{
    startFileManager();
    EXPECT_EQ(run(FileManager::revealFile, root() + QStringLiteral("/files/none.png")), FileManager::Outcome::Failed);
    // The service is running here, so an empty list shows that the file was found missing before
    // the bus was asked.
    EXPECT_TRUE(fake.calls.isEmpty());
    EXPECT_FALSE(recorded(QStringLiteral("files")));
}

#include "FileManagerTest.moc"
