// The backup thread: requests from any thread become one queue entry per path on the backup
// thread, worked after a short pause so that a burst of writes gives one backup per file.

#include "xelvar/XelvarBackup.h"

#include "xelvar/XelvarState.h"

#include "platform/plist/PropertyList.h"
#include "platform/threads/WorkerThread.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTimer>

#include <mutex>
#include <thread>

namespace {

std::atomic<int64_t> sFirstDelayMs{200};
std::atomic<int64_t> sNextDelayMs{30};
std::atomic<int64_t> sBackupsWritten{0};

// Lives on the backup thread; the queue and the timer are touched only there.
class BackupWorker {
public:
    explicit BackupWorker(QObject* context)
        : _context(context)
    {
    }

    void enqueueBackupItem(const QString& path)
    {
        if (_queue.contains(path)) {
            XelvarState::sPendingBackups.fetch_sub(1);
            return;
        }
        _queue.append(path);
        if (_queue.size() == 1)
            schedule(std::chrono::milliseconds(sFirstDelayMs.load()));
    }

    // Re-arms a waiting backup with the delays now in force.
    void rearm()
    {
        if (_timer && _timer->isActive())
            schedule(std::chrono::milliseconds(sFirstDelayMs.load()));
    }

private:
    void doABackup()
    {
        if (_queue.isEmpty())
            return;
        XelvarBackup::backupMetadataNow(_queue.first());
        _queue.removeFirst();
        XelvarState::sPendingBackups.fetch_sub(1);
        if (_queue.isEmpty())
            return;
        schedule(XelvarState::sTerminating.load() ? std::chrono::milliseconds(0)
                                                  : std::chrono::milliseconds(sNextDelayMs.load()));
    }

    void schedule(std::chrono::milliseconds delay)
    {
        if (!_timer) {
            _timer = new QTimer(_context);
            _timer->setSingleShot(true);
            QObject::connect(_timer, &QTimer::timeout, _context, [this] { doABackup(); });
        }
        _timer->start(delay);
    }

    QObject* _context;
    QStringList _queue;
    QTimer* _timer = nullptr;
};

struct BackupThread {
    WorkerThread thread{QStringLiteral("XelvarBackup")};
    BackupWorker* worker = nullptr;
};

std::mutex sBackupThreadLock;   // guards making, posting to and stopping the backup thread
BackupThread* sBackupThread = nullptr;   // made once, never freed

// Queues fn on the backup thread; false once the thread was stopped at exit.
bool postToBackupThread(std::function<void(BackupWorker&)> fn)
{
    std::lock_guard<std::mutex> guard(sBackupThreadLock);
    if (!sBackupThread)
        return false;
    BackupWorker* worker = sBackupThread->worker;
    return sBackupThread->thread.post([worker, fn = std::move(fn)] { fn(*worker); });
}

// Runs when the application object goes away: the backups still pending are written first, then
// the thread ends, so no thread is left running into the process's own clean-up.
void stopBackupThread()
{
    XelvarBackup::appIsTerminating(std::chrono::seconds(10));
    std::lock_guard<std::mutex> guard(sBackupThreadLock);
    if (sBackupThread)
        sBackupThread->thread.stop();
}

// Makes the backup thread on the first request, unless the user asked for no backups.
bool startBackupThreadOnce()
{
    std::lock_guard<std::mutex> guard(sBackupThreadLock);
    if (sBackupThread || !XelvarState::gDoXelvarBackups.load())
        return sBackupThread != nullptr;
    if (QFileInfo::exists(XelvarBackup::backupFolder() + QStringLiteral("/No Backups Please.txt"))) {
        XelvarState::gDoXelvarBackups.store(false);
        return false;
    }
    sBackupThread = new BackupThread;
    sBackupThread->thread.start();
    sBackupThread->worker = new BackupWorker(sBackupThread->thread.context());
    qAddPostRoutine(stopBackupThread);
    return true;
}

} // namespace

void XelvarBackup::backupMetadata(const QString& path)
{
    if (path.isEmpty() || !XelvarState::gDoXelvarBackups.load())
        return;
    if (!startBackupThreadOnce())
        return;
    // Counted here rather than on the backup thread, so a request made just before shut-down
    // keeps appIsTerminating waiting.
    XelvarState::sPendingBackups.fetch_add(1);
    if (!postToBackupThread([path](BackupWorker& worker) { worker.enqueueBackupItem(path); }))
        XelvarState::sPendingBackups.fetch_sub(1);
}

bool XelvarBackup::backupMetadataNow(const QString& path)
{
    const QVariantMap dict = backupDictForPath(path);
    if (dict.isEmpty())
        return false;
    QString error;
    if (!PropertyList::writeFile(backupPathForItem(path), dict, PropertyList::Format::Xml, &error)) {
        qWarning("Xelvar: backup of %s not written: %s", qPrintable(path), qPrintable(error));
        return false;
    }
    sBackupsWritten.fetch_add(1);
    return true;
}

bool XelvarBackup::backupThreadIsBusy()
{
    return XelvarState::sPendingBackups.load() > 0;
}

bool XelvarBackup::xelVarThreadIsBusy()
{
    return restoreThreadIsBusy() || backupThreadIsBusy();
}

bool XelvarBackup::isTerminating()
{
    return XelvarState::sTerminating.load();
}

void XelvarBackup::appIsTerminating(std::chrono::milliseconds maxWait)
{
    XelvarState::sTerminating.store(true);
    const auto deadline = std::chrono::steady_clock::now() + maxWait;
    while (xelVarThreadIsBusy()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            qWarning("Xelvar: quitting with backups or a restore still pending");
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

int64_t XelvarBackup::backupsWritten()
{
    return sBackupsWritten.load();
}

void XelvarBackup::setBackupDelays(std::chrono::milliseconds firstDelay, std::chrono::milliseconds nextDelay)
{
    sFirstDelayMs.store(firstDelay.count());
    sNextDelayMs.store(nextDelay.count());
    postToBackupThread([](BackupWorker& worker) { worker.rearm(); });
}

bool XelvarBackup::waitForBackups(std::chrono::milliseconds maxWait)
{
    const auto deadline = std::chrono::steady_clock::now() + maxWait;
    while (backupThreadIsBusy()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}
