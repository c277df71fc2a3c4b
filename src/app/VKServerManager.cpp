#include "app/VKServerManager.h"

#include "clientimages/VKImageCache.h"
#include "requests/ZBThreadQueue.h"
#include "webrequests/ZBWebRequest.h"

void VKServerManager::browseForRemoteServers()
{
    ZBWebRequest::searchForServicesOfType(QStringLiteral("_breloserver._tcp."), QStringLiteral("/vq/"));
}

std::shared_ptr<ZBRequestQueue> VKServerManager::remoteServer()
{
    const std::lock_guard<std::mutex> guard(_lock);
    if (!_remoteServer)
        _remoteServer = ZBWebRequest::aRemoteQueue();
    return _remoteServer;
}

std::shared_ptr<VKImageCache> VKServerManager::remoteImageCache()
{
    const std::lock_guard<std::mutex> guard(_lock);
    if (!_remoteImageCache && _remoteServer)
        _remoteImageCache = VKImageCache::initWithServer(_remoteServer);
    return _remoteImageCache;
}

std::shared_ptr<ZBRequestQueue> VKServerManager::inProcessServer()
{
    const std::lock_guard<std::mutex> guard(_lock);
    if (!_inProcessServer)
        _inProcessServer = ZBThreadQueue::inProcessQueue();
    return _inProcessServer;
}

std::shared_ptr<VKImageCache> VKServerManager::inProcessImageCache()
{
    std::shared_ptr<ZBRequestQueue> server = inProcessServer();
    const std::lock_guard<std::mutex> guard(_lock);
    if (!_inProcessImageCache && server)
        _inProcessImageCache = VKImageCache::initWithServer(server);
    return _inProcessImageCache;
}

VKSearchController::Servers VKServerManager::serversForWindow(bool remoteWanted)
{
    if (remoteWanted) {
        if (auto remote = remoteServer())
            return VKSearchController::Servers{std::move(remote), remoteImageCache()};
    }
    return VKSearchController::Servers{inProcessServer(), inProcessImageCache()};
}

void VKServerManager::appWillTerminate()
{
    std::shared_ptr<ZBRequestQueue> inProcess;
    std::shared_ptr<ZBRequestQueue> remote;
    {
        const std::lock_guard<std::mutex> guard(_lock);
        inProcess = _inProcessServer;
        remote = _remoteServer;
    }
    // Outside the lock: a shut-down waits for a launch under way, whose clients may ask for a cache.
    if (inProcess)
        inProcess->shutdown();
    if (remote)
        remote->shutdown();
    ZBWebRequest::shutdownAll();
}
