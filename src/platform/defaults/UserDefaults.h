#pragma once

// User defaults of one domain: registered values in memory under persistent values kept in an XML
// property list. Integers and reals are kept apart; values are stored as a property list reads
// them back (integers qint64, arrays QVariantList).
//
// Files: the application's domain "vosk" lives in $XDG_CONFIG_HOME/vosk/vosk.plist. A domain
// shared with other programs (such as "com.xelvar.shared") lives where any program looks for a
// domain's preferences, $XDG_CONFIG_HOME/<domain>.plist. Every write replaces the whole file
// atomically (temporary file, rename), after first taking in what another process wrote.
//
// Changes by other processes: the object watches its file and its folder (the folder too, since
// a write by rename leaves a watch on the old file behind) and re-reads the file when either
// changes; synchronize() does the same on demand. A file that cannot be read leaves the values
// as they were.
//
// Threads: every member is thread-safe. Observers run with no lock held, on the thread that made
// the change (registerDefaults, setObject) or, for a change on disk, the thread the object lives
// in (the main thread for the shared objects), which needs a running event loop.

#include <QObject>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <memory>

class UserDefaults : public QObject {
    Q_OBJECT
public:
    // The application's own domain ("vosk"). Made on first use, never destroyed; its file is
    // decided from the environment at that moment.
    static UserDefaults& standardUserDefaults();
    // A domain shared with other programs, one object per name, made on first use and never
    // destroyed. domainName must be a plain file name (no "/").
    static UserDefaults& sharedDomain(const QString& domainName);

    // A domain kept in filePath, read now. The accessors above are the normal way in; this is
    // for tests and tools. The file's folder is made when missing.
    UserDefaults(const QString& domainName, const QString& filePath, QObject* parent = nullptr);
    ~UserDefaults() override;

    // Values read when nothing persistent is set; a later call adds to and overrides earlier ones.
    // Values a property list cannot hold are left out with a warning.
    void registerDefaults(const QVariantMap& values);

    QVariant objectForKey(const QString& key) const;   // invalid when neither set nor registered
    bool boolForKey(const QString& key) const;         // NO when absent; numbers and "YES" convert
    qint64 integerForKey(const QString& key) const;    // 0 when absent; reals are truncated
    double doubleForKey(const QString& key) const;     // 0.0 when absent
    QString stringForKey(const QString& key) const;    // null when absent or not text
    QStringList stringArrayForKey(const QString& key) const;   // empty unless every item is text
    QVariantList arrayForKey(const QString& key) const;
    QVariantMap dictionaryForKey(const QString& key) const;

    // Stores value and writes the domain's file; an invalid value removes the key. A value a
    // property list cannot hold is refused with a warning. When the file cannot be written the
    // value still holds for this process, and a warning says so.
    void setObject(const QVariant& value, const QString& key);
    void setBool(bool value, const QString& key) { setObject(value, key); }
    void setInteger(qint64 value, const QString& key) { setObject(value, key); }
    void setDouble(double value, const QString& key) { setObject(value, key); }
    void removeObjectForKey(const QString& key) { setObject(QVariant(), key); }

    // Calls observer with the key whenever the effective value of key changes. Returns a token for
    // removeObserver (never 0). An observer with a context is removed when the context is
    // destroyed. Observers may add and remove observers, themselves included.
    using Observer = std::function<void(const QString& key)>;
    int addObserver(const QString& key, Observer observer, QObject* context = nullptr);
    void removeObserver(int token);

    // Re-reads the domain's file now when another process has changed it, and tells observers.
    void synchronize();

    QString filePath() const;
    QString domainName() const;

private:
    void fileOrFolderChanged();

    struct Private;
    std::unique_ptr<Private> d;
};
