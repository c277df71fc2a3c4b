// The desktop's keyring through libsecret, which speaks the freedesktop Secret Service and keeps
// the secret encrypted on the bus where the service allows it.

#include "platform/secrets/SecretStore.h"

#include "platform/dynlib/LateLibrary.h"
#include "platform/strings/TextFromBytes.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>

// GLib names a struct member "signals", which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include <libsecret/secret.h>
#pragma pop_macro("signals")

namespace {

const QString kSecretServiceName = QStringLiteral("org.freedesktop.secrets");

// libsecret, with GLib's object and I/O libraries it brings along, is opened when the keyring is
// first wanted rather than with the program: most runs never ask it, and linked it cost every
// start some 5 ms before main().
constexpr const char* kSecretLibrary = "libsecret-1.so.0";

#define VOSK_SECRET_FUNCTIONS(F)                                                                     \
    F(secret_password_lookup_sync) F(secret_password_store_sync) F(secret_password_clear_sync)      \
    F(secret_password_free) F(g_cancellable_new) F(g_cancellable_cancel) F(g_object_unref)          \
    F(g_error_free)

// The functions used here, each named as its library names it (GLib's are found through
// libsecret's own dependencies).
VOSK_LATE_LIBRARY_TABLE(SecretApi, VOSK_SECRET_FUNCTIONS);

// Null, said once in the log, when the library or one of its functions cannot be found.
const SecretApi* secretApi()
{
    static const SecretApi* const api = LateLibrary::openWithTable<SecretApi>(kSecretLibrary, "The keyring cannot be used");
    return api;
}

// Only called once secretApi() has answered, by a store that exists only then.
const SecretApi& secrets()
{
    return *secretApi();
}

// The program's own items: one attribute, the key a secret is filed under.
const SecretSchema kVoskSecretSchema = {
    "org.vosk.Vosk.Secret",
    SECRET_SCHEMA_NONE,
    {{"key", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
};

// Logs what the keyring said (never the secret) and frees the error.
void warnAndFree(const char* what, GError* error)
{
    qWarning("The keyring could not %s: %s", what, error ? error->message : "no reason given");
    if (error)
        secrets().g_error_free(error);
}

bool sessionHasSecretService()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface())
        return false;
    if (bus.interface()->isServiceRegistered(kSecretServiceName).value())
        return true;
    return bus.interface()->activatableServiceNames().value().contains(kSecretServiceName);
}

class KeyringSecretStore final : public SecretStore {
public:
    explicit KeyringSecretStore(QString itemLabel)
        : _itemLabel(std::move(itemLabel))
        , _cancellable(secrets().g_cancellable_new())
    {
    }
    ~KeyringSecretStore() override { secrets().g_object_unref(_cancellable); }
    KeyringSecretStore(const KeyringSecretStore&) = delete;
    KeyringSecretStore& operator=(const KeyringSecretStore&) = delete;

    bool keepsAcrossRuns() const override { return true; }

    QString secret(const QString& key) override
    {
        GError* error = nullptr;
        gchar* found = secrets().secret_password_lookup_sync(&kVoskSecretSchema, _cancellable, &error, "key",
                                                             key.toUtf8().constData(), nullptr);
        if (error) {
            warnAndFree("read a password", error);
            return {};
        }
        if (!found)
            return {};
        const QString text = TextFromBytes::fromUtf8(found);
        // Wipes the copy libsecret made before freeing it.
        secrets().secret_password_free(found);
        return text;
    }

    bool setSecret(const QString& key, const QString& secret) override
    {
        GError* error = nullptr;
        const QByteArray keyBytes = key.toUtf8();
        if (secret.isEmpty()) {
            secrets().secret_password_clear_sync(&kVoskSecretSchema, _cancellable, &error, "key", keyBytes.constData(), nullptr);
        } else {
            QByteArray secretBytes = secret.toUtf8();
            const QByteArray label = (_itemLabel + QStringLiteral(" (") + key + QLatin1Char(')')).toUtf8();
            secrets().secret_password_store_sync(&kVoskSecretSchema, SECRET_COLLECTION_DEFAULT, label.constData(),
                                                 secretBytes.constData(), _cancellable, &error, "key", keyBytes.constData(), nullptr);
            secretBytes.fill('\0');
        }
        if (error) {
            warnAndFree(secret.isEmpty() ? "remove a password" : "store a password", error);
            return false;
        }
        return true;
    }

    // GLib's cancellables may be cancelled from any thread; a prompt waiting to unlock is dismissed.
    void cancelWaiting() override { secrets().g_cancellable_cancel(_cancellable); }

private:
    const QString _itemLabel;
    GCancellable* const _cancellable;
};

} // namespace

std::unique_ptr<SecretStore> SecretStore::keyring(const QString& itemLabel)
{
    if (!sessionHasSecretService() || !secretApi())
        return nullptr;
    return std::make_unique<KeyringSecretStore>(itemLabel);
}
