#pragma once

// Where the program keeps secrets (the password of a network server): the desktop's keyring,
// reached through the freedesktop Secret Service on the session bus, or, where the session has no
// keyring, memory that lasts this run only. A secret is never written to a file of the program's
// own and never logged.
//
// Secrets are filed under a key (a server's name) within the program's own set of items; the
// keyring shows each item with a label a person can read.
//
// Threads: one store is used by one thread at a time, except cancelWaiting(). The keyring's calls
// wait for the keyring, which may ask the user to unlock it first, so the windows reach a store
// through a BackgroundSecretStore, never on the main thread.

#include <QString>

#include <memory>

class SecretStore {
public:
    virtual ~SecretStore() = default;

    // Whether a secret stored here is still there at the next start (a keyring) or not (memory).
    virtual bool keepsAcrossRuns() const = 0;
    // The secret filed under key; null when there is none or the keyring cannot be read.
    virtual QString secret(const QString& key) = 0;
    // Files secret under key in place of the one before; an empty secret removes it. False when
    // the keyring refused (locked and not unlocked, or gone), which the log says without the secret.
    virtual bool setSecret(const QString& key, const QString& secret) = 0;
    // Any thread: the call waiting for the keyring (an unlock prompt the user has not answered)
    // ends at once, reading nothing or refused, and so does every later call. For shutting down.
    virtual void cancelWaiting() {}

    // The keyring when the session bus has a Secret Service (running, or started on demand), else
    // a store in memory, chosen when first used. itemLabel names the keyring's items:
    // "<itemLabel> (<key>)".
    static std::unique_ptr<SecretStore> create(const QString& itemLabel);
    // The keyring alone; null when the session bus has no Secret Service.
    static std::unique_ptr<SecretStore> keyring(const QString& itemLabel);
    static std::unique_ptr<SecretStore> inMemory();
};
