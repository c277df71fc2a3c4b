/*
 * Each public request wraps its store call in a function that returns the finished reply, and
 * ask() carries the pair across: the call runs on the worker thread, the reply goes back to the
 * context's thread. The shared stop flag is tested at both ends, before posting and before
 * replying.
 */
#include "platform/secrets/BackgroundSecretStore.h"

#include "platform/secrets/SecretStore.h"
#include "platform/threads/QueuedCall.h"
#include "platform/threads/WorkerThread.h"

BackgroundSecretStore::BackgroundSecretStore(std::unique_ptr<SecretStore> store, QObject* replyContext)
    : _store(std::move(store))
    , _replyContext(replyContext)
{
}

BackgroundSecretStore::~BackgroundSecretStore()
{
    stop();
}

void BackgroundSecretStore::ask(std::function<std::function<void()>(SecretStore&)> call)
{
    if (*_stopped)
        return;
    if (!_thread) {
        // Not counted among the workers the server's shut-down waits for: a prompt nobody answers
        // would hold the exit up; stop() ends it instead.
        _thread = std::make_unique<WorkerThread>(QStringLiteral("Secrets"));
        _thread->start();
    }
    SecretStore* store = _store.get();
    QObject* context = _replyContext;
    // The flag is captured as a shared pointer because a queued reply may run after this object is
    // gone; the plain store pointer is used on the worker only.
    _thread->post([store, context, call = std::move(call), stopped = _stopped] {
        std::function<void()> reply = call(*store);
        queueCall(context, [stopped, reply = std::move(reply)] {
            if (!*stopped)
                reply();
        });
    });
}

void BackgroundSecretStore::readSecret(const QString& key, std::function<void(const QString&)> reply)
{
    ask([key, reply = std::move(reply)](SecretStore& store) -> std::function<void()> {
        // The capture reads the secret here, on the worker, so the reply only hands over a
        // finished value.
        return [reply, secret = store.secret(key)] { reply(secret); };
    });
}

void BackgroundSecretStore::setSecret(const QString& key, const QString& secret, std::function<void(bool)> reply)
{
    ask([key, secret, reply = std::move(reply)](SecretStore& store) -> std::function<void()> {
        return [reply, taken = store.setSecret(key, secret)] { reply(taken); };
    });
}

void BackgroundSecretStore::readKeepsAcrossRuns(std::function<void(bool)> reply)
{
    ask([reply = std::move(reply)](SecretStore& store) -> std::function<void()> {
        return [reply, keeps = store.keepsAcrossRuns()] { reply(keeps); };
    });
}

void BackgroundSecretStore::stop()
{
    *_stopped = true;
    // Cancelled first, since a thread held in an unlock prompt could not end.
    _store->cancelWaiting();
    if (_thread)
        _thread->stop();
}
