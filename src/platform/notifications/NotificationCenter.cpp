#include "platform/notifications/NotificationCenter.h"

#include <QPointer>

#include <mutex>
#include <vector>

namespace {

struct Registration {
    int token = 0;
    QString name;
    QVariant object;
    std::shared_ptr<const NotificationCenter::Observer> observer;
    bool hasContext = false;
    QPointer<QObject> context;
    QMetaObject::Connection contextWatch;
};

bool matches(const Registration& registration, const Notification& notification)
{
    if (registration.name != notification.name)
        return false;
    return !registration.object.isValid() || registration.object == notification.object;
}

} // namespace

struct NotificationCenter::Private {
    std::mutex mutex;   // guards registrations and nextToken
    std::vector<Registration> registrations;
    int nextToken = 1;

    bool isRegistered(int token)
    {
        std::lock_guard lock(mutex);
        for (const Registration& registration : registrations) {
            if (registration.token == token)
                return true;
        }
        return false;
    }
};

NotificationCenter& NotificationCenter::defaultCenter()
{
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
    for (const Registration& registration : d->registrations)
        QObject::disconnect(registration.contextWatch);
}

int NotificationCenter::addObserver(const QString& name, const QVariant& object, Observer observer, QObject* context)
{
    Registration registration;
    registration.name = name;
    registration.object = object;
    registration.observer = std::make_shared<const Observer>(std::move(observer));
    registration.hasContext = context != nullptr;
    registration.context = context;
    {
        std::lock_guard lock(d->mutex);
        registration.token = d->nextToken++;
    }
    const int token = registration.token;
    if (context)
        registration.contextWatch = QObject::connect(context, &QObject::destroyed, [this, token] { removeObserver(token); });
    std::lock_guard lock(d->mutex);
    d->registrations.push_back(std::move(registration));
    return token;
}

void NotificationCenter::removeObserver(int token)
{
    QMetaObject::Connection contextWatch;
    {
        std::lock_guard lock(d->mutex);
        for (auto it = d->registrations.begin(); it != d->registrations.end(); ++it) {
            if (it->token != token)
                continue;
            contextWatch = it->contextWatch;
            d->registrations.erase(it);
            break;
        }
    }
    if (contextWatch)
        QObject::disconnect(contextWatch);
}

void NotificationCenter::postNotification(const Notification& notification)
{
    struct Delivery {
        int token;
        std::shared_ptr<const Observer> observer;
        bool hasContext;
        QPointer<QObject> context;
    };
    std::vector<Delivery> deliveries;
    {
        std::lock_guard lock(d->mutex);
        for (const Registration& registration : d->registrations) {
            if (matches(registration, notification))
                deliveries.push_back({registration.token, registration.observer, registration.hasContext, registration.context});
        }
    }
    for (const Delivery& delivery : deliveries) {
        // An earlier observer of this same delivery may have removed this one.
        if (!d->isRegistered(delivery.token))
            continue;
        if (delivery.hasContext && !delivery.context)
            continue;
        (*delivery.observer)(notification);
    }
}
