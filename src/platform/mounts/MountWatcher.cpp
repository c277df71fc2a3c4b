#include "platform/mounts/MountWatcher.h"

#include "platform/mounts/MountTable.h"

#include <QCoreApplication>
#include <QFile>
#include <QMap>
#include <QSocketNotifier>
#include <QThread>

#include <fcntl.h>
#include <unistd.h>

#include <mutex>

namespace {

struct Observers {
    std::mutex lock;
    QMap<int, MountWatcher::Observer> observers;
    int nextToken = 1;
    bool watching = false;
};

Observers& observers()
{
    static Observers* sObservers = new Observers;   // never freed: notices may arrive during exit
    return *sObservers;
}

// Runs on the main thread. The fd stays open for the life of the process, as the notifier does.
void startWatching()
{
    const int fd = ::open(QFile::encodeName(MountTable::mountInfoPath()).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        qWarning("MountWatcher: cannot open %s; mount changes will not be noticed",
                 qPrintable(MountTable::mountInfoPath()));
        return;
    }
    // The kernel signals a changed table as an exceptional condition (POLLPRI) on the open file.
    auto* notifier = new QSocketNotifier(fd, QSocketNotifier::Exception, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [fd] {
        // Reading to the end re-arms the notice.
        char buffer[4096];
        ::lseek(fd, 0, SEEK_SET);
        while (::read(fd, buffer, sizeof buffer) > 0) {
        }
        MountWatcher::notifyObservers();
    });
}

} // namespace

namespace MountWatcher {

int addObserver(Observer observer)
{
    Observers& all = observers();
    bool start = false;
    int token = 0;
    {
        std::lock_guard lock(all.lock);
        token = all.nextToken++;
        all.observers.insert(token, std::move(observer));
        start = !all.watching && QCoreApplication::instance();
        if (start)
            all.watching = true;
    }
    if (!start)
        return token;
    QCoreApplication* app = QCoreApplication::instance();
    if (QThread::currentThread() == app->thread())
        startWatching();
    else
        QMetaObject::invokeMethod(app, &startWatching, Qt::QueuedConnection);
    return token;
}

void removeObserver(int token)
{
    Observers& all = observers();
    std::lock_guard lock(all.lock);
    all.observers.remove(token);
}

void notifyObservers()
{
    QList<Observer> toCall;
    {
        Observers& all = observers();
        std::lock_guard lock(all.lock);
        toCall = all.observers.values();
    }
    for (const Observer& observer : toCall)
        observer();
}

} // namespace MountWatcher
