#include "preferences/VKNetworkServerChoice.h"

#include "platform/defaults/UserDefaults.h"
#include "platform/secrets/BackgroundSecretStore.h"
#include "platform/secrets/SecretStore.h"
#include "webrequests/ZBWebRequestServices.h"

#include <QCoreApplication>

namespace {

VKNetworkServerChoice* sSharedChoice = nullptr;
// Every shared choice made (a test replaces it; the ones before stay), for stopping at exit.
QList<VKNetworkServerChoice*> sSharedChoices;

} // namespace

VKNetworkServerChoice::VKNetworkServerChoice(ZBWebRequestServices& services, std::unique_ptr<SecretStore> store)
    : _services(services)
    , _store(std::make_unique<BackgroundSecretStore>(std::move(store), this))
{
}

VKNetworkServerChoice::~VKNetworkServerChoice() = default;

void VKNetworkServerChoice::stopSharedStores()
{
    for (VKNetworkServerChoice* choice : std::as_const(sSharedChoices))
        choice->_store->stop();
}

VKNetworkServerChoice& VKNetworkServerChoice::shared()
{
    if (!sSharedChoice)
        setSharedStoreForTesting(SecretStore::create(QStringLiteral("Vosk network server password")));
    return *sSharedChoice;
}

void VKNetworkServerChoice::setSharedStoreForTesting(std::unique_ptr<SecretStore> store)
{
    // The keyring's thread may not run on into the process's own clean-up.
    if (sSharedChoices.isEmpty())
        qAddPostRoutine(stopSharedStores);
    // The one before stays: a window made over it may still refer to it.
    sSharedChoice = new VKNetworkServerChoice(ZBWebRequestServices::shared(), std::move(store));
    sSharedChoices.append(sSharedChoice);
}

void VKNetworkServerChoice::applyStored()
{
    handOver(chosenServer());
}

QString VKNetworkServerChoice::chosenServer() const
{
    return UserDefaults::standardUserDefaults().stringForKey(kChosenServerKey);
}

void VKNetworkServerChoice::withPassword(const QString& serviceName, std::function<void(const QString&)> then)
{
    if (serviceName.isEmpty())
        return then({});
    const auto given = _givenThisRun.constFind(serviceName);
    if (given != _givenThisRun.constEnd())
        return then(*given);
    const auto stored = _stored.constFind(serviceName);
    if (stored != _stored.constEnd())
        return then(*stored);
    _store->readSecret(serviceName, [this, serviceName, then = std::move(then)](const QString& secret) {
        _stored.insert(serviceName, secret);
        // A password given while the keyring was asked is the one that counts.
        then(_givenThisRun.value(serviceName, secret));
    });
}

void VKNetworkServerChoice::handOver(const QString& serviceName)
{
    const quint64 handOver = ++_handOvers;
    // The server at once, so a window opened meanwhile goes to it; its password when known.
    _services.setChosenServer(serviceName, QString());
    withPassword(serviceName, [this, serviceName, handOver](const QString& password) {
        if (handOver == _handOvers && !password.isEmpty())
            _services.setChosenServer(serviceName, password);
    });
}

void VKNetworkServerChoice::choose(const QString& serviceName)
{
    if (serviceName != chosenServer())
        UserDefaults::standardUserDefaults().setObject(serviceName, kChosenServerKey);
    handOver(serviceName);
}

void VKNetworkServerChoice::choose(const QString& serviceName, const QString& newPassword)
{
    if (serviceName != chosenServer())
        UserDefaults::standardUserDefaults().setObject(serviceName, kChosenServerKey);
    ++_handOvers;
    // An empty password is none: the server is not answered with an empty one.
    _services.setChosenServer(serviceName, serviceName.isEmpty() || newPassword.isEmpty() ? QString() : newPassword);
    if (serviceName.isEmpty())
        return;
    const auto given = _givenThisRun.constFind(serviceName);
    const bool known = given != _givenThisRun.constEnd() || _stored.contains(serviceName);
    const QString before = given != _givenThisRun.constEnd() ? *given : _stored.value(serviceName);
    _givenThisRun.insert(serviceName, newPassword);
    if (known && newPassword == before)
        return;
    _store->setSecret(serviceName, newPassword, [this](bool taken) {
        _keyringRefused = !taken;
        emit passwordKeepingChanged();
    });
}

VKNetworkServerChoice::Keeping VKNetworkServerChoice::passwordKeeping()
{
    if (!_keepingAsked) {
        _keepingAsked = true;
        _store->readKeepsAcrossRuns([this](bool keeps) {
            _keepsAcrossRuns = keeps;
            emit passwordKeepingChanged();
        });
    }
    if (!_keepsAcrossRuns)
        return Keeping::NotKnownYet;
    if (!*_keepsAcrossRuns)
        return Keeping::ThisRunOnly;
    return _keyringRefused ? Keeping::KeyringRefused : Keeping::AcrossRuns;
}

#include "moc_VKNetworkServerChoice.cpp"
