#include "platform/strings/StringTables.h"

#include "platform/strings/StringsFile.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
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

// Every table is read on the first look-up of any: a worker's first look-up of a table can come
// while the process exits, when Qt is already unregistering the resources it would read.
void loadAllTables()
{
    initStringResources();
    Cache& c = cache();
    const std::lock_guard<std::mutex> guard(c.lock);
    QDirIterator files(QStringLiteral(":/strings"), {QStringLiteral("*.strings")}, QDir::Files);
    while (files.hasNext()) {
        const QString name = QFileInfo(files.next()).completeBaseName();
        c.tables.insert(name, loadTable(name));
    }
}

const Table& table(const QString& name)
{
    static std::once_flag tablesLoaded;
    std::call_once(tablesLoaded, loadAllTables);
    Cache& c = cache();
    const std::lock_guard<std::mutex> guard(c.lock);
    const Table*& slot = c.tables[name];
    if (!slot) {
        qWarning("string table %s not found", qPrintable(name));
        slot = new Table;
    }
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
