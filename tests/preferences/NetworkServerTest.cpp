// Choosing the network server and its password: where each is kept, what the transport is given,
// and what the pane shows.

#include "platform/defaults/UserDefaults.h"
#include "platform/secrets/SecretStore.h"
#include "preferences/VKNetworkServerBox.h"
#include "preferences/VKNetworkServerChoice.h"
#include "requests/RequestTestSupport.h"
#include "webrequests/HttpFixture.h"
#include "webrequests/ZBWebRequest.h"
#include "webrequests/ZBWebRequestServices.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

namespace {

// A keyring the tests look into, from the test and from the store's own thread. What is filed in
// it outlives the store (a restart makes a new store over the same items); a refusing one takes
// nothing, as a locked keyring whose unlocking the user cancelled; a locked one holds every call
// until unlocked, as a keyring waiting for the user to answer its prompt.
struct FakeKeyring {
    std::mutex lock;
    std::condition_variable changed;
    QHash<QString, QString> items;
    bool refuses = false;
    bool locked = false;
    int waiting = 0;

    QHash<QString, QString> filed()
    {
        const std::lock_guard<std::mutex> guard(lock);
        // A copy of its own: a shared one would be read here while the store's thread writes.
        QHash<QString, QString> copy = items;
        copy.detach();
        return copy;
    }
    int callsWaiting()
    {
        const std::lock_guard<std::mutex> guard(lock);
        return waiting;
    }
    void unlock()
    {
        const std::lock_guard<std::mutex> guard(lock);
        locked = false;
        changed.notify_all();
    }
};

class FakeSecretStore final : public SecretStore {
public:
    explicit FakeSecretStore(std::shared_ptr<FakeKeyring> keyring) : _keyring(std::move(keyring)) {}
    bool keepsAcrossRuns() const override { return true; }
    QString secret(const QString& key) override
    {
        std::unique_lock<std::mutex> open = waitUntilOpen();
        return _cancelled ? QString() : _keyring->items.value(key);
    }
    bool setSecret(const QString& key, const QString& secret) override
    {
        std::unique_lock<std::mutex> open = waitUntilOpen();
        if (_cancelled || _keyring->refuses)
            return false;
        if (secret.isEmpty())
            _keyring->items.remove(key);
        else
            _keyring->items.insert(key, secret);
        return true;
    }
    void cancelWaiting() override
    {
        const std::lock_guard<std::mutex> guard(_keyring->lock);
        _cancelled = true;
        _keyring->changed.notify_all();
    }

private:
    std::unique_lock<std::mutex> waitUntilOpen()
    {
        std::unique_lock<std::mutex> open(_keyring->lock);
        ++_keyring->waiting;
        _keyring->changed.wait(open, [this] { return !_keyring->locked || _cancelled; });
        --_keyring->waiting;
        return open;
    }

    std::shared_ptr<FakeKeyring> _keyring;
    bool _cancelled = false;   // guarded by the keyring's lock
};

const QByteArray kSecret = "tr0ub4dor&3";

// A query server that lets in only "me" with kSecret.
WebTest::HttpFixture::Answering guardedBy(const QByteArray& password)
{
    return [password](const WebTest::Asked& asked) {
        if (asked.headers.value("authorization") == "Basic " + ("me:" + password).toBase64())
            return WebTest::Answer{WebTest::response(200, "welcome")};
        return WebTest::Answer{WebTest::response(401, "who?", {"WWW-Authenticate: Basic realm=\"q\""})};
    };
}

DnsSdResolved serverOn(const QString& name, quint16 port)
{
    return {{name, QStringLiteral("_breloserver._tcp"), QStringLiteral("local")}, name.toLower() + ".local",
            {QHostAddress(QHostAddress::LocalHost)}, port};
}

std::shared_ptr<ZBWebRequest> queueOf(const ZBWebRequestServices& services, const QString& name)
{
    for (const auto& queue : services.remoteQueues()) {
        if (queue->netService()->service.name == name)
            return queue;
    }
    return nullptr;
}

// The one reply to a request through the named server's queue.
RequestTest::Heard ask(const ZBWebRequestServices& services, const QString& name)
{
    const std::shared_ptr<ZBWebRequest> queue = queueOf(services, name);
    if (!queue)
        return {};
    auto client = std::make_shared<RequestTest::Recorder>();
    queue->submitRequest(QStringLiteral("q?cmd=tagsList"), client, 20.0, true, {}, false);
    EXPECT_TRUE(client->waitForCount(1));
    return client->heard().empty() ? RequestTest::Heard{} : client->heard().front();
}

// Servers found without a browser: the tests say what is on the network.
std::unique_ptr<ZBWebRequestServices> noBrowsing()
{
    return std::make_unique<ZBWebRequestServices>(
        [](const QString&, DnsSdBrowser::Handlers) { return std::unique_ptr<DnsSdBrowser>(); });
}

// The password the choice has for a server, once the keyring answered.
QString passwordOf(VKNetworkServerChoice& choice, const QString& serviceName)
{
    std::optional<QString> found;
    choice.withPassword(serviceName, [&found](const QString& password) { found = password; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return found.has_value(); }));
    return found.value_or(QStringLiteral("(no answer)"));
}

class NetworkServerTest : public ::testing::Test {
protected:
    void SetUp() override { ZBRequestQueue::setClientSupportPath(QStringLiteral("/vq/")); }
    void TearDown() override
    {
        UserDefaults::standardUserDefaults().removeObjectForKey(VKNetworkServerChoice::kChosenServerKey);
    }

    // Studio chosen at the last run, its password filed in a keyring that is now locked: every
    // call waits until the test unlocks it, as for a user who has not answered the prompt yet.
    void chooseStudioBehindALockedKeyring(const QString& password)
    {
        keyring->items.insert(QStringLiteral("Studio"), password);
        keyring->locked = true;
        UserDefaults::standardUserDefaults().setObject(QStringLiteral("Studio"), VKNetworkServerChoice::kChosenServerKey);
    }

    std::shared_ptr<FakeKeyring> keyring = std::make_shared<FakeKeyring>();
    WebTest::HttpFixture studio{guardedBy(kSecret)};
    WebTest::HttpFixture attic{guardedBy(kSecret)};
};

TEST_F(NetworkServerTest, ChoosingKeepsTheNameAndGivesThePasswordToThatServerOnly)
{
    const auto services = noBrowsing();
    services->addService(serverOn(QStringLiteral("Studio"), studio.port()));
    services->addService(serverOn(QStringLiteral("Attic"), attic.port()));
    VKNetworkServerChoice choice(*services, std::make_unique<FakeSecretStore>(keyring));

    choice.choose(QStringLiteral("Studio"), QString::fromLatin1(kSecret));
    EXPECT_EQ(UserDefaults::standardUserDefaults().stringForKey(VKNetworkServerChoice::kChosenServerKey), "Studio");
    QTRY_COMPARE(keyring->filed(), (QHash<QString, QString>{{"Studio", kSecret}}));
    EXPECT_TRUE(ask(*services, QStringLiteral("Studio")).succeeded);
    const RequestTest::Heard other = ask(*services, QStringLiteral("Attic"));
    EXPECT_FALSE(other.succeeded);
    EXPECT_EQ(other.error, QString::fromLatin1(ZBWebRequest::kPasswordWanted));

    // No server chosen: nobody is given the password, which stays filed for the next choice.
    choice.choose(QString(), QString());
    EXPECT_FALSE(ask(*services, QStringLiteral("Studio")).succeeded);
    EXPECT_EQ(passwordOf(choice, QStringLiteral("Studio")), QString::fromLatin1(kSecret));
}

TEST_F(NetworkServerTest, ARestartReadsTheServerAndItsPasswordBack)
{
    {
        const auto services = noBrowsing();
        VKNetworkServerChoice choice(*services, std::make_unique<FakeSecretStore>(keyring));
        choice.choose(QStringLiteral("Studio"), QString::fromLatin1(kSecret));
        QTRY_VERIFY(keyring->filed().contains(QStringLiteral("Studio")));
    }
    const auto services = noBrowsing();
    VKNetworkServerChoice choice(*services, std::make_unique<FakeSecretStore>(keyring));
    choice.applyStored();
    EXPECT_EQ(choice.chosenServer(), QStringLiteral("Studio"));
    EXPECT_EQ(services->chosenServer(), QStringLiteral("Studio"));
    // Found after the start, as servers are; the password comes from the keyring's thread.
    services->addService(serverOn(QStringLiteral("Studio"), studio.port()));
    QTRY_VERIFY(ask(*services, QStringLiteral("Studio")).succeeded);
}

TEST_F(NetworkServerTest, ThePaneSaysWhereThePasswordIsKept)
{
    struct Case {
        const char* name;
        bool keyringRuns;
        bool keyringRefuses;
        VKNetworkServerChoice::Keeping keeping;
        const char* notice;
        bool foundAfterRestart;
    };
    const Case cases[] = {
        {"keyring", true, false, VKNetworkServerChoice::Keeping::AcrossRuns, "The password is kept in your keyring.", true},
        {"no keyring", false, false, VKNetworkServerChoice::Keeping::ThisRunOnly,
         "No keyring is running in this session, so the password is kept only until Vosk quits.", false},
        {"keyring refuses", true, true, VKNetworkServerChoice::Keeping::KeyringRefused,
         "The keyring did not store the password, so it is kept only until Vosk quits.", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        keyring = std::make_shared<FakeKeyring>();
        keyring->refuses = c.keyringRefuses;
        const auto store = [&]() -> std::unique_ptr<SecretStore> {
            if (c.keyringRuns)
                return std::make_unique<FakeSecretStore>(keyring);
            return SecretStore::inMemory();
        };
        const auto services = noBrowsing();
        services->addService(serverOn(QStringLiteral("Studio"), studio.port()));
        VKNetworkServerChoice choice(*services, store());
        VKNetworkServerBox box(choice, nullptr);
        box.serverList()->setCurrentIndex(box.serverList()->findData(QStringLiteral("Studio")));
        emit box.serverList()->activated(box.serverList()->currentIndex());
        QTest::keyClicks(box.passwordField(), QString::fromLatin1(kSecret));
        box.commit();

        QTRY_COMPARE(choice.passwordKeeping(), c.keeping);
        QTRY_COMPARE(box.keepingNotice()->text(), QString::fromUtf8(c.notice));
        // Kept for this run in every case.
        EXPECT_TRUE(ask(*services, QStringLiteral("Studio")).succeeded);
        VKNetworkServerChoice restarted(*services, store());
        EXPECT_EQ(passwordOf(restarted, QStringLiteral("Studio")), c.foundAfterRestart ? QString::fromLatin1(kSecret) : QString());
    }
}

TEST_F(NetworkServerTest, ThePasswordReachesNeitherTheDefaultsFileNorTheLog)
{
    static QStringList sLogged;
    sLogged.clear();
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) {
        sLogged.append(text);
    });
    {
        const auto services = noBrowsing();
        // The server wants another password: the refusal is logged.
        WebTest::HttpFixture refusing(guardedBy("another"));
        services->addService(serverOn(QStringLiteral("Studio"), refusing.port()));
        keyring->refuses = true;
        VKNetworkServerChoice choice(*services, std::make_unique<FakeSecretStore>(keyring));
        choice.choose(QStringLiteral("Studio"), QString::fromLatin1(kSecret));
        EXPECT_EQ(ask(*services, QStringLiteral("Studio")).error, QString::fromLatin1(ZBWebRequest::kPasswordRefused));
        QTRY_COMPARE(choice.passwordKeeping(), VKNetworkServerChoice::Keeping::KeyringRefused);
    }
    qInstallMessageHandler(previous);
    UserDefaults::standardUserDefaults().synchronize();

    QFile file(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/vosk/vosk.plist");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray stored = file.readAll();
    EXPECT_TRUE(stored.contains("Studio"));
    EXPECT_FALSE(stored.contains(kSecret));
    EXPECT_FALSE(stored.contains(kSecret.toBase64()));
    EXPECT_FALSE(sLogged.isEmpty());
    for (const QString& line : sLogged)
        EXPECT_FALSE(line.contains(QString::fromLatin1(kSecret))) << line.toStdString();
}

TEST_F(NetworkServerTest, TheListFollowsTheServersAndKeepsTheChosenOneWhileItIsAway)
{
    const auto services = noBrowsing();
    services->addService(serverOn(QStringLiteral("Studio"), studio.port()));
    VKNetworkServerChoice choice(*services, std::make_unique<FakeSecretStore>(keyring));
    VKNetworkServerBox box(choice, nullptr);
    const auto listed = [&] {
        QStringList items;
        for (int i = 0; i < box.serverList()->count(); ++i)
            items << box.serverList()->itemText(i);
        return items;
    };
    EXPECT_EQ(listed(), (QStringList{"None (the first one found)", "Studio"}));
    EXPECT_EQ(box.passwordField()->echoMode(), QLineEdit::Password);
    EXPECT_FALSE(box.passwordField()->isEnabled());

    services->addService(serverOn(QStringLiteral("Attic"), attic.port()));
    QTRY_COMPARE(box.serverList()->count(), 3);
    box.serverList()->setCurrentIndex(2);
    emit box.serverList()->activated(2);
    EXPECT_EQ(choice.chosenServer(), QStringLiteral("Attic"));
    ASSERT_TRUE(box.passwordField()->isEnabled());
    QTest::keyClicks(box.passwordField(), QString::fromLatin1(kSecret));
    QTest::keyClick(box.passwordField(), Qt::Key_Return);
    QTRY_COMPARE(keyring->filed().value(QStringLiteral("Attic")), QString::fromLatin1(kSecret));
    EXPECT_TRUE(ask(*services, QStringLiteral("Attic")).succeeded);

    services->didRemoveService(serverOn(QStringLiteral("Attic"), attic.port()).service);
    QTRY_COMPARE(listed(), (QStringList{"None (the first one found)", "Studio", "Attic (not on the network now)"}));
    EXPECT_EQ(box.serverList()->currentText(), QStringLiteral("Attic (not on the network now)"));
    EXPECT_EQ(box.passwordField()->text(), QString::fromLatin1(kSecret));
}

TEST_F(NetworkServerTest, TheWindowAnswersWhileTheKeyringWaitsForTheUser)
{
    chooseStudioBehindALockedKeyring(QString::fromLatin1(kSecret));
    const auto services = noBrowsing();
    services->addService(serverOn(QStringLiteral("Studio"), studio.port()));
    VKNetworkServerChoice choice(*services, std::make_unique<FakeSecretStore>(keyring));
    choice.applyStored();
    VKNetworkServerBox box(choice, nullptr);
    QTRY_COMPARE(keyring->callsWaiting(), 1);

    // The keyring still waits, and the main thread's loop runs on: timers fire, the list answers.
    bool timerFired = false;
    QTimer::singleShot(0, [&timerFired] { timerFired = true; });
    QTRY_VERIFY(timerFired);
    EXPECT_EQ(box.serverList()->currentData().toString(), QStringLiteral("Studio"));
    EXPECT_TRUE(box.passwordField()->text().isEmpty());
    EXPECT_TRUE(box.keepingNotice()->text().isEmpty());
    EXPECT_EQ(services->chosenServer(), QStringLiteral("Studio"));
    EXPECT_FALSE(ask(*services, QStringLiteral("Studio")).succeeded);

    // The user unlocks it: the password reaches the field and the transport, the notice follows.
    keyring->unlock();
    QTRY_COMPARE(box.passwordField()->text(), QString::fromLatin1(kSecret));
    QTRY_COMPARE(box.keepingNotice()->text(), QStringLiteral("The password is kept in your keyring."));
    EXPECT_TRUE(ask(*services, QStringLiteral("Studio")).succeeded);
}

TEST_F(NetworkServerTest, WhatTheFieldHoldsWhenTheKeyringAnswersLate)
{
    struct Case {
        const char* name;
        const char* typedMeanwhile;   // null: the field is left untouched
        const char* kept;             // in the keyring, the field and the transport at the end
    };
    const Case cases[] = {
        // Leaving the field, still empty, while the keyring waits must not clear the stored one.
        {"untouched", nullptr, "old"},
        // The stored one, arriving after, overwrites neither the field nor what was typed.
        {"typed", "tr0ub4dor&3", "tr0ub4dor&3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        keyring = std::make_shared<FakeKeyring>();
        chooseStudioBehindALockedKeyring(QStringLiteral("old"));
        WebTest::HttpFixture server{guardedBy(c.kept)};
        const auto services = noBrowsing();
        services->addService(serverOn(QStringLiteral("Studio"), server.port()));
        VKNetworkServerChoice choice(*services, std::make_unique<FakeSecretStore>(keyring));
        choice.applyStored();
        VKNetworkServerBox box(choice, nullptr);
        QTRY_COMPARE(keyring->callsWaiting(), 1);
        box.commit();
        if (c.typedMeanwhile) {
            QTest::keyClicks(box.passwordField(), QString::fromLatin1(c.typedMeanwhile));
            box.commit();
        }

        keyring->unlock();
        QTRY_COMPARE(keyring->filed().value(QStringLiteral("Studio")), QString::fromLatin1(c.kept));
        QTRY_COMPARE(box.passwordField()->text(), QString::fromLatin1(c.kept));
        EXPECT_EQ(passwordOf(choice, QStringLiteral("Studio")), QString::fromLatin1(c.kept));
        EXPECT_TRUE(ask(*services, QStringLiteral("Studio")).succeeded);
    }
}

TEST_F(NetworkServerTest, ClosingWhileTheKeyringWaitsEndsTheWaitAndHandsNothingOver)
{
    chooseStudioBehindALockedKeyring(QString::fromLatin1(kSecret));
    const auto services = noBrowsing();
    services->addService(serverOn(QStringLiteral("Studio"), studio.port()));
    auto choice = std::make_unique<VKNetworkServerChoice>(*services, std::make_unique<FakeSecretStore>(keyring));
    choice->applyStored();
    choice->passwordKeeping();
    QTRY_COMPARE(keyring->callsWaiting(), 1);

    // Returns though nobody unlocks the keyring; the calls queued behind end and answer nothing.
    choice.reset();
    EXPECT_EQ(keyring->callsWaiting(), 0);
    QCoreApplication::processEvents();
    EXPECT_FALSE(ask(*services, QStringLiteral("Studio")).succeeded);
}

} // namespace
