#pragma once

// Hands out the request queues through which browser windows reach a query server, and the
// thumbnail cache of each queue. Each is made on first request and kept for the program's life;
// a window chooses its queue once, when it is made. A window on a network server goes to the
// server the user chose in the preferences while it is found, else to the first server found.
//
// Any thread: every getter holds the manager's lock, so a queue's cache is made once however many
// windows ask at once.

#include "searchclient/VKSearchController.h"

#include <memory>
#include <mutex>
#include <utility>
#include <vector>

class VKImageCache;
class ZBRequestQueue;

class VKServerManager {
public:
    // Starts looking for query servers on the local network (once; later calls do nothing).
    void browseForRemoteServers();
    // The queue of the chosen server while it is found; else that of the first server found on the
    // local network, kept from then on; null while none is known (asked again next time).
    std::shared_ptr<ZBRequestQueue> remoteServer();
    // The cache of the queue remoteServer() answers, one per queue.
    std::shared_ptr<VKImageCache> remoteImageCache();
    // The queue of the in-process server; null before the server's thread has made it.
    std::shared_ptr<ZBRequestQueue> inProcessServer();
    std::shared_ptr<VKImageCache> inProcessImageCache();

    // The queue and cache of a new window: a server on the network when one is wanted (the Alt key
    // held as the window is made) and known, else the in-process server.
    VKSearchController::Servers serversForWindow(bool remoteWanted);

    // Shuts the queues down, the network ones too: no request is launched or answered after it.
    void appWillTerminate();

private:
    // Under _lock.
    std::shared_ptr<ZBRequestQueue> remoteServerLocked();
    std::shared_ptr<VKImageCache> imageCacheLocked(const std::shared_ptr<ZBRequestQueue>& queue);

    std::mutex _lock;   // guards every field below
    std::shared_ptr<ZBRequestQueue> _inProcessServer;
    std::shared_ptr<VKImageCache> _inProcessImageCache;
    std::shared_ptr<ZBRequestQueue> _remoteServer;
    // Every network queue handed out, with its cache: each is shut down at the end.
    std::vector<std::pair<std::shared_ptr<ZBRequestQueue>, std::shared_ptr<VKImageCache>>> _remoteImageCaches;
};
