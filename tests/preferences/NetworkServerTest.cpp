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

#include <gtest/gtest.h>

namespace {

// A keyring the tests look into. What is filed in it outlives the store (a restart makes a new
// store over the same items); a refusing one takes nothing, as a locked keyring whose unlocking
// the user cancelled.
struct FakeKeyring {
    QHash<QString, QString> items;
    bool refuses = false;
};

class FakeSecretStore final : public SecretStore {
public:
    explicit FakeSecretStore(std::shared_ptr<FakeKeyring> keyring) : _keyring(std::move(keyring)) {}
    bool keepsAcrossRuns() const override { return true; }
    QString secret(const QString& key) override { return _keyring->items.value(key); }
    bool setSecret(const QString& key, const QString& secret) override
    {
        if (_keyring->refuses)
            return false;
        if (secret.isEmpty())
            _keyring->items.remove(key);
        else
            _keyring->items.insert(key, secret);
        return true;
    }

private:
    std::shared_ptr<FakeKeyring> _keyring;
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

class NetworkServerTest : public ::testing::Test {
protected:
    void SetUp() override { ZBRequestQueue::setClientSupportPath(QStringLiteral("/vq/")); }
    void TearDown() override
    {
        UserDefaults::standardUserDefaults().removeObjectForKey(VKNetworkServerChoice::kChosenServerKey);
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
    EXPECT_EQ(keyring->items, (QHash<QString, QString>{{"Studio", kSecret}}));
    EXPECT_TRUE(ask(*services, QStringLiteral("Studio")).succeeded);
    const RequestTest::Heard other = ask(*services, QStringLiteral("Attic"));
    EXPECT_FALSE(other.succeeded);
    EXPECT_EQ(other.error, QString::fromLatin1(ZBWebRequest::kPasswordWanted));

    // No server chosen: nobody is given the password, which stays filed for the next choice.
    choice.choose(QString(), QString());
    EXPECT_FALSE(ask(*services, QStringLiteral("Studio")).succeeded);
    EXPECT_EQ(choice.password(QStringLiteral("Studio")), QString::fromLatin1(kSecret));
}

TEST_F(NetworkServerTest, ARestartReadsTheServerAndItsPasswordBack)
{
    {
        const auto services = noBrowsing();
        VKNetworkServerChoice choice(*services, std::make_unique<FakeSecretStore>(keyring));
        choice.choose(QStringLiteral("Studio"), QString::fromLatin1(kSecret));
    }
    const auto services = noBrowsing();
    VKNetworkServerChoice choice(*services, std::make_unique<FakeSecretStore>(keyring));
    choice.applyStored();
    EXPECT_EQ(choice.chosenServer(), QStringLiteral("Studio"));
    // Found after the start, as servers are.
    services->addService(serverOn(QStringLiteral("Studio"), studio.port()));
    EXPECT_TRUE(ask(*services, QStringLiteral("Studio")).succeeded);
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
        box.passwordField()->setText(QString::fromLatin1(kSecret));
        box.commit();

        EXPECT_EQ(choice.passwordKeeping(), c.keeping);
        EXPECT_EQ(box.keepingNotice()->text(), QString::fromUtf8(c.notice));
        // Kept for this run in every case.
        EXPECT_TRUE(ask(*services, QStringLiteral("Studio")).succeeded);
        VKNetworkServerChoice restarted(*services, store());
        EXPECT_EQ(restarted.password(QStringLiteral("Studio")), c.foundAfterRestart ? QString::fromLatin1(kSecret) : QString());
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
    EXPECT_EQ(keyring->items.value(QStringLiteral("Attic")), QString::fromLatin1(kSecret));
    EXPECT_TRUE(ask(*services, QStringLiteral("Attic")).succeeded);

    services->didRemoveService(serverOn(QStringLiteral("Attic"), attic.port()).service);
    QTRY_COMPARE(listed(), (QStringList{"None (the first one found)", "Studio", "Attic (not on the network now)"}));
    EXPECT_EQ(box.serverList()->currentText(), QStringLiteral("Attic (not on the network now)"));
    EXPECT_EQ(box.passwordField()->text(), QString::fromLatin1(kSecret));
}

} // namespace
