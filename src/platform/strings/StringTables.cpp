#include "platform/strings/StringTables.h"

#include "platform/strings/StringsFile.h"

#include <QFile>
#include <QHash>

#include <mutex>

// The resource object of a static library is linked only when something names it.
static void initStringResources()
{
    Q_INIT_RESOURCE(vosk_strings);
}

namespace StringTables {

namespace {

using Table = QHash<QString, QString>;

// Loaded tables by name. Never freed, so threads still looking texts up at exit find them; a
// table never changes once loaded, so look-ups read it without the lock.
struct Cache {
    std::mutex lock;   // guards tables
    QHash<QString, const Table*> tables;
};

Cache& cache()
{
    static Cache* const instance = new Cache;
    return *instance;
}

const Table* loadTable(const QString& name)
{
    QFile file(QStringLiteral(":/strings/") + name + QStringLiteral(".strings"));
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning("string table %s not found", qPrintable(name));
        return new Table;
    }
    ParsedStrings parsed = parseStrings(file.readAll());
    for (int line : parsed.badLines)
        qWarning("string table %s: malformed entry on line %d skipped", qPrintable(name), line);
    return new Table(std::move(parsed.entries));
}

const Table& table(const QString& name)
{
    static std::once_flag resourcesReady;
    std::call_once(resourcesReady, initStringResources);
    Cache& c = cache();
    const std::lock_guard<std::mutex> guard(c.lock);
    const Table*& slot = c.tables[name];
    if (!slot)
        slot = loadTable(name);
    return *slot;
}

} // namespace

QString localizedString(const QString& key, const QString& tableName)
{
    const QString text = stringIfPresent(key, tableName);
    return text.isNull() ? key : text;
}

QString stringIfPresent(const QString& key, const QString& tableName)
{
    const Table& t = table(tableName);
    const auto found = t.constFind(key);
    if (found == t.constEnd())
        return QString();
    return *found;
}

} // namespace StringTables
