#include "platform/secrets/SecretStore.h"

#include "support/SpawnedChild.h"
#include "support/TestSupport.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace {

// What every store does with secrets, whatever keeps them.
void expectKeepsAndRemoves(SecretStore& store, const QString& key)
{
    EXPECT_TRUE(store.secret(key).isEmpty());
    ASSERT_TRUE(store.setSecret(key, QStringLiteral("first pässword")));
    EXPECT_EQ(store.secret(key), QStringLiteral("first pässword"));
    ASSERT_TRUE(store.setSecret(key, QStringLiteral("second")));
    EXPECT_EQ(store.secret(key), QStringLiteral("second"));
    EXPECT_TRUE(store.secret(key + QStringLiteral(" other")).isEmpty());
    ASSERT_TRUE(store.setSecret(key, QString()));
    EXPECT_TRUE(store.secret(key).isEmpty());
}

TEST(SecretStoreTest, MemoryKeepsSecretsForThisRunOnly)
{
    const std::unique_ptr<SecretStore> store = SecretStore::inMemory();
    EXPECT_FALSE(store->keepsAcrossRuns());
    expectKeepsAndRemoves(*store, QStringLiteral("Studio"));
    store->setSecret(QStringLiteral("Studio"), QStringLiteral("kept"));
    EXPECT_TRUE(SecretStore::inMemory()->secret(QStringLiteral("Studio")).isEmpty());
}

// Only where the session bus offers a keyring; an item of the test's own, removed again.
TEST(SecretStoreTest, TheDesktopsKeyringKeepsAndRemovesASecret)
{
    const std::unique_ptr<SecretStore> store = SecretStore::keyring(QStringLiteral("Vosk test"));
    if (!store)
        GTEST_SKIP() << "no Secret Service on the session bus";
    EXPECT_TRUE(store->keepsAcrossRuns());
    const QString key = QStringLiteral("vosk-test-%1").arg(QCoreApplication::applicationPid());
    expectKeepsAndRemoves(*store, key);

    // Cancelled for shutting down: every later call ends at once, storing and reading nothing.
    store->cancelWaiting();
    EXPECT_FALSE(store->setSecret(key, QStringLiteral("too late")));
    EXPECT_TRUE(SecretStore::keyring(QStringLiteral("Vosk test"))->secret(key).isEmpty());
}

TEST(SecretStoreTest, WithoutASessionBusSecretsAreKeptInMemory)
{
    expectChildTestPasses(QStringLiteral("SecretStoreChild.DISABLED_WithoutASessionBusSecretsAreKeptInMemory"));
}

// In a process of its own: the bus address is read once, at the first connection.
TEST(SecretStoreChild, DISABLED_WithoutASessionBusSecretsAreKeptInMemory)
{
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/vosk-test-bus");
    EXPECT_EQ(SecretStore::keyring(QStringLiteral("Vosk test")), nullptr);
    // The keyring's library is opened only for a keyring there is: a start never pays for it.
    EXPECT_FALSE(VoskTest::libraryIsLoaded("libsecret"));
    const std::unique_ptr<SecretStore> store = SecretStore::create(QStringLiteral("Vosk test"));
    ASSERT_NE(store, nullptr);
    EXPECT_FALSE(store->keepsAcrossRuns());
    expectKeepsAndRemoves(*store, QStringLiteral("Studio"));
}

} // namespace
