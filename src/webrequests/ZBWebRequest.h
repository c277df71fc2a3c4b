#pragma once

// The request queue bound to a query server on another computer (or this one) that answers the
// same relative URLs over HTTP: each launched request is one GET of the server's base address
// followed by the relative URL, at most four at a time. The server is the DNS-SD service the queue
// holds; while it has none, or its address is unusable, nothing is launched and requests wait.
//
// A request fails (and its in-flight slot is freed) when the connection cannot be made, when the
// server answers with a status outside 2xx, when no bytes come for the transfer time-out (60 s),
// and when the reply grows beyond 64 MB: replies come from other computers.
//
// The password is answered to an HTTP challenge (user "me") only when the user chose this queue's
// server for it (setPassword) and only over a connection to this queue's own address and port;
// a second challenge of the same request means it was wrong, and the request fails.
//
// Threads: the HTTP connections live on the queue's worker thread and report there; the service
// and the password may be set from any thread. The class side (finding servers, the local and
// remote queues) is ZBWebRequestServices; the static calls below reach the process's one.

#include "platform/dnssd/DnsSdBrowser.h"
#include "requests/ZBRequestQueue.h"

#include <QHash>

#include <chrono>
#include <optional>

class QAuthenticator;
class QNetworkAccessManager;
class QNetworkReply;
class QUrl;

class ZBWebRequest final : public ZBRequestQueue {
public:
    static constexpr std::chrono::milliseconds kTransferTimeout{60000};
    static constexpr qint64 kMaxReplyBytes = qint64(64) * 1024 * 1024;
    // The user name answered with the password.
    static constexpr const char* kUserName = "me";
    // The errors of a request the server refused for want of the right password, so that a window
    // can say what to do about it.
    static constexpr const char* kPasswordRefused = "the server did not accept the password";
    static constexpr const char* kPasswordWanted = "the server asks for a password";

    // A started queue for the service, or for none yet.
    static std::shared_ptr<ZBWebRequest> initWithNetService(std::optional<DnsSdResolved> service);
    ~ZBWebRequest() override;

    void setNetService(std::optional<DnsSdResolved> service);
    std::optional<DnsSdResolved> netService() const;

    // The password the user gave for this queue's server; a null text sends none.
    void setPassword(const QString& password);

    // "http://", the address, ":", the port and the client path; empty without a service, without
    // a usable address or with port 0.
    QString baseURL() const override;

    // Shorter limits, so that tests do not wait a minute or send 64 MB.
    void setLimitsForTesting(std::chrono::milliseconds transferTimeout, qint64 maxReplyBytes);

    // --- The process's class side (ZBWebRequestServices::shared()) --------------------------------
    // Browses for servers of the type and puts clientPath after every base address.
    static void searchForServicesOfType(const QString& type, const QString& clientPath);
    // The first queue of a server on another computer, or null when none was found (or nobody browses).
    static std::shared_ptr<ZBWebRequest> aRemoteQueue();
    static std::shared_ptr<ZBWebRequest> localQueue();
    // The queue of the server the user chose for the password, or null while it is not found.
    static std::shared_ptr<ZBWebRequest> chosenQueue();
    // Stops every queue of the class side.
    static void shutdownAll();

protected:
    void launchRequest(const ZBQueueRequestRef& request) override;

private:
    ZBWebRequest() = default;

    struct Limits {
        std::chrono::milliseconds transferTimeout = kTransferTimeout;
        qint64 maxReplyBytes = kMaxReplyBytes;
    };
    Limits limits() const;

    struct ReplyState {
        ZBConnectionId conn = 0;
        qint64 received = 0;
        int challenges = 0;
        bool oversize = false;
        bool credentialsGiven = false;
    };

    // Worker thread only, from here on.
    QNetworkAccessManager* manager();
    void replyMetaDataChanged(QNetworkReply* reply);
    void replyReadyRead(QNetworkReply* reply);
    void replyFinished(QNetworkReply* reply);
    void authenticationRequired(QNetworkReply* reply, QAuthenticator* authenticator);
    void abortOversize(QNetworkReply* reply, ReplyState& state);
    bool isOwnAddress(const QUrl& url) const;

    QNetworkAccessManager* _manager = nullptr;   // a child of the worker's context
    QHash<QNetworkReply*, ReplyState> _replies;
    ZBConnectionId _nextConn = 0;

    mutable std::mutex _lock;   // guards the fields below
    std::optional<DnsSdResolved> _netService;
    QString _password;
    Limits _limits;
};

// The text of the address a server is reached by: the first IPv4 address ("10.0.0.5"), else the
// last address as an IPv6 text in brackets ("[FE80:0000:...]"); empty for none.
QString IPAddressesToString(const QList<QHostAddress>& addresses);
