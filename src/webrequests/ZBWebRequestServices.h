#pragma once

// The query servers found on the network, one HTTP queue each: the queue of this computer's own
// server (the local queue, made at once without a server) and the queues of the others (the
// remote queues, in the order found). A browser per service type finds and resolves them.
//
// A service is this computer's own when it runs on exactly this computer's host name (as the
// DNS-SD daemon announces it) in the domain "local". A service reachable only over IPv6 is
// rejected. The same service found again (on another interface) adds no queue; a service that
// leaves the network takes its remote queue out of the list, though a window holding the queue
// keeps it.
//
// Threads: made, browsing and destroyed on one thread with an event loop (the main thread), where
// the browsers' events arrive; the queues may be asked for from any thread. The process has one
// (shared()), made by the first search; tests make their own over a fake browser.

#include "platform/dnssd/DnsSdBrowser.h"
#include "platform/threads/ObserverList.h"

#include <QHash>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class ZBWebRequest;

class ZBWebRequestServices {
public:
    using BrowserMaker = std::function<std::unique_ptr<DnsSdBrowser>(const QString& type, DnsSdBrowser::Handlers)>;

    explicit ZBWebRequestServices(BrowserMaker makeBrowser = &DnsSdBrowser::create);
    // Stops browsing; the queues go with their last holder.
    ~ZBWebRequestServices();
    ZBWebRequestServices(const ZBWebRequestServices&) = delete;
    ZBWebRequestServices& operator=(const ZBWebRequestServices&) = delete;

    // The process's class side; made on first use and never destroyed.
    static ZBWebRequestServices& shared();

    // Puts clientPath after every base address and browses for the type.
    void searchForServicesOfType(const QString& type, const QString& clientPath);
    // Browses for the type once; later calls for the same type do nothing. Without a DNS-SD daemon
    // nothing is found (the browser says why in the log).
    void serviceBrowserOfType(const QString& type);

    std::shared_ptr<ZBWebRequest> localQueue() const;
    // The first remote queue, or null.
    std::shared_ptr<ZBWebRequest> aRemoteQueue() const;
    std::vector<std::shared_ptr<ZBWebRequest>> remoteQueues() const;
    // The service names of the servers found: this computer's own first (when found), then the
    // others in the order found.
    QStringList serverNames() const;

    // The server (by its service name, exactly) that the user chose to answer with the password;
    // every other server is answered with none. Applies to the queues found before and after.
    void setChosenServer(const QString& serviceName, const QString& password);
    QString chosenServer() const;
    // The queue of the chosen server (this computer's own or another), or null while it is not found.
    std::shared_ptr<ZBWebRequest> chosenQueue() const;

    // Observers of serverNames(): called, on the browsing thread, after a server is found or leaves.
    using ServersObservers = ObserverList<>;
    ServersObservers::Id addServersObserver(std::function<void()> observer) { return _serversChanged.add(std::move(observer)); }
    void removeServersObserver(ServersObservers::Id id) { _serversChanged.remove(id); }

    // Stops the local queue and every remote queue.
    void shutdownAll();

    // --- The browsers' events (the browsing thread) -----------------------------------------------
    void netServiceDidResolveAddress(const DnsSdResolved& service, const QString& localHostName);
    void didRemoveService(const DnsSdService& service);
    // A queue for the service unless one holds it: a remote queue without a service takes it, else
    // a new queue is appended.
    void addService(const DnsSdResolved& service);

private:
    std::shared_ptr<ZBWebRequest> queueWithNilService() const;   // under _lock
    void applyPassword(ZBWebRequest& queue) const;               // under _lock

    const BrowserMaker _makeBrowser;
    // Browsing thread only.
    QHash<QString, std::shared_ptr<DnsSdBrowser>> _browsers;

    mutable std::mutex _lock;   // guards the fields below
    std::shared_ptr<ZBWebRequest> _localQueue;
    std::vector<std::shared_ptr<ZBWebRequest>> _remoteQueues;
    QString _chosenServer;
    QString _password;

    ServersObservers _serversChanged;
};
