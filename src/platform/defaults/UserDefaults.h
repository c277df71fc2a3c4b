#pragma once

// User defaults of one domain: registered values in memory under persistent values kept in an XML
// property list ($XDG_CONFIG_HOME/vosk/<domain>.plist). Integers and reals are kept apart.
// Observers are called per key, on the thread that changed the value (or, for a change made by
// another process to a shared domain, on the thread of the object that noticed it). Thread-safe.

#include <QObject>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <memory>

class UserDefaults : public QObject {
    Q_OBJECT
public:
    // The application's own domain ("vosk").
    static UserDefaults& standardUserDefaults();
    // A domain shared with other programs (such as "com.xelvar.shared"), kept in its own file and
    // re-read when another process writes it.
    static UserDefaults& sharedDomain(const QString& domainName);

    // Values read when nothing persistent is set; a later call adds to and overrides earlier ones.
    void registerDefaults(const QVariantMap& values);

    QVariant objectForKey(const QString& key) const;   // invalid when neither set nor registered
    bool boolForKey(const QString& key) const;         // NO when absent
    qint64 integerForKey(const QString& key) const;    // 0 when absent
    double doubleForKey(const QString& key) const;     // 0.0 when absent
    QString stringForKey(const QString& key) const;    // null when absent or not text
    QStringList stringArrayForKey(const QString& key) const;
    QVariantList arrayForKey(const QString& key) const;
    QVariantMap dictionaryForKey(const QString& key) const;

    // Stores and writes the domain's file; an invalid value removes the key.
    void setObject(const QVariant& value, const QString& key);
    void setBool(bool value, const QString& key) { setObject(value, key); }
    void removeObjectForKey(const QString& key) { setObject(QVariant(), key); }

    // Calls observer with the key whenever the effective value of key changes. Returns a token for
    // removeObserver. An observer with a context is removed when the context is destroyed.
    using Observer = std::function<void(const QString& key)>;
    int addObserver(const QString& key, Observer observer, QObject* context = nullptr);
    void removeObserver(int token);

    // Re-reads the domain's file now (normally done when the file changes on disk).
    void synchronize();

    QString filePath() const;
    QString domainName() const;

    ~UserDefaults() override;

private:
    explicit UserDefaults(const QString& domainName);
    struct Private;
    std::unique_ptr<Private> d;
};
