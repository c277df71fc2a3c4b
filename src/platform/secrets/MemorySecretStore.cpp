// Secrets for this run only: the store of a session without a keyring.

#include "platform/secrets/SecretStore.h"

#include <QHash>

namespace {

class MemorySecretStore final : public SecretStore {
public:
    bool keepsAcrossRuns() const override { return false; }
    QString secret(const QString& key) override { return _secrets.value(key); }
    bool setSecret(const QString& key, const QString& secret) override
    {
        if (secret.isEmpty())
            _secrets.remove(key);
        else
            _secrets.insert(key, secret);
        return true;
    }

private:
    QHash<QString, QString> _secrets;
};

} // namespace

std::unique_ptr<SecretStore> SecretStore::inMemory()
{
    return std::make_unique<MemorySecretStore>();
}

std::unique_ptr<SecretStore> SecretStore::create(const QString& itemLabel)
{
    if (std::unique_ptr<SecretStore> store = keyring(itemLabel))
        return store;
    qInfo("No keyring on the session bus: passwords are kept in memory until the program quits");
    return inMemory();
}
