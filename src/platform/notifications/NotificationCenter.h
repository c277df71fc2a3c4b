#pragma once

// Notifications by name, in place of the desktop's notification centre.
//
// A notification carries a name, an object and a user-info map. The object is a QVariant compared
// with ==: wrap a shared document as QVariant::fromValue(std::shared_ptr<ZBDoc>) (compared by
// pointer), a QObject as QVariant::fromValue(QObject*) (by pointer), a path as a QString (by text).
// An observer with an invalid (null) object gets every notification of its name; an observer with
// an object gets only those posted with an equal object.
//
// Delivery is synchronous, on the posting thread, in the order observers were added. No lock is
// held while an observer runs, so an observer may post, add or remove observers (itself included);
// one removed during a delivery is not called after its removal. removeObserver() returns once no
// call of that observer is running on another thread (the contract of ObserverList). Thread-safe.

#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <memory>

struct Notification {
    QString name;
    QVariant object;
    QVariantMap userInfo;
};

class NotificationCenter {
public:
    using Observer = std::function<void(const Notification&)>;

    // The process-wide centre; made on first use and never destroyed.
    static NotificationCenter& defaultCenter();

    NotificationCenter();
    ~NotificationCenter();
    NotificationCenter(const NotificationCenter&) = delete;
    NotificationCenter& operator=(const NotificationCenter&) = delete;

    // Calls observer for each notification called name whose object matches object (see above).
    // An observer with a context is removed when the context is destroyed, and is not called
    // once the context is gone. Returns a token for removeObserver (never 0).
    int addObserver(const QString& name, const QVariant& object, Observer observer, QObject* context = nullptr);
    // Unknown tokens and 0 are ignored.
    void removeObserver(int token);

    void postNotification(const Notification& notification);
    void postNotification(const QString& name, const QVariant& object = {}, const QVariantMap& userInfo = {})
    {
        postNotification(Notification{name, object, userInfo});
    }

private:
    struct Private;
    std::unique_ptr<Private> d;
};
