#include "fileddocuments/QWFiledDocuments.h"

#include "platform/paths/StandardFolders.h"
#include "volumes/FileReferences.h"
#include "volumes/PathUtils.h"
#include "volumes/QWFileUtils.h"
#include "xelvar/Xelvar.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QThread>

#include <mutex>
#include <thread>

namespace {

const QString kFiledDocumentsName = QStringLiteral("Filed Documents");

struct CachedRoot {
    std::mutex lock;   // guards root and observerRegistered
    QString root;
    bool observerRegistered = false;
};

CachedRoot& cachedRoot()
{
    static auto* sRoot = new CachedRoot;   // never freed
    return *sRoot;
}

QString desktop()
{
    const QString folder = StandardFolders::desktop();
    return folder.isEmpty() ? StandardFolders::expandTilde(QStringLiteral("~/Desktop")) : folder;
}

QString filedDocumentsPath()
{
    QString documents = QWFileUtils::documentsFolder();
    while (documents.endsWith(QLatin1Char('/')) && documents.size() > 1)
        documents.chop(1);
    return documents + QLatin1Char('/') + kFiledDocumentsName;
}

// The application becoming active again re-reads the root (the user may have made or moved
// "Filed Documents" meanwhile). Registered on the main thread, where the signal arrives.
void registerActivationObserver()
{
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!app)
        return;
    auto connect = [app] {
        QObject::connect(app, &QGuiApplication::applicationStateChanged, app, [](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive)
                QWFiledDocuments::rebuildFiledDocsPath();
        });
    };
    if (QThread::currentThread() == app->thread())
        connect();
    else
        QMetaObject::invokeMethod(app, connect, Qt::QueuedConnection);
}

// The root as it stands now; registers the observer (once) when filing is in use.
QString computeRoot(bool* registerObserver)
{
    if (!QWFiledDocuments::usesFiledDocuments())
        return desktop();
    *registerObserver = true;
    const QString path = filedDocumentsPath();
    CreateDirectoriesAtPath(path);
    return ResolvePathIfSymbolicLinkOrAlias(path);
}

bool managedFlag(const QString& path)
{
    return Xelvar::getXAttrMetaData(kMDItemXVManaged, path).toBool();
}

} // namespace

bool QWFiledDocuments::usesFiledDocuments()
{
    const QFileInfo info(filedDocumentsPath());
    return info.exists() || info.isSymLink();
}

QString QWFiledDocuments::filedDocumentsRoot()
{
    CachedRoot& cache = cachedRoot();
    {
        std::lock_guard lock(cache.lock);
        if (!cache.root.isNull())
            return cache.root;
    }
    // Computed outside the lock: it touches the file system. Two threads may both compute; the
    // answers are equal and the first stored wins.
    bool wantsObserver = false;
    const QString root = computeRoot(&wantsObserver);
    bool registerNow = false;
    QString answer;
    {
        std::lock_guard lock(cache.lock);
        if (cache.root.isNull())
            cache.root = root;
        answer = cache.root;
        registerNow = wantsObserver && !cache.observerRegistered;
        if (registerNow)
            cache.observerRegistered = true;
    }
    if (registerNow)
        registerActivationObserver();
    return answer;
}

void QWFiledDocuments::rebuildFiledDocsPath(const QVariant& ignored)
{
    Q_UNUSED(ignored);
    {
        CachedRoot& cache = cachedRoot();
        std::lock_guard lock(cache.lock);
        cache.root = QString();
    }
    filedDocumentsRoot();
}

QString QWFiledDocuments::filedDocumentsPathForDate(const QDateTime& date)
{
    int year = 2000;
    int month = 1;
    int day = 1;
    if (date.isValid())
        QWSimpleUtilsFiles::time(date, &year, &month, &day, nullptr, nullptr, nullptr);
    return filedDocumentsRoot() + QStringLiteral("/%1/%2/%3").arg(year).arg(month).arg(day);
}

QString QWFiledDocuments::currentFiledDocumentsPath(const QDateTime& now)
{
    if (!usesFiledDocuments())
        return desktop();
    const QString path = filedDocumentsPathForDate(now);
    if (QFileInfo::exists(path))
        return path;
    CreateDirectoriesAtPath(path);
    setManaged(false, path);
    return path;
}

bool QWFiledDocuments::setManaged(bool managed, const QString& path)
{
    if (managedFlag(path) == managed)
        return true;
    writeManagedXAttr(managed, path);
    return managedFlag(path) == managed;
}

void QWFiledDocuments::writeManagedXAttr(bool managed, const QString& path)
{
    if (const XelvarResult error = Xelvar::setXAttrMetaData(QVariant(managed), kMDItemXVManaged, path))
        qWarning("cannot store the managed flag of %s: %s", qPrintable(path), qPrintable(error->info()));
    // The index picks the change up from the attribute; a short pause lets it land before the caller
    // reads the flag back through the index.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
}
