#pragma once

// One request of a request queue: the record that the queue, its transport and every client asking
// for the same relative URL share. Clients receive this very record in their callbacks and read the
// reply ("data") and their own entry's object from it.
//
// Threads: every member may be called from any thread; each call takes the record's own lock for
// its span only, so nothing is called out while it is held.

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class ThreadContext;
class ZBQueueRequest;
using ZBQueueRequestRef = std::shared_ptr<ZBQueueRequest>;

// What a client of a request queue implements; each call is optional (the defaults do nothing).
class ZBRequestQueueClient {
public:
    virtual ~ZBRequestQueueClient() = default;
    // The reply is in the request's data().
    virtual void requestSucceeded(const ZBQueueRequestRef&) {}
    // The request could not be answered; the reason is in the request's error().
    virtual void requestFailed(const ZBQueueRequestRef&) {}
};
using ZBRequestQueueClientRef = std::shared_ptr<ZBRequestQueueClient>;

// Who hears that a transport's server has stored its answer in a request.
class ZBRequestCompletion {
public:
    virtual ~ZBRequestCompletion() = default;
    virtual void requestCompleted(const ZBQueueRequestRef& request) = 0;
};

// One waiting client of a request.
struct ZBQueueClientEntry {
    ZBRequestQueueClientRef client;
    QVariant object;                                // what the client passed along with its submission
    std::shared_ptr<ThreadContext> callbackThread;  // null: called back on the queue's own thread
};

// Identifies one launch of a request; a transport reports the request's end by it.
using ZBConnectionId = qint64;

class ZBQueueRequest : public std::enable_shared_from_this<ZBQueueRequest> {
public:
    explicit ZBQueueRequest(QString url);
    ZBQueueRequest(const ZBQueueRequest&) = delete;
    ZBQueueRequest& operator=(const ZBQueueRequest&) = delete;

    // The relative URL: a query beginning "q?cmd=" or an image path. Fixed for the record's life.
    const QString& url() const { return _url; }

    // The reply as the transport stored it.
    QByteArray data() const { return read(_data); }
    void setData(QByteArray data);
    void appendData(const QByteArray& bytes);

    // Why the request failed; empty unless it did.
    QString error() const { return read(_error); }

    // The object the client passed with its submission (the last one given), or an invalid variant.
    QVariant objectForClient(const ZBRequestQueueClient* client) const;
    std::vector<ZBQueueClientEntry> clients() const { return read(_clients); }

    double priority() const { return read(_priority).value_or(0.0); }
    // When the latest submission (or busy retry of a request that is not discardable) came, in
    // seconds on the queue's clock.
    double time() const { return read(_time); }
    bool isDiscardable() const { return read(_discardable); }
    // The earliest moment of the next launch after a busy reply, on the queue's clock.
    std::optional<double> launchAfter() const { return read(_launchAfter); }
    int busyRetries() const { return read(_busyRetries); }
    std::optional<ZBConnectionId> conn() const { return read(_conn); }

    // The full URL of the in-process transport's launch: its base URL followed by url().
    QString fullURL() const { return read(_fullURL); }

    // The in-process server's hand-back: tells the queue that launched the request, at once and on
    // the calling thread, that data() holds the answer. False when that queue has gone (the answer
    // then reaches nobody). The caller must hold no lock a client's callback could need.
    bool performRequestCompleted();

private:
    friend class ZBRequestQueue;
    friend class ZBPendingRequests;
    friend class ZBThreadQueue;

    template <typename T>
    T read(const T& field) const
    {
        const std::lock_guard<std::mutex> guard(_lock);
        return field;
    }

    // What the choice of the next launch reads, under one taking of the lock.
    struct Standing {
        double priority = 0;
        double time = 0;
        std::optional<double> launchAfter;
        bool discardable = false;
    };
    Standing standing() const;
    // Merges one submission (a client, with its object and callback thread when given).
    void addClient(const ZBRequestQueueClientRef& client, double priority, double now,
                   const std::shared_ptr<ThreadContext>& callbackThread, const QVariant& object, bool discardable);
    // Removes every entry of the client; true when entries remain.
    bool removeClient(const ZBRequestQueueClient* client);
    bool hasClient(const ZBRequestQueueClient* client) const;
    // Makes the record wait for its next launch after a busy reply; returns the retries so far.
    int markBusy(double now, double launchAfter, double priorityRaise);
    void setError(QString error);
    void setLaunched(ZBConnectionId conn, QString fullURL, std::weak_ptr<ZBRequestCompletion> callbackObject);
    void setConn(ZBConnectionId conn);

    const QString _url;
    mutable std::mutex _lock;   // guards every field below
    QByteArray _data;
    QString _error;
    std::vector<ZBQueueClientEntry> _clients;
    std::optional<double> _priority;
    double _time = 0;
    bool _discardable = false;
    std::optional<double> _launchAfter;
    int _busyRetries = 0;
    std::optional<ZBConnectionId> _conn;
    QString _fullURL;
    std::weak_ptr<ZBRequestCompletion> _callbackObject;
};
