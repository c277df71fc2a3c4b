/*
 * Makes the query queues and their thumbnail caches on demand and gives them to windows. The
 * public getters take the lock and the functions ending in Locked expect it held; the mutex is not
 * recursive, so no getter may be called while it is held. A new window gets its pair from
 * serversForWindow, which falls back to the in-process server. At the end the queues are gathered
 * under the lock and shut down outside it.
 */
#include "app/VKServerManager.h"

#include "clientimages/VKImageCache.h"
#include "requests/ZBThreadQueue.h"
#include "webrequests/ZBWebRequest.h"

void VKServerManager::browseForRemoteServers()
{
    ZBWebRequest::searchForServicesOfType(QStringLiteral("_breloserver._tcp."), QStringLiteral("/vq/"));
}

std::shared_ptr<ZBRequestQueue> VKServerManager::remoteServerLocked()
{
    // The chosen queue is asked for each time and not stored, so a change of choice counts for the
    // next window.
    if (std::shared_ptr<ZBRequestQueue> chosen = ZBWebRequest::chosenQueue())
        return chosen;
    // A null answer is not final: the next call asks again.
    if (!_remoteServer)
        _remoteServer = ZBWebRequest::aRemoteQueue();
    return _remoteServer;
}

std::shared_ptr<VKImageCache> VKServerManager::imageCacheLocked(const std::shared_ptr<ZBRequestQueue>& queue)
{
    if (!queue)
        return nullptr;
    for (const auto& [held, cache] : _remoteImageCaches) {
        // Queues are matched by identity, not by address or name.
        if (held == queue)
            return cache;
    }
    std::shared_ptr<VKImageCache> cache = VKImageCache::initWithServer(queue);
    _remoteImageCaches.emplace_back(queue, cache);
    return cache;
}

std::shared_ptr<ZBRequestQueue> VKServerManager::remoteServer()
{
    const std::lock_guard<std::mutex> guard(_lock);
    return remoteServerLocked();
}

std::shared_ptr<VKImageCache> VKServerManager::remoteImageCache()
{
    const std::lock_guard<std::mutex> guard(_lock);
    return imageCacheLocked(remoteServerLocked());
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
    // Must come before the guard: inProcessServer() takes the same lock, and calling it below
    // would deadlock.
    std::shared_ptr<ZBRequestQueue> server = inProcessServer();
    const std::lock_guard<std::mutex> guard(_lock);
    if (!_inProcessImageCache && server)
        _inProcessImageCache = VKImageCache::initWithServer(server);
    return _inProcessImageCache;
}

VKSearchController::Servers VKServerManager::serversForWindow(bool remoteWanted)
{
    if (remoteWanted) {
        // One look at the servers for both, so the cache is the queue's own.
        const std::lock_guard<std::mutex> guard(_lock);
        if (std::shared_ptr<ZBRequestQueue> remote = remoteServerLocked()) {
            // Fetched before the queue is moved from in the next line.
            std::shared_ptr<VKImageCache> cache = imageCacheLocked(remote);
            return VKSearchController::Servers{std::move(remote), std::move(cache)};
        }
    }
    // Reached without the lock, whose guard ended with the block above, so these two getters can
    // take it themselves.
    return VKSearchController::Servers{inProcessServer(), inProcessImageCache()};
}

void VKServerManager::appWillTerminate()
{
    std::vector<std::shared_ptr<ZBRequestQueue>> queues;
    {
        const std::lock_guard<std::mutex> guard(_lock);
        queues.push_back(_inProcessServer);
        // A remote queue with a cache is also in the list below, so shutdown() can be called twice
        // on it. Queues that were never made are null here and skipped later.
        queues.push_back(_remoteServer);
        for (const auto& held : _remoteImageCaches)
            queues.push_back(held.first);
    }
    // Outside the lock: a shut-down waits for a launch under way, whose clients may ask for a cache.
    for (const std::shared_ptr<ZBRequestQueue>& queue : queues) {
        if (queue)
            queue->shutdown();
    }
    ZBWebRequest::shutdownAll();
}
