/*
 * Holds the state of one shared request and changes it under the record's own lock, one call at a
 * time. Submissions merge into it, a launch stamps it with a connection id, the transport fills in
 * the reply, and a busy reply resets it for another launch. The lock is not recursive, so no
 * method here calls another locking method while holding it.
 */
#include "requests/ZBQueueRequest.h"

#include "platform/threads/ThreadContext.h"

#include <algorithm>

ZBQueueRequest::ZBQueueRequest(QString url)
    : _url(std::move(url))
{
}

void ZBQueueRequest::setData(QByteArray data)
{
    const std::lock_guard<std::mutex> guard(_lock);
    _data = std::move(data);
}

void ZBQueueRequest::appendData(const QByteArray& bytes)
{
    const std::lock_guard<std::mutex> guard(_lock);
    _data.append(bytes);
}

void ZBQueueRequest::setError(QString error)
{
    const std::lock_guard<std::mutex> guard(_lock);
    _error = std::move(error);
}

QVariant ZBQueueRequest::objectForClient(const ZBRequestQueueClient* client) const
{
    const std::lock_guard<std::mutex> guard(_lock);
    for (auto it = _clients.rbegin(); it != _clients.rend(); ++it) {
        if (it->client.get() == client)
            return it->object;
    }
    return {};
}

ZBQueueRequest::Standing ZBQueueRequest::standing() const
{
    const std::lock_guard<std::mutex> guard(_lock);
    return {_priority.value_or(0.0), _time, _launchAfter, _discardable};
}

// The weak pointer is turned into an owning one under the lock, which keeps the receiver alive
// through the call. The call itself comes after the lock is released, because the receiver will
// read this record again.
bool ZBQueueRequest::performRequestCompleted()
{
    std::shared_ptr<ZBRequestCompletion> object;
    {
        const std::lock_guard<std::mutex> guard(_lock);
        object = _callbackObject.lock();
    }
    if (!object)
        return false;
    object->requestCompleted(shared_from_this());
    return true;
}

void ZBQueueRequest::addClient(const ZBRequestQueueClientRef& client, double priority, double now,
                               const std::shared_ptr<ThreadContext>& callbackThread, const QVariant& object,
                               bool discardable)
{
    const std::lock_guard<std::mutex> guard(_lock);
    // An unset priority differs from 0: a first submission at -3 gives -3. Later ones can only
    // raise it, so 2 followed by 1 stays 2, while the time still moves to the newest submission.
    if (!_priority || priority > *_priority)
        _priority = priority;
    _time = now;
    if (discardable)
        _discardable = true;
    // A client that submits again keeps its one entry; what the new submission leaves out stays.
    auto entry = std::find_if(_clients.rbegin(), _clients.rend(),
                              [&](const ZBQueueClientEntry& e) { return e.client == client; });
    ZBQueueClientEntry* target = entry != _clients.rend() ? &*entry : &_clients.emplace_back();
    if (client)
        target->client = client;
    if (object.isValid())
        target->object = object;
    if (callbackThread)
        target->callbackThread = callbackThread;
}

// Also false when the client had no entry and the list was already empty; stopLoading then drops
// the record from the pending table.
bool ZBQueueRequest::removeClient(const ZBRequestQueueClient* client)
{
    const std::lock_guard<std::mutex> guard(_lock);
    std::erase_if(_clients, [client](const ZBQueueClientEntry& e) { return e.client.get() == client; });
    return !_clients.empty();
}

bool ZBQueueRequest::hasClient(const ZBRequestQueueClient* client) const
{
    const std::lock_guard<std::mutex> guard(_lock);
    return std::any_of(_clients.begin(), _clients.end(),
                       [client](const ZBQueueClientEntry& e) { return e.client.get() == client; });
}

// Call it only while the record is outside the pending table, since it changes what the ranking is
// built on. With a raise of 5 at time 100, priority 1 becomes 6 and the time 100; a discardable
// record keeps both and goes on ageing.
int ZBQueueRequest::markBusy(double now, double launchAfter, double priorityRaise)
{
    const std::lock_guard<std::mutex> guard(_lock);
    // Otherwise appendData would add the next reply behind the busy mark.
    _data.clear();
    _launchAfter = launchAfter;
    if (!_discardable) {
        _priority = _priority.value_or(0.0) + priorityRaise;
        _time = now;
    }
    return ++_busyRetries;
}

// With an empty callbackObject, performRequestCompleted returns false.
void ZBQueueRequest::setLaunched(ZBConnectionId conn, QString fullURL, std::weak_ptr<ZBRequestCompletion> callbackObject)
{
    const std::lock_guard<std::mutex> guard(_lock);
    _conn = conn;
    _fullURL = std::move(fullURL);
    _callbackObject = std::move(callbackObject);
}

void ZBQueueRequest::setConn(ZBConnectionId conn)
{
    const std::lock_guard<std::mutex> guard(_lock);
    _conn = conn;
}
