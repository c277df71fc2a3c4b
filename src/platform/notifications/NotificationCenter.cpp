/*
 * Delivers named notifications to the observers registered for that name. Adding an observer wraps
 * it in a filter on object and context, puts it in the list of its name and records it under a
 * token; removing it undoes both, by token or when the context is destroyed. The mutex covers the
 * bookkeeping alone: observers are called and taken out of their list with it released.
 */
#include "platform/notifications/NotificationCenter.h"

#include "platform/threads/ObserverList.h"

#include <QPointer>

#include <map>
#include <mutex>

namespace {

using Observers = ObserverList<const Notification&>;

struct Registration {
    Observers* list = nullptr;   // the list of the observer's name
    Observers::Id id = 0;
    QMetaObject::Connection contextWatch;
};

} // namespace

struct NotificationCenter::Private {
    std::mutex mutex;   // guards lists, registrations and nextToken
    // One list per name, so a post calls only the observers of its name. Never removed: names
    // are few and fixed.
    std::map<QString, std::unique_ptr<Observers>> lists;
    std::map<int, Registration> registrations;
    int nextToken = 1;

    // The caller holds the mutex. The pointer returned may be used after unlocking, since lists
    // are never removed.
    Observers* listFor(const QString& name, bool make)
    {
        auto it = lists.find(name);
        if (it == lists.end() && make)
            it = lists.emplace(name, std::make_unique<Observers>()).first;
        return it == lists.end() ? nullptr : it->second.get();
    }
};

NotificationCenter& NotificationCenter::defaultCenter()
{
    // Never freed, so code running during exit can still reach it.
    static NotificationCenter* center = new NotificationCenter;
    return *center;
}

NotificationCenter::NotificationCenter()
    : d(std::make_unique<Private>())
{
}

NotificationCenter::~NotificationCenter()
{
    std::lock_guard lock(d->mutex);
    // The watches capture this centre's address, so a context destroyed later would otherwise call
    // into a centre that is gone.
    for (const auto& [token, registration] : d->registrations)
        QObject::disconnect(registration.contextWatch);
}

int NotificationCenter::addObserver(const QString& name, const QVariant& object, Observer observer, QObject* context)
{
    const bool hasContext = context != nullptr;
    QPointer<QObject> guard(context);
    auto filtered = [object, hasContext, guard, observer = std::move(observer)](const Notification& notification) {
        // An invalid object in the registration matches every post; a valid one must equal the
        // notification's.
        if (object.isValid() && !(object == notification.object))
            return;
        // A null guard alone could mean that no context was given or that it has died, and
        // hasContext tells the two apart.
        if (hasContext && !guard)
            return;
        observer(notification);
    };
    int token = 0;
    {
        std::lock_guard lock(d->mutex);
        token = d->nextToken++;
        Observers* list = d->listFor(name, true);
        d->registrations[token] = Registration{list, list->add(std::move(filtered)), {}};
    }
    if (context) {
        QMetaObject::Connection watch = QObject::connect(context, &QObject::destroyed, [this, token] { removeObserver(token); });
        std::lock_guard lock(d->mutex);
        // The observer may have been removed between the two locks. The watch then stays
        // connected, but when it fires removeObserver finds no such token and returns.
        const auto it = d->registrations.find(token);
        if (it != d->registrations.end())
            it->second.contextWatch = watch;
    }
    return token;
}

void NotificationCenter::removeObserver(int token)
{
    Registration registration;
    {
        std::lock_guard lock(d->mutex);
        const auto it = d->registrations.find(token);
        if (it == d->registrations.end())
            return;
        // Copied and erased under one lock, so of two calls with the same token one carries on and
        // the other returns early.
        registration = it->second;
        d->registrations.erase(it);
    }
    if (registration.contextWatch)
        QObject::disconnect(registration.contextWatch);
    // Outside the centre's lock: it waits for a call of this observer running on another thread.
    registration.list->remove(registration.id);
}

void NotificationCenter::postNotification(const Notification& notification)
{
    Observers* list = nullptr;
    {
        std::lock_guard lock(d->mutex);
        // Posting makes no list, so names nobody has observed leave nothing behind.
        list = d->listFor(notification.name, false);
    }
    // Called without the centre's mutex, so an observer can add, remove or post through the centre
    // without deadlocking on it.
    if (list)
        list->notify(notification);
}
