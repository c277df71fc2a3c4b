/*
 * Holds settings in memory as two layers, values from a property-list file over registered
 * defaults, and keeps them in step with that file. Setting a key first takes in what the file
 * gained from others, then changes the map, writes the file and tells the observers of the keys
 * whose effective value changed. The file watcher leads to the same reload, and a stamp of the
 * file as last seen tells outside changes from the object's own writes. Two locks order this:
 * fileMutex covers a whole read and write, mutex only the short access to the maps.
 */
#include "platform/defaults/UserDefaults.h"

#include "platform/defaults/DefaultsValues.h"
#include "platform/defaults/FileStamp.h"
#include "platform/notifications/NotificationCenter.h"
#include "platform/paths/StandardFolders.h"
#include "platform/plist/PropertyList.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QThread>

#include <map>
#include <mutex>

namespace {

// Makes a process-wide domain object live on the main thread, whose event loop delivers the
// file watcher's signals, whichever thread asked for it first.
UserDefaults* madeForMainThread(UserDefaults* defaults)
{
    // The move works because the object was just made on this thread and has no parent; its child
    // watcher goes with it. Without an application object it stays where it is.
    QCoreApplication* app = QCoreApplication::instance();
    if (app && QThread::currentThread() != app->thread())
        defaults->moveToThread(app->thread());
    return defaults;
}

QVariant effective(const QVariantMap& persistent, const QVariantMap& registered, const QString& key)
{
    auto found = persistent.constFind(key);
    if (found != persistent.cend())
        return *found;
    return registered.value(key);
}

// Same kind and same value: QVariant's own == calls 1 and 1.0 (and true and 1) equal.
bool sameValue(const QVariant& a, const QVariant& b)
{
    return a.typeId() == b.typeId() && a == b;
}

} // namespace

struct UserDefaults::Private {
    QString domainName;
    QString filePath;

    mutable std::mutex mutex;   // guards registered, persistent and stamp
    QVariantMap registered;
    QVariantMap persistent;
    FileStamp stamp;            // the file as last read or written by this object

    // Held across read-modify-write of the file, so two writers of this object do not interleave.
    // Taken before mutex, never after.
    std::mutex fileMutex;

    NotificationCenter observers;   // one notification name per key
    QFileSystemWatcher* watcher = nullptr;

    QVariant value(const QString& key) const
    {
        std::lock_guard lock(mutex);
        return effective(persistent, registered, key);
    }

    // With fileMutex held: takes in the file when it differs from what was last seen, and gives
    // the keys whose effective values changed.
    QStringList reloadIfChanged()
    {
        // Stamped before reading: if the file changes during the read, the remembered stamp is the
        // older one and the next look reads again.
        const FileStamp now = FileStamp::of(filePath);
        {
            std::lock_guard lock(mutex);
            if (now == stamp)
                return {};
        }
        QVariantMap fromFile;
        // A missing file counts as an empty one, so the registered values show through again.
        if (now.exists) {
            const auto result = PropertyList::readFile(filePath);
            if (!result.ok() || result.value.typeId() != QMetaType::QVariantMap) {
                qWarning("UserDefaults: keeping the values of %s: %s", qPrintable(domainName),
                         qPrintable(result.ok() ? QStringLiteral("%1 is not a dictionary").arg(filePath) : result.error));
                // Remember the stamp anyway: one warning per bad version of the file, not per look.
                std::lock_guard lock(mutex);
                stamp = now;
                return {};
            }
            fromFile = result.value.toMap();
        }
        std::lock_guard lock(mutex);
        QStringList changed;
        // Keys of both maps are needed, or removals or additions would go unseen. A key that
        // leaves the file with the value 5 is not reported if its registered default is 5 too.
        QStringList keys = persistent.keys() + fromFile.keys();
        keys.removeDuplicates();
        for (const QString& key : keys) {
            if (!sameValue(effective(persistent, registered, key), effective(fromFile, registered, key)))
                changed.append(key);
        }
        persistent = fromFile;
        stamp = now;
        return changed;
    }

    // With mutex held: puts stored (invalid: nothing) under key; false when that is already so.
    bool store(const QString& key, const QVariant& stored, QStringList* changed)
    {
        const auto current = persistent.constFind(key);
        const bool present = current != persistent.cend();
        if (stored.isValid() ? present && sameValue(*current, stored) : !present)
            return false;
        const QVariant before = effective(persistent, registered, key);
        if (stored.isValid())
            persistent.insert(key, stored);
        else
            persistent.remove(key);
        // Storing a value equal to the registered default still returns true, so it is written and
        // outlasts a later change of that default, but the key is not reported.
        if (!sameValue(before, effective(persistent, registered, key)) && !changed->contains(key))
            changed->append(key);
        return true;
    }

    // With fileMutex held and mutex not.
    void write(const QVariantMap& values)
    {
        QString error;
        // After a failed write the stamp stays as it was, so the next look at the unchanged file
        // does not throw the new values away.
        if (!PropertyList::writeFile(filePath, values, PropertyList::Format::Xml, &error)) {
            qWarning("UserDefaults: %s is kept in memory only: %s", qPrintable(domainName), qPrintable(error));
            return;
        }
        // Our own write must not read as a change by someone else.
        const FileStamp written = FileStamp::of(filePath);
        std::lock_guard lock(mutex);
        stamp = written;
    }

    void notify(const QStringList& keys)
    {
        // Callers hold neither lock here, so an observer may read or set defaults in turn.
        for (const QString& key : keys)
            observers.postNotification(key);
    }

    void watchFile()
    {
        // The folder is watched too, since a file that does not exist yet cannot be.
        const QString folder = QFileInfo(filePath).absolutePath();
        if (!watcher->directories().contains(folder))
            watcher->addPath(folder);
        // A file replaced by rename loses its watch; watch the new one.
        if (QFileInfo::exists(filePath) && !watcher->files().contains(filePath))
            watcher->addPath(filePath);
    }
};

UserDefaults& UserDefaults::standardUserDefaults()
{
    static UserDefaults* defaults = madeForMainThread(new UserDefaults(
        QStringLiteral("vosk"), StandardFolders::preferences() + QStringLiteral("/vosk/vosk.plist")));
    return *defaults;
}

UserDefaults& UserDefaults::sharedDomain(const QString& domainName)
{
    Q_ASSERT_X(!domainName.isEmpty() && !domainName.contains(QLatin1Char('/')), "UserDefaults::sharedDomain",
               "a domain name is a plain file name");
    static std::mutex mutex;
    static auto* domains = new std::map<QString, UserDefaults*>;
    // Held through the construction, so two threads asking for one domain get the same object and
    // not two writers for one file.
    std::lock_guard lock(mutex);
    UserDefaults*& defaults = (*domains)[domainName];
    if (!defaults) {
        const QString path = StandardFolders::preferences() + QLatin1Char('/') + domainName + QStringLiteral(".plist");
        defaults = madeForMainThread(new UserDefaults(domainName, path));
    }
    return *defaults;
}

UserDefaults::UserDefaults(const QString& domainName, const QString& filePath, QObject* parent)
    : QObject(parent)
    , d(std::make_unique<Private>())
{
    d->domainName = domainName;
    d->filePath = QFileInfo(filePath).absoluteFilePath();
    // The folder has to exist before it can be watched. The keys the first load reports are
    // dropped, as nobody can observe yet.
    QDir().mkpath(QFileInfo(d->filePath).absolutePath());
    {
        std::lock_guard fileLock(d->fileMutex);
        d->reloadIfChanged();
    }
    d->watcher = new QFileSystemWatcher(this);
    connect(d->watcher, &QFileSystemWatcher::fileChanged, this, &UserDefaults::fileOrFolderChanged);
    connect(d->watcher, &QFileSystemWatcher::directoryChanged, this, &UserDefaults::fileOrFolderChanged);
    d->watchFile();
}

// Defined here because unique_ptr needs the complete Private to delete it.
UserDefaults::~UserDefaults() = default;

void UserDefaults::fileOrFolderChanged()
{
    // Watching again comes first, so that a change made while the file is being read still raises
    // a signal.
    d->watchFile();
    synchronize();
}

void UserDefaults::registerDefaults(const QVariantMap& values)
{
    QStringList changed;
    {
        std::lock_guard lock(d->mutex);
        for (auto it = values.cbegin(); it != values.cend(); ++it) {
            const QVariant value = DefaultsValues::canonical(it.value());
            if (!value.isValid()) {
                qWarning("UserDefaults: cannot register %s: not a property-list value", qPrintable(it.key()));
                continue;
            }
            // A registered value lives in memory only and changes nothing for a key the file
            // already holds, so such a key is not reported.
            const QVariant before = effective(d->persistent, d->registered, it.key());
            d->registered.insert(it.key(), value);
            if (!sameValue(before, effective(d->persistent, d->registered, it.key())))
                changed.append(it.key());
        }
    }
    d->notify(changed);
}

QVariant UserDefaults::objectForKey(const QString& key) const
{
    // A key in neither layer gives an invalid value, which the typed readers below turn into
    // false, 0 or empty.
    return d->value(key);
}

bool UserDefaults::boolForKey(const QString& key) const
{
    return DefaultsValues::toBool(d->value(key));
}

qint64 UserDefaults::integerForKey(const QString& key) const
{
    return DefaultsValues::toInteger(d->value(key));
}

double UserDefaults::doubleForKey(const QString& key) const
{
    return DefaultsValues::toDouble(d->value(key));
}

QString UserDefaults::stringForKey(const QString& key) const
{
    return DefaultsValues::toString(d->value(key));
}

QStringList UserDefaults::stringArrayForKey(const QString& key) const
{
    return DefaultsValues::toStringArray(d->value(key));
}

QVariantList UserDefaults::arrayForKey(const QString& key) const
{
    return DefaultsValues::toArray(d->value(key));
}

QVariantMap UserDefaults::dictionaryForKey(const QString& key) const
{
    return DefaultsValues::toDictionary(d->value(key));
}

void UserDefaults::setObject(const QVariant& value, const QString& key)
{
    // An invalid value means removal. Others are stored in canonical form, since sameValue
    // compares types: an int 3 left as it is would differ from the qint64 3 read from the file.
    const QVariant stored = value.isValid() ? DefaultsValues::canonical(value) : QVariant();
    if (value.isValid() && !stored.isValid()) {
        qWarning("UserDefaults: refusing to set %s: not a property-list value", qPrintable(key));
        return;
    }
    QStringList changed;
    {
        std::lock_guard fileLock(d->fileMutex);
        // Take in what another process wrote first, so this write does not undo it.
        changed = d->reloadIfChanged();
        QVariantMap snapshot;
        bool stores = false;
        {
            std::lock_guard lock(d->mutex);
            stores = d->store(key, stored, &changed);
            // The copy lets the file be written without blocking readers; fileMutex, still held,
            // keeps another thread from writing an older copy over it.
            snapshot = d->persistent;
        }
        if (stores)
            d->write(snapshot);
    }
    // Changes that came with the reload are told as well, even when this call stored nothing.
    d->notify(changed);
}

int UserDefaults::addObserver(const QString& key, Observer observer, QObject* context)
{
    return d->observers.addObserver(
        key, {}, [observer = std::move(observer)](const Notification& n) { observer(n.name); }, context);
}

void UserDefaults::removeObserver(int token)
{
    d->observers.removeObserver(token);
}

void UserDefaults::synchronize()
{
    QStringList changed;
    {
        // Nothing is written here, as setObject writes at once; after the object's own write the
        // stamp matches and no key is reported.
        std::lock_guard fileLock(d->fileMutex);
        changed = d->reloadIfChanged();
    }
    d->notify(changed);
}

QString UserDefaults::filePath() const
{
    return d->filePath;
}

QString UserDefaults::domainName() const
{
    return d->domainName;
}

#include "moc_UserDefaults.cpp"
