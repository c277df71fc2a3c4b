/*
 * Keeps one request queue for each query server found by DNS-SD, and a separate one for the server
 * on this computer. A browser for each service type reports here: a resolved service goes to the
 * local queue or through addService to a remote one, and a removed service takes its queue off the
 * list. The password is handed only to the queue whose service bears the chosen name. _lock guards
 * the queue list and the choice; it is taken before a queue's own lock, and listeners are notified
 * after it is released. The static calls of ZBWebRequest at the end lead to the process's one
 * object.
 */
#include "webrequests/ZBWebRequestServices.h"

#include "webrequests/ZBWebRequest.h"

#include <algorithm>
#include <atomic>

namespace {

// An IPv4 address as text is at most 15 characters; every IPv6 one is longer than this.
constexpr qsizetype kLongestIPv4Text = 20;

// Read without the mutex, which only keeps two threads from both making the object.
std::atomic<ZBWebRequestServices*> sSharedServices{nullptr};
std::mutex sSharedServicesLock;

// DNS-SD names end with a "." or not, and compare without regard to case.
QString bareName(QString name)
{
    // Takes off one dot at most: "Server.local." and "server.LOCAL" both become "server.local".
    if (name.endsWith(QLatin1Char('.')))
        name.chop(1);
    return name.toLower();
}

bool isOwnServer(const DnsSdResolved& service, const QString& localHostName)
{
    // An unknown local host name matches nothing, so a server is then treated as one on another
    // computer.
    return !localHostName.isEmpty() && bareName(service.service.domain) == QLatin1String("local")
        && bareName(service.hostName) == bareName(localHostName);
}

bool holds(const ZBWebRequest& queue, const DnsSdService& service)
{
    const std::optional<DnsSdResolved> held = queue.netService();
    return held && held->service == service;
}

} // namespace

// The local queue exists from the start without a service, so it is never null here; its requests
// wait until this computer's own server is resolved.
ZBWebRequestServices::ZBWebRequestServices(BrowserMaker makeBrowser)
    : _makeBrowser(std::move(makeBrowser))
    , _localQueue(ZBWebRequest::initWithNetService(std::nullopt))
{
}

ZBWebRequestServices::~ZBWebRequestServices()
{
    // The browsers first: their handlers reach into this object.
    _browsers.clear();
}

ZBWebRequestServices& ZBWebRequestServices::shared()
{
    if (ZBWebRequestServices* services = sSharedServices.load())
        return *services;
    const std::lock_guard<std::mutex> guard(sSharedServicesLock);
    // Asked again under the lock: two threads may both have seen null above, and the second must
    // take the object the first one made.
    if (!sSharedServices.load())
        sSharedServices.store(new ZBWebRequestServices);   // never destroyed, like the queues' workers
    return *sSharedServices.load();
}

void ZBWebRequestServices::searchForServicesOfType(const QString& type, const QString& clientPath)
{
    // Set before browsing starts, so that the base address of a server found at once already ends
    // in the right path.
    ZBRequestQueue::setClientSupportPath(clientPath);
    serviceBrowserOfType(type);
}

void ZBWebRequestServices::serviceBrowserOfType(const QString& type)
{
    // One browser serves each type; searching for the same type again changes only the client
    // path.
    if (_browsers.contains(type))
        return;
    DnsSdBrowser::Handlers handlers;
    handlers.resolved = [this, type](const DnsSdResolved& service) {
        // Looked up when the handler runs, because the browser does not exist yet when the handler
        // is made.
        const std::shared_ptr<DnsSdBrowser> browser = _browsers.value(type);
        netServiceDidResolveAddress(service, browser ? browser->localHostName() : QString());
    };
    handlers.removed = [this](const DnsSdService& service) { didRemoveService(service); };
    // Kept even when null, so a missing daemon is tried, and logged, once.
    _browsers.insert(type, std::shared_ptr<DnsSdBrowser>(_makeBrowser(type, std::move(handlers))));
}

std::shared_ptr<ZBWebRequest> ZBWebRequestServices::localQueue() const
{
    const std::lock_guard<std::mutex> guard(_lock);
    return _localQueue;
}

std::shared_ptr<ZBWebRequest> ZBWebRequestServices::aRemoteQueue() const
{
    const std::lock_guard<std::mutex> guard(_lock);
    // New queues go to the back, so the front one has been listed longest. The caller receives a
    // share, which keeps the queue alive even after its server is removed from the list.
    return _remoteQueues.empty() ? nullptr : _remoteQueues.front();
}

std::vector<std::shared_ptr<ZBWebRequest>> ZBWebRequestServices::remoteQueues() const
{
    const std::lock_guard<std::mutex> guard(_lock);
    return _remoteQueues;
}

void ZBWebRequestServices::setChosenServer(const QString& serviceName, const QString& password)
{
    const std::lock_guard<std::mutex> guard(_lock);
    // Name and password change together under the lock, and each queue is then gone through again,
    // so the server chosen before loses its password as the new one gets it.
    _chosenServer = serviceName;
    _password = password;
    applyPassword(*_localQueue);
    for (const std::shared_ptr<ZBWebRequest>& queue : _remoteQueues)
        applyPassword(*queue);
}

QString ZBWebRequestServices::chosenServer() const
{
    const std::lock_guard<std::mutex> guard(_lock);
    return _chosenServer;
}

std::shared_ptr<ZBWebRequest> ZBWebRequestServices::chosenQueue() const
{
    const std::lock_guard<std::mutex> guard(_lock);
    if (_chosenServer.isEmpty())
        return nullptr;
    const auto isChosen = [this](const std::shared_ptr<ZBWebRequest>& queue) {
        const std::optional<DnsSdResolved> service = queue->netService();
        return service && service->service.name == _chosenServer;
    };
    // The local queue is asked first, so it wins when a server on another computer bears the same
    // name.
    if (isChosen(_localQueue))
        return _localQueue;
    const auto found = std::find_if(_remoteQueues.begin(), _remoteQueues.end(), isChosen);
    return found == _remoteQueues.end() ? nullptr : *found;
}

QStringList ZBWebRequestServices::serverNames() const
{
    const std::lock_guard<std::mutex> guard(_lock);
    QStringList names;
    // The own server's name comes first when it is known, then the others in list order; queues
    // without a service add nothing.
    if (const std::optional<DnsSdResolved> own = _localQueue->netService())
        names.append(own->service.name);
    for (const std::shared_ptr<ZBWebRequest>& queue : _remoteQueues) {
        if (const std::optional<DnsSdResolved> service = queue->netService())
            names.append(service->service.name);
    }
    return names;
}

// The caller holds _lock, since the choice is read here. A queue that is not chosen is given a
// null password, which withdraws any it had: when the choice moves from "A" to "B", the queue of
// "A" sends none from then on.
void ZBWebRequestServices::applyPassword(ZBWebRequest& queue) const
{
    const std::optional<DnsSdResolved> service = queue.netService();
    const bool chosen = service && !_chosenServer.isEmpty() && service->service.name == _chosenServer;
    queue.setPassword(chosen ? _password : QString());
}

void ZBWebRequestServices::shutdownAll()
{
    std::vector<std::shared_ptr<ZBWebRequest>> queues;
    {
        const std::lock_guard<std::mutex> guard(_lock);
        // Only the copying happens under the lock, so other threads can still ask for queues while
        // these shut down. The copied shares keep the queues alive until the loop is done.
        queues = _remoteQueues;
        queues.push_back(_localQueue);
    }
    for (const std::shared_ptr<ZBWebRequest>& queue : queues)
        queue->shutdown();
}

void ZBWebRequestServices::netServiceDidResolveAddress(const DnsSdResolved& service, const QString& localHostName)
{
    // The length tells the two kinds apart: an IPv4 text has at most 15 characters, the IPv6 text
    // made here has 41. A service without addresses gives an empty text and passes, but its queue
    // has no base address.
    if (IPAddressesToString(service.addresses).size() > kLongestIPv4Text) {
        qWarning("IP 6 net service rejected %s", qUtf8Printable(service.service.name));
        return;
    }
    if (isOwnServer(service, localHostName)) {
        qInfo("Local netservice resolved %s", qUtf8Printable(service.service.name));
        {
            const std::lock_guard<std::mutex> guard(_lock);
            // The service goes in first, because applyPassword compares the name of the service
            // the queue holds.
            _localQueue->setNetService(service);
            applyPassword(*_localQueue);
        }
        // Sent after the lock is released: a listener may ask for the server names or queues,
        // which takes the same lock, and that lock cannot be taken twice by one thread.
        _serversChanged.notify();
        return;
    }
    qInfo("other netservice resolved %s", qUtf8Printable(service.service.name));
    addService(service);
}

void ZBWebRequestServices::addService(const DnsSdResolved& service)
{
    {
        // Held from the search to the insertion, so that the same service reported twice at once
        // cannot get two queues.
        const std::lock_guard<std::mutex> guard(_lock);
        const bool known = std::any_of(_remoteQueues.begin(), _remoteQueues.end(),
                                       [&](const auto& queue) { return holds(*queue, service.service); });
        if (known)
            return;
        // A listed queue that has no service is used again before a new one is made.
        std::shared_ptr<ZBWebRequest> queue = queueWithNilService();
        if (queue) {
            queue->setNetService(service);
        } else {
            queue = ZBWebRequest::initWithNetService(service);
            _remoteQueues.push_back(queue);
        }
        applyPassword(*queue);
    }
    _serversChanged.notify();
}

// Called with _lock held; taking it here as well would deadlock.
std::shared_ptr<ZBWebRequest> ZBWebRequestServices::queueWithNilService() const
{
    const auto found = std::find_if(_remoteQueues.begin(), _remoteQueues.end(),
                                    [](const auto& queue) { return !queue->netService(); });
    return found == _remoteQueues.end() ? nullptr : *found;
}

void ZBWebRequestServices::didRemoveService(const DnsSdService& service)
{
    // Declared outside the block so that erasing the list entry does not drop the last share while
    // the lock is held.
    std::shared_ptr<ZBWebRequest> removed;
    {
        const std::lock_guard<std::mutex> guard(_lock);
        const auto found = std::find_if(_remoteQueues.begin(), _remoteQueues.end(),
                                        [&](const auto& queue) { return holds(*queue, service); });
        if (found == _remoteQueues.end())
            return;
        removed = *found;
        _remoteQueues.erase(found);
    }
    _serversChanged.notify();
    // Outside the lock: the last share of a queue waits for its worker as it goes.
}

// --- The process's class side, as the queue class offers it ---------------------------------------

void ZBWebRequest::searchForServicesOfType(const QString& type, const QString& clientPath)
{
    // Goes through shared(), so a first search makes the process's object. The calls below only
    // read the pointer and never make one.
    ZBWebRequestServices::shared().searchForServicesOfType(type, clientPath);
}

std::shared_ptr<ZBWebRequest> ZBWebRequest::aRemoteQueue()
{
    // Null until something has made the object, so the caller must be ready for null even where
    // the object itself would always have a queue to give.
    ZBWebRequestServices* services = sSharedServices.load();
    return services ? services->aRemoteQueue() : nullptr;
}

std::shared_ptr<ZBWebRequest> ZBWebRequest::chosenQueue()
{
    ZBWebRequestServices* services = sSharedServices.load();
    return services ? services->chosenQueue() : nullptr;
}

std::shared_ptr<ZBWebRequest> ZBWebRequest::localQueue()
{
    ZBWebRequestServices* services = sSharedServices.load();
    return services ? services->localQueue() : nullptr;
}

void ZBWebRequest::shutdownAll()
{
    // When no object was ever made there are no queues to stop, and none is made just for that.
    if (ZBWebRequestServices* services = sSharedServices.load())
        services->shutdownAll();
}
