#pragma once

// The network server the user chose to give a password to, and that password. The server's
// service name is kept in the defaults ("VKNetworkServerName"); the password is a secret, kept in
// a SecretStore (the desktop's keyring, else memory for this run), never in the defaults and never
// in the log. Both reach the transport (ZBWebRequestServices::setChosenServer) when chosen and at
// every start, and a window opened on a network server goes to the chosen one when it is found.
//
// Passwords are filed by server, so going back to a server chosen before finds its password.
//
// The keyring is asked on a thread of its own (it may wait for the user to unlock it): what it
// answers reaches the transport, and the callers that asked, on the main thread when it comes.
//
// Main thread.

#include <QHash>
#include <QLatin1String>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class BackgroundSecretStore;
class SecretStore;
class ZBWebRequestServices;

class VKNetworkServerChoice : public QObject {
    Q_OBJECT
public:
    static constexpr QLatin1String kChosenServerKey{"VKNetworkServerName"};

    VKNetworkServerChoice(ZBWebRequestServices& services, std::unique_ptr<SecretStore> store);
    // Ends a keyring call still waiting, without waiting for the user.
    ~VKNetworkServerChoice() override;

    // Over the process's servers and the desktop's keyring (memory without one); made on first
    // use and never destroyed; its keyring calls end when the application object goes.
    static VKNetworkServerChoice& shared();
    // Tests: the shared choice keeps its passwords in store from now on (none is carried over).
    static void setSharedStoreForTesting(std::unique_ptr<SecretStore> store);

    // Hands the stored server to the transport, and its password once the keyring gave it; the
    // program calls it at start.
    void applyStored();

    // The chosen server's service name; empty for none.
    QString chosenServer() const;
    // Calls then with the password given for a server: this run's at once, else the stored one
    // when the keyring answers; empty for none.
    void withPassword(const QString& serviceName, std::function<void(const QString&)> then);
    // Makes serviceName the chosen server (empty: none) with the password it has, which reaches the
    // transport when the keyring gave it.
    void choose(const QString& serviceName);
    // Makes serviceName the chosen server (empty: none) with password (empty: none), hands both to
    // the transport at once and stores them.
    void choose(const QString& serviceName, const QString& password);

    enum class Keeping {
        NotKnownYet,      // the keyring has not said yet whether it is there
        AcrossRuns,       // in the keyring
        ThisRunOnly,      // the session has no keyring
        KeyringRefused,   // the keyring did not take the last password given: kept for this run
    };
    // As far as known; asks the first time, and passwordKeepingChanged() follows each answer.
    Keeping passwordKeeping();

    ZBWebRequestServices& services() const { return _services; }

signals:
    void passwordKeepingChanged();

private:
    void handOver(const QString& serviceName);
    static void stopSharedStores();

    ZBWebRequestServices& _services;
    const std::unique_ptr<BackgroundSecretStore> _store;
    // Passwords given this run, so that a refused keyring loses none before the program quits.
    QHash<QString, QString> _givenThisRun;
    // Passwords the keyring gave.
    QHash<QString, QString> _stored;
    // Counts the hand-overs, so that a password arriving late does not undo a later choice.
    quint64 _handOvers = 0;
    std::optional<bool> _keepsAcrossRuns;
    bool _keepingAsked = false;
    bool _keyringRefused = false;
};
