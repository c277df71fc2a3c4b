#pragma once

// The network server the user chose to give a password to, and that password. The server's
// service name is kept in the defaults ("VKNetworkServerName"); the password is a secret, kept in
// a SecretStore (the desktop's keyring, else memory for this run), never in the defaults and never
// in the log. Both reach the transport (ZBWebRequestServices::setChosenServer) when chosen and at
// every start, and a window opened on a network server goes to the chosen one when it is found.
//
// Passwords are filed by server, so going back to a server chosen before finds its password.
//
// Main thread.

#include <QHash>
#include <QLatin1String>
#include <QString>

#include <memory>

class SecretStore;
class ZBWebRequestServices;

class VKNetworkServerChoice {
public:
    static constexpr QLatin1String kChosenServerKey{"VKNetworkServerName"};

    VKNetworkServerChoice(ZBWebRequestServices& services, std::unique_ptr<SecretStore> store);
    ~VKNetworkServerChoice();
    VKNetworkServerChoice(const VKNetworkServerChoice&) = delete;
    VKNetworkServerChoice& operator=(const VKNetworkServerChoice&) = delete;

    // Over the process's servers and the desktop's keyring (memory without one); made on first
    // use and never destroyed.
    static VKNetworkServerChoice& shared();
    // Tests: the shared choice keeps its passwords in store from now on (none is carried over).
    static void setSharedStoreForTesting(std::unique_ptr<SecretStore> store);

    // Hands the stored server and its password to the transport; the program calls it at start.
    void applyStored();

    // The chosen server's service name; empty for none.
    QString chosenServer() const;
    // The password given for a server (this run's, else the stored one); empty for none.
    QString password(const QString& serviceName);
    // Makes serviceName the chosen server (empty: none) with password (empty: none), stores both
    // and hands them to the transport at once.
    void choose(const QString& serviceName, const QString& password);

    enum class Keeping {
        AcrossRuns,       // in the keyring
        ThisRunOnly,      // the session has no keyring
        KeyringRefused,   // the keyring did not take the last password given: kept for this run
    };
    Keeping passwordKeeping() const;

    ZBWebRequestServices& services() const { return _services; }

private:
    ZBWebRequestServices& _services;
    std::unique_ptr<SecretStore> _store;
    // Passwords given this run, so that a refused keyring loses none before the program quits.
    QHash<QString, QString> _givenThisRun;
    bool _keyringRefused = false;
};
