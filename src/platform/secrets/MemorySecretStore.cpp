// Secrets for this run only: the store of a session without a keyring.

#include "platform/secrets/SecretStore.h"

#include <QHash>

#include <mutex>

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

namespace {

// Looks for the keyring when a secret is first asked for or kept, not when made: the program
// makes its store at start, and a start that needs no secret asks the session bus nothing.
class KeyringOrMemory final : public SecretStore {
public:
    explicit KeyringOrMemory(QString itemLabel) : _itemLabel(std::move(itemLabel)) {}

    bool keepsAcrossRuns() const override { return chosen().keepsAcrossRuns(); }
    QString secret(const QString& key) override { return chosen().secret(key); }
    bool setSecret(const QString& key, const QString& secret) override { return chosen().setSecret(key, secret); }
    void cancelWaiting() override
    {
        const std::lock_guard<std::mutex> guard(_cancelLock);
        _cancelled = true;
        if (_chosen)
            _chosen->cancelWaiting();
    }

private:
    // Only the thread using the store chooses; the lock orders the choice with a cancelling thread.
    SecretStore& chosen() const
    {
        if (!_chosen) {
            std::unique_ptr<SecretStore> found = keyring(_itemLabel);
            if (!found) {
                qInfo("No keyring on the session bus: passwords are kept in memory until the program quits");
                found = inMemory();
            }
            const std::lock_guard<std::mutex> guard(_cancelLock);
            if (_cancelled)
                found->cancelWaiting();
            _chosen = std::move(found);
        }
        return *_chosen;
    }

    const QString _itemLabel;
    mutable std::mutex _cancelLock;
    mutable bool _cancelled = false;
    mutable std::unique_ptr<SecretStore> _chosen;
};

} // namespace

std::unique_ptr<SecretStore> SecretStore::create(const QString& itemLabel)
{
    return std::make_unique<KeyringOrMemory>(itemLabel);
}
