#include "platform/mdindex/index/MDStore.h"

#include "platform/mdindex/index/MDStoreDecoder.h"
#include "platform/mdindex/index/MDStoreEntries.h"
#include "platform/mdindex/index/MDValueCodec.h"
#include "platform/strings/TextFromBytes.h"

#include <QDebug>
#include <QDir>
#include <QFile>

#include <sqlite3.h>

namespace {

// A prepared statement finalised on every way out.
class Statement {
public:
    Statement(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &_stmt, nullptr); }
    ~Statement() { sqlite3_finalize(_stmt); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    sqlite3_stmt* get() const { return _stmt; }
    explicit operator bool() const { return _stmt != nullptr; }

private:
    sqlite3_stmt* _stmt = nullptr;
};

QString columnText(sqlite3_stmt* stmt, int column)
{
    const auto* text = reinterpret_cast<const char16_t*>(sqlite3_column_text16(stmt, column));
    return TextFromBytes::fromUtf16(text, sqlite3_column_bytes16(stmt, column) / 2);
}

// A text column as stored (UTF-8), valid until the next step: asking SQLite for UTF-16 costs it
// a conversion and an allocation per column and row.
QByteArrayView columnBytes(sqlite3_stmt* stmt, int column)
{
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
    return QByteArrayView(text, sqlite3_column_bytes(stmt, column));
}

// Bound as UTF-8: SQLite takes a leading U+FEFF in bound UTF-16 for a byte-order mark and drops it,
// and the database holds UTF-8 in any case.
void bindText(sqlite3_stmt* stmt, int column, const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    sqlite3_bind_text(stmt, column, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
}

// Whether SQLite failed for what the file holds rather than for reading or writing it.
bool isDamage(int code)
{
    return (code & 0xff) == SQLITE_CORRUPT || (code & 0xff) == SQLITE_NOTADB;
}

constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS meta(key TEXT PRIMARY KEY, value INTEGER);"
    "CREATE TABLE IF NOT EXISTS attributes(id INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE);"
    "CREATE TABLE IF NOT EXISTS folders(folder TEXT PRIMARY KEY NOT NULL, entries BLOB NOT NULL);";

} // namespace

MDStore::MDStore(sqlite3* db)
    : _db(db)
{
}

MDStore::~MDStore()
{
    sqlite3_close_v2(_db);
}

std::unique_ptr<MDStore> MDStore::open(const QString& folder, QString* error)
{
    if (!QDir().mkpath(folder)) {
        *error = u"cannot make the folder "_qs + folder;
        return nullptr;
    }
    const QByteArray file = QDir(folder).filePath(fileName()).toUtf8();
    bool damaged = false;
    std::unique_ptr<MDStore> store = openFile(file, error, &damaged);
    if (store || !damaged)
        return store;
    qWarning("MDIndex: the store %s is damaged (%s); it is made anew and the files read again", file.constData(),
             qUtf8Printable(*error));
    return makeAnew(folder, error);
}

std::unique_ptr<MDStore> MDStore::makeAnew(const QString& folder, QString* error)
{
    const QString file = QDir(folder).filePath(fileName());
    // The write-ahead log holds pages of the old file: kept, it would be replayed into the new one.
    for (const QString& suffix : {u"-wal"_qs, u"-shm"_qs, u"-journal"_qs, QString()}) {
        QFile part(file + suffix);
        if (part.exists() && !part.remove()) {
            *error = u"cannot delete "_qs + part.fileName() + u": "_qs + part.errorString();
            return nullptr;
        }
    }
    bool damaged = false;
    return openFile(file.toUtf8(), error, &damaged);
}

std::unique_ptr<MDStore> MDStore::openFile(const QByteArray& file, QString* error, bool* damaged)
{
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
        *error = QString::fromUtf8(db ? sqlite3_errmsg(db) : "out of memory");
        sqlite3_close_v2(db);
        return nullptr;
    }
    std::unique_ptr<MDStore> store(new MDStore(db));
    const auto failed = [&] {
        *error = store->lastError();
        *damaged = isDamage(sqlite3_errcode(db));
        return nullptr;
    };
    sqlite3_busy_timeout(db, 5000);
    // A folder's row is some 20 KB: in pages of 16 KB rather than 4 KB a first index writes fewer
    // than half the pages (and checkpoints as few); the size holds for a new file only.
    if (!store->exec("PRAGMA page_size=16384; PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;") || !store->exec(kSchema))
        return failed();
    qint64 version = -1;
    {
        Statement read(db, "SELECT value FROM meta WHERE key = 'version'");
        const int rc = read ? sqlite3_step(read.get()) : SQLITE_ERROR;
        if (rc == SQLITE_ROW)
            version = sqlite3_column_int64(read.get(), 0);
        else if (rc != SQLITE_DONE)
            return failed();
    }
    if (version != kFormatVersion) {
        // A new file has no version yet.
        if (version >= 0)
            qWarning("MDIndex: the store %s is of format %lld, not %d; it is made anew and the files read again",
                     file.constData(), version, kFormatVersion);
        // Another format may have other columns: the table is made anew.
        const QByteArray reset = QByteArray("BEGIN; DROP TABLE IF EXISTS items; DROP TABLE IF EXISTS folders;"
                                            " DELETE FROM attributes;"
                                            " INSERT OR REPLACE INTO meta VALUES('version', ")
            + QByteArray::number(kFormatVersion) + "); COMMIT;";
        if (!store->exec(reset.constData()) || !store->exec(kSchema))
            return failed();
    }
    if (!store->readAttributeNames())
        return failed();
    return store;
}

QString MDStore::lastError() const
{
    return QString::fromUtf8(sqlite3_errmsg(_db));
}

bool MDStore::exec(const char* sql)
{
    char* message = nullptr;
    if (sqlite3_exec(_db, sql, nullptr, nullptr, &message) == SQLITE_OK)
        return true;
    qWarning("MDIndex: store: %s", message ? message : "error");
    sqlite3_free(message);
    return false;
}

bool MDStore::readAttributeNames()
{
    Statement read(_db, "SELECT id, name FROM attributes");
    if (!read)
        return false;
    MDAttributeRegistry& registry = MDAttributeRegistry::shared();
    int rc;
    while ((rc = sqlite3_step(read.get())) == SQLITE_ROW) {
        const quint32 storeId = quint32(sqlite3_column_int64(read.get(), 0));
        const MDAttributeId id = registry.idFor(columnText(read.get(), 1));
        _storeIds.insert(id, storeId);
        _registryIds.insert(storeId, id);
        _nextStoreId = std::max(_nextStoreId, storeId + 1);
    }
    return rc == SQLITE_DONE;
}

quint32 MDStore::storeIdOf(MDAttributeId id)
{
    const auto found = _storeIds.constFind(id);
    if (found != _storeIds.constEnd())
        return *found;
    // Written inside the caller's transaction, so a number is never stored without its name.
    const quint32 storeId = _nextStoreId++;
    Statement insert(_db, "INSERT OR REPLACE INTO attributes(id, name) VALUES(?, ?)");
    sqlite3_bind_int64(insert.get(), 1, storeId);
    bindText(insert.get(), 2, MDAttributeRegistry::shared().name(id));
    sqlite3_step(insert.get());
    _storeIds.insert(id, storeId);
    _registryIds.insert(storeId, id);
    return storeId;
}

MDStore::Loaded MDStore::load(int threads, const std::function<void(std::span<MDItemRef>)>& fn)
{
    Statement read(_db, "SELECT folder, entries FROM folders");
    if (!read)
        return isDamage(sqlite3_errcode(_db)) ? Loaded::Damaged : Loaded::CutShort;
    sqlite3_stmt* s = read.get();
    MDStoreDecoder decoder(_registryIds, threads, fn, byteSize());
    int rc;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
        const QByteArrayView entries(static_cast<const char*>(sqlite3_column_blob(s, 1)), sqlite3_column_bytes(s, 1));
        decoder.add(columnBytes(s, 0), entries);
    }
    decoder.finish();
    if (rc == SQLITE_DONE)
        return Loaded::Whole;
    return isDamage(rc) ? Loaded::Damaged : Loaded::CutShort;
}

qint64 MDStore::byteSize()
{
    const auto pragma = [this](const char* sql) {
        Statement read(_db, sql);
        return read && sqlite3_step(read.get()) == SQLITE_ROW ? sqlite3_column_int64(read.get(), 0) : 0;
    };
    return pragma("PRAGMA page_count") * pragma("PRAGMA page_size");
}

bool MDStore::write(const std::vector<Row>& rows)
{
    if (!exec("BEGIN"))
        return false;
    Statement upsert(_db, "INSERT OR REPLACE INTO folders(folder, entries) VALUES(?, ?)");
    Statement remove(_db, "DELETE FROM folders WHERE folder = ?");
    bool ok = upsert && remove;
    MDValueCodec::Encoder encoder([this](MDAttributeId id) { return storeIdOf(id); });
    QByteArray blob;   // one buffer for every folder: it grows to the largest once
    for (size_t i = 0; ok && i < rows.size(); ++i) {
        const Row& row = rows[i];
        sqlite3_stmt* s = row.items.empty() ? remove.get() : upsert.get();
        sqlite3_reset(s);
        bindText(s, 1, row.folder);
        if (!row.items.empty()) {
            blob.resize(0);
            for (const MDItemRef& item : row.items) {
                const auto [stamp, values] = item->stampAndValues();
                MDStoreEntries::append(blob, item->name(), stamp, encoder, *values);
            }
            sqlite3_bind_blob(s, 2, blob.constData(), int(blob.size()), SQLITE_STATIC);
        }
        ok = sqlite3_step(s) == SQLITE_DONE;
    }
    if (!ok) {
        qWarning("MDIndex: store: writing failed: %s", sqlite3_errmsg(_db));
        exec("ROLLBACK");
        // Numbers given out in the failed transaction are gone with it.
        _storeIds.clear();
        _registryIds.clear();
        _nextStoreId = 1;
        readAttributeNames();
        return false;
    }
    return exec("COMMIT");
}

bool MDStore::clear()
{
    return exec("DELETE FROM folders");
}
