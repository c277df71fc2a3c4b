#pragma once

// A SecretStore reached from a window without waiting for it: each call runs on a thread of the
// store's own, in the order asked, and its answer is handed to a reply run on the thread of the
// reply context. A keyring that is locked asks the user to unlock it, which may take any time; the
// window meanwhile goes on drawing and answering.
//
// Threads: made, asked and stopped on one thread (the main one), where the context lives; the
// context must outlive this object. The store's thread starts at the first call, so a run that
// needs no secret starts none. Owns the store and its thread.

#include <QString>

#include <functional>
#include <memory>

class QObject;
class SecretStore;
class WorkerThread;

class BackgroundSecretStore {
public:
    BackgroundSecretStore(std::unique_ptr<SecretStore> store, QObject* replyContext);
    // Stops as stop() does.
    ~BackgroundSecretStore();
    BackgroundSecretStore(const BackgroundSecretStore&) = delete;
    BackgroundSecretStore& operator=(const BackgroundSecretStore&) = delete;

    // reply(the secret filed under key; null for none or an unreadable keyring).
    void readSecret(const QString& key, std::function<void(const QString&)> reply);
    // reply(whether the store took it); an empty secret removes the one filed.
    void setSecret(const QString& key, const QString& secret, std::function<void(bool)> reply);
    // reply(whether a secret stored here is still there at the next start).
    void readKeepsAcrossRuns(std::function<void(bool)> reply);

    // Ends the call waiting for the keyring at once (as unreadable or refused) and every call
    // still queued, then ends the thread; no reply runs after it returns and later calls are
    // dropped. Never waits for the user.
    void stop();

private:
    // Runs call on the store's thread and the reply it returns on the context's thread.
    void ask(std::function<std::function<void()>(SecretStore&)> call);

    const std::unique_ptr<SecretStore> _store;
    QObject* const _replyContext;
    std::unique_ptr<WorkerThread> _thread;
    // Read by replies on the context's thread: set by stop(), which runs there too.
    std::shared_ptr<bool> _stopped = std::make_shared<bool>(false);
};
