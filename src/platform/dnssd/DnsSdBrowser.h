#pragma once

// Browsing the local network for the services of one DNS-SD type and resolving each one found to
// its host name, addresses and port.
//
// Threads: a browser is made, used and destroyed on one thread with an event loop (the main
// thread in the program); its handlers run on that thread, queued, never while create() or the
// destructor runs. Destroying the browser drops the events not yet delivered.
//
// The daemon-backed browser (create) asks for IPv4 addresses only. Without a running daemon there
// is no browser: create() answers null and says why in one log line.

#include <QHostAddress>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

// One service as the network names it; two finds of the same service compare equal.
struct DnsSdService {
    QString name;     // the instance name, as shown to people
    QString type;     // "_breloserver._tcp"
    QString domain;   // "local"
    bool operator==(const DnsSdService&) const = default;
};

// Where a service answers.
struct DnsSdResolved {
    DnsSdService service;
    QString hostName;               // the computer it runs on, "mac.local"
    QList<QHostAddress> addresses;  // in the order found
    quint16 port = 0;
};

class DnsSdBrowser {
public:
    struct Handlers {
        std::function<void(const DnsSdResolved&)> resolved;
        // The service has left the network (on every interface it was found on).
        std::function<void(const DnsSdService&)> removed;
    };

    // Starts browsing for type ("_breloserver._tcp", a trailing "." allowed) in the default
    // domains through the system's DNS-SD daemon; null, logged, when the daemon cannot be reached.
    static std::unique_ptr<DnsSdBrowser> create(const QString& type, Handlers handlers);

    virtual ~DnsSdBrowser() = default;
    // This computer's own host name as the daemon announces it ("mac.local"); empty when unknown.
    virtual QString localHostName() const = 0;
};
