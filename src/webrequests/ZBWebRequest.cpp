/*
 * Carries out queued requests as HTTP GETs and reports how each one ended. launchRequest gives a
 * request a connection number and files the reply under it in _replies; the handlers of the reply
 * then count its bytes, pass them on and turn its end into one success or one failure for that
 * number. The reply table and the network manager belong to the worker thread and need no lock.
 * The service, the password and the limits may be set from other threads, so they are copied out
 * under _lock before use.
 */
#include "webrequests/ZBWebRequest.h"

#include <QAuthenticator>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

namespace {

// Joins each pair of bytes into one group of four hex digits, without shortening runs of zeros:
// fe80::1 becomes "[FE80:0000:0000:0000:0000:0000:0000:0001]", always 41 characters. The brackets
// keep its colons apart from the one before the port in a URL.
QString ipv6Text(const QHostAddress& address)
{
    const Q_IPV6ADDR bytes = address.toIPv6Address();
    QStringList groups;
    for (int i = 0; i < 16; i += 2)
        groups << QStringLiteral("%1").arg((bytes[i] << 8) | bytes[i + 1], 4, 16, QLatin1Char('0')).toUpper();
    return QLatin1Char('[') + groups.join(QLatin1Char(':')) + QLatin1Char(']');
}

QString failureText(QNetworkReply* reply)
{
    // Qt ends a reply whose transfer time-out has run out as a cancelled one. An oversize reply is
    // cancelled as well, but replyFinished deals with it before asking for this text.
    if (reply->error() == QNetworkReply::OperationCanceledError)
        return QStringLiteral("the server did not answer in time");
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // The status is missing when no response came at all; the text of the network error is then
    // used.
    if (status.isValid() && (status.toInt() < 200 || status.toInt() > 299))
        return QStringLiteral("the server answered HTTP %1").arg(status.toInt());
    return reply->errorString();
}

bool askedForPassword(QNetworkReply* reply)
{
    return reply->error() == QNetworkReply::AuthenticationRequiredError
        || reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 401;
}

bool succeeded(QNetworkReply* reply)
{
    // A missing status reads as 0 and fails the range test. The range is needed beside the error
    // code because a redirect that is not followed can end without an error.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    return reply->error() == QNetworkReply::NoError && status >= 200 && status <= 299;
}

} // namespace

QString IPAddressesToString(const QList<QHostAddress>& addresses)
{
    QString text;
    for (const QHostAddress& address : addresses) {
        if (address.protocol() == QAbstractSocket::IPv4Protocol)
            return address.toString();
        text = address.protocol() == QAbstractSocket::IPv6Protocol ? ipv6Text(address) : QString();
    }
    return text;
}

std::shared_ptr<ZBWebRequest> ZBWebRequest::initWithNetService(std::optional<DnsSdResolved> service)
{
    // The constructor is private, so std::make_shared could not reach it. The service is set
    // before init(), so whatever that call starts already finds it.
    std::shared_ptr<ZBWebRequest> queue(new ZBWebRequest);
    queue->setNetService(std::move(service));
    queue->init();
    return queue;
}

ZBWebRequest::~ZBWebRequest()
{
    // Before this queue's fields go: the connections and their handlers live on the worker.
    stopWorker();
}

void ZBWebRequest::setNetService(std::optional<DnsSdResolved> service)
{
    const std::lock_guard<std::mutex> guard(_lock);
    _netService = std::move(service);
}

std::optional<DnsSdResolved> ZBWebRequest::netService() const
{
    const std::lock_guard<std::mutex> guard(_lock);
    return _netService;
}

void ZBWebRequest::setPassword(const QString& password)
{
    const std::lock_guard<std::mutex> guard(_lock);
    _password = password;
}

void ZBWebRequest::setLimitsForTesting(std::chrono::milliseconds transferTimeout, qint64 maxReplyBytes)
{
    const std::lock_guard<std::mutex> guard(_lock);
    _limits = {transferTimeout, maxReplyBytes};
}

ZBWebRequest::Limits ZBWebRequest::limits() const
{
    const std::lock_guard<std::mutex> guard(_lock);
    return _limits;
}

QString ZBWebRequest::baseURL() const
{
    const std::optional<DnsSdResolved> service = netService();
    if (!service || service->addresses.isEmpty() || service->port == 0)
        return {};
    const QString address = IPAddressesToString(service->addresses);
    if (address.isEmpty())
        return {};
    return QStringLiteral("http://") + address + QLatin1Char(':') + QString::number(service->port)
        + clientSupportPath();
}

QNetworkAccessManager* ZBWebRequest::manager()
{
    if (_manager)
        return _manager;
    // Made on first use because a network manager must be used on the thread it lives on, here the
    // worker's. Being a child of the worker's context, it is destroyed along with that context.
    _manager = new QNetworkAccessManager(workerContext());
    // A server on the local network is reached directly: a proxy would see every query and the
    // password.
    _manager->setProxy(QNetworkProxy::NoProxy);
    QObject::connect(_manager, &QNetworkAccessManager::authenticationRequired, _manager,
                     [this](QNetworkReply* reply, QAuthenticator* authenticator) {
                         authenticationRequired(reply, authenticator);
                     });
    return _manager;
}

void ZBWebRequest::launchRequest(const ZBQueueRequestRef& request)
{
    const ZBConnectionId conn = _nextConn++;
    // Read once, so that the URL and the test for an empty base agree. Without that test a
    // relative URL alone could still pass as valid.
    const QString base = baseURL();
    const QUrl url(base + request->url());
    setConn(request, conn, url.toString(QUrl::FullyEncoded));
    if (base.isEmpty() || !url.isValid()) {
        qWarning("request not launched - but we should not get here");
        // Queued rather than called: the failure starts the next launch, which may fail alike.
        performOnWorker([this, conn] { didFailWithError(QStringLiteral("the server has no usable address"), conn); });
        return;
    }
    QNetworkRequest get(url);
    get.setTransferTimeout(int(limits().transferTimeout.count()));
    // The two cache settings make each request go to the server and leave no stored reply behind.
    get.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    get.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request->setData({});
    QNetworkReply* reply = manager()->get(get);
    // The handlers find their request through this entry and do nothing for a reply that has none.
    _replies.insert(reply, ReplyState{conn});
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [this, reply] { replyMetaDataChanged(reply); });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [this, reply] { replyReadyRead(reply); });
    QObject::connect(reply, &QNetworkReply::finished, reply, [this, reply] { replyFinished(reply); });
}

void ZBWebRequest::abortOversize(QNetworkReply* reply, ReplyState& state)
{
    // Set before the abort, because replyFinished runs inside it and reads the flag; otherwise the
    // failure would be reported as a server that did not answer in time.
    state.oversize = true;
    // Ends the reply at once, through replyFinished, which drops its state: nothing after this.
    reply->abort();
}

void ZBWebRequest::replyMetaDataChanged(QNetworkReply* reply)
{
    const auto state = _replies.find(reply);
    if (state == _replies.end())
        return;
    // A new response (after a redirect or a challenge) starts the reply again.
    state->received = 0;
    resetData(state->conn);
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    // Refuses a reply by its announced length before the body is read. A reply without a length is
    // caught by the count in replyReadyRead. A reply of exactly the limit is allowed.
    if (length.isValid() && length.toLongLong() > limits().maxReplyBytes)
        abortOversize(reply, *state);
}

void ZBWebRequest::replyReadyRead(QNetworkReply* reply)
{
    const auto state = _replies.find(reply);
    if (state == _replies.end())
        return;
    const QByteArray bytes = reply->readAll();
    // Counted before the bytes are passed on: with a limit of 100, pieces of 60 and 50 bytes
    // deliver the first, then reach 110 and abort without delivering the second.
    state->received += bytes.size();
    if (state->received > limits().maxReplyBytes) {
        abortOversize(reply, *state);
        return;
    }
    didReceiveData(bytes, state->conn);
}

void ZBWebRequest::replyFinished(QNetworkReply* reply)
{
    // Deletion is put off because this runs inside a signal of the reply, which is also still read
    // below.
    reply->deleteLater();
    // Taking the entry out leaves a copy to work with and makes later signals of this reply find
    // nothing. The tests below go from the most specific cause to the most general, and each path
    // reports exactly once.
    const ReplyState state = _replies.take(reply);
    if (state.credentialsGiven) {
        // The password is lent to one request: the manager would otherwise offer it again unasked.
        _manager->clearAccessCache();
    }
    if (state.oversize) {
        didFailWithError(QStringLiteral("the reply is larger than the %1 bytes allowed").arg(limits().maxReplyBytes),
                          state.conn);
        return;
    }
    if (askedForPassword(reply)) {
        // Said so that the window can tell the user what to do about it.
        didFailWithError(QString::fromLatin1(state.credentialsGiven ? kPasswordRefused : kPasswordWanted), state.conn);
        return;
    }
    if (!succeeded(reply)) {
        didFailWithError(failureText(reply), state.conn);
        return;
    }
    didFinishLoading(state.conn);
}

bool ZBWebRequest::isOwnAddress(const QUrl& url) const
{
    const QUrl own(baseURL());
    // Both sides are parsed by QUrl, so differences in how the host is written do not matter. The
    // path is left out of the comparison, and without a usable base address the answer is false.
    return !own.isEmpty() && url.scheme() == own.scheme() && url.host() == own.host() && url.port() == own.port();
}

void ZBWebRequest::authenticationRequired(QNetworkReply* reply, QAuthenticator* authenticator)
{
    const auto state = _replies.find(reply);
    if (state == _replies.end())
        return;
    // Left unanswered, the challenge fails the request.
    if (++state->challenges > 1) {
        qWarning("password is incorrect - need UI here");
        return;
    }
    QString password;
    {
        const std::lock_guard<std::mutex> guard(_lock);
        password = _password;
    }
    // Only a null password means none; an empty one that is not null is still sent.
    if (password.isNull())
        return;
    // After a redirect the reply's URL may name another host, which must not receive the password.
    if (!isOwnAddress(reply->url())) {
        qWarning("A password was asked for by %s, which is not the server it is kept for",
                 qUtf8Printable(reply->url().toString(QUrl::RemoveUserInfo | QUrl::RemovePath | QUrl::RemoveQuery)));
        return;
    }
    authenticator->setUser(QString::fromLatin1(kUserName));
    authenticator->setPassword(password);
    state->credentialsGiven = true;
}
