#include "preferences/VKNetworkServerChoice.h"

#include "platform/defaults/UserDefaults.h"
#include "platform/secrets/SecretStore.h"
#include "webrequests/ZBWebRequestServices.h"

namespace {

VKNetworkServerChoice* sSharedChoice = nullptr;

} // namespace

VKNetworkServerChoice::VKNetworkServerChoice(ZBWebRequestServices& services, std::unique_ptr<SecretStore> store)
    : _services(services)
    , _store(std::move(store))
{
}

VKNetworkServerChoice::~VKNetworkServerChoice() = default;

VKNetworkServerChoice& VKNetworkServerChoice::shared()
{
    if (!sSharedChoice)
        sSharedChoice = new VKNetworkServerChoice(ZBWebRequestServices::shared(),
                                                  SecretStore::create(QStringLiteral("Vosk network server password")));
    return *sSharedChoice;
}

void VKNetworkServerChoice::setSharedStoreForTesting(std::unique_ptr<SecretStore> store)
{
    // The one before stays: a window made over it may still refer to it.
    sSharedChoice = new VKNetworkServerChoice(ZBWebRequestServices::shared(), std::move(store));
}

void VKNetworkServerChoice::applyStored()
{
    const QString server = chosenServer();
    _services.setChosenServer(server, server.isEmpty() ? QString() : password(server));
}

QString VKNetworkServerChoice::chosenServer() const
{
    return UserDefaults::standardUserDefaults().stringForKey(kChosenServerKey);
}

QString VKNetworkServerChoice::password(const QString& serviceName)
{
    if (serviceName.isEmpty())
        return {};
    const auto given = _givenThisRun.constFind(serviceName);
    if (given != _givenThisRun.constEnd())
        return *given;
    return _store->secret(serviceName);
}

void VKNetworkServerChoice::choose(const QString& serviceName, const QString& newPassword)
{
    if (serviceName != chosenServer())
        UserDefaults::standardUserDefaults().setObject(serviceName, kChosenServerKey);
    if (!serviceName.isEmpty() && newPassword != password(serviceName)) {
        _givenThisRun.insert(serviceName, newPassword);
        _keyringRefused = !_store->setSecret(serviceName, newPassword);
    }
    // An empty password is none: the server is not answered with an empty one.
    _services.setChosenServer(serviceName, serviceName.isEmpty() || newPassword.isEmpty() ? QString() : newPassword);
}

VKNetworkServerChoice::Keeping VKNetworkServerChoice::passwordKeeping() const
{
    if (!_store->keepsAcrossRuns())
        return Keeping::ThisRunOnly;
    return _keyringRefused ? Keeping::KeyringRefused : Keeping::AcrossRuns;
}
