#include "platform/mounts/MountWatcher.h"

#include "platform/mounts/MountTable.h"
#include "platform/threads/ObserverList.h"

#include <QCoreApplication>
#include <QFile>
#include <QSocketNotifier>
#include <QThread>

#include <fcntl.h>
#include <unistd.h>

#include <mutex>

namespace {

struct Observers {
    ObserverList<> list;
    std::once_flag watching;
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
    const int token = int(all.list.add(std::move(observer)));
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return token;
    std::call_once(all.watching, [app] {
        if (QThread::currentThread() == app->thread())
            startWatching();
        else
            QMetaObject::invokeMethod(app, &startWatching, Qt::QueuedConnection);
    });
    return token;
}

void removeObserver(int token)
{
    observers().list.remove(ObserverList<>::Id(token));
}

void notifyObservers()
{
    observers().list.notify();
}

} // namespace MountWatcher
