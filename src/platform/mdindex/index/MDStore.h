#pragma once

// The SQLite store of the index: one row per folder (its path and a blob of its entries' names,
// stamps and encoded values) in a WAL-mode database, written in transactions so a kill at any
// moment leaves the last committed state, which the reconcile at the next start repairs. A row per
// folder rather than per file: writing and reading a folder is one B-tree step, not one per file.
//
// Used by one thread at a time: opened and loaded by MDIndex::start(), then written only by the
// index's store thread.

#include "platform/mdindex/index/MDExtractor.h"

#include <QHash>
#include <QString>

#include <functional>
#include <memory>
#include <span>
#include <vector>

struct sqlite3;

class MDStore {
public:
    // A folder's items, replacing whatever was stored of it; none: the folder's row goes. Each
    // item's stamp and values are read as the row is written: a later change of the item queues
    // its folder again, so a row written from newer values is only written earlier.
    struct Row {
        QString folder;
        std::vector<MDItemRef> items;
    };

    // Opens (creating when needed) the store in folder. A store of another format, or one whose
    // file is damaged, is dropped and made anew (saying so in the log). Null, with the reason in
    // error, when the database cannot be opened.
    static std::unique_ptr<MDStore> open(const QString& folder, QString* error);
    // Deletes the store's files in folder and makes an empty store there.
    static std::unique_ptr<MDStore> makeAnew(const QString& folder, QString* error);
    ~MDStore();

    enum class Loaded {
        Whole,
        CutShort,   // reading failed midway; what was read was handed on
        Damaged,    // the file is damaged: what was handed on may lack any part of the store
    };

    // Calls fn, on a thread of the load's own (one call at a time) and in the store's order, with
    // the new items of each stored folder, one for every entry whose values decode; threads decode
    // meanwhile. Returns once every folder read has been handed to fn.
    Loaded load(int threads, const std::function<void(std::span<MDItemRef> items)>& fn);
    // What SQLite said of the last failure.
    QString lastError() const;
    // The database's size in bytes, as its pages count it.
    qint64 byteSize();
    // Writes and deletes the folders' rows in one transaction. False (and one log line) on failure.
    bool write(const std::vector<Row>& rows);
    // Drops every row.
    bool clear();

    static constexpr int kFormatVersion = 4;
    static QString fileName() { return u"index.sqlite"_qs; }

private:
    explicit MDStore(sqlite3* db);
    // open() of one file; damaged tells whether a failure was the file's.
    static std::unique_ptr<MDStore> openFile(const QByteArray& file, QString* error, bool* damaged);
    bool exec(const char* sql);
    quint32 storeIdOf(MDAttributeId id);
    bool readAttributeNames();

    sqlite3* _db;
    QHash<MDAttributeId, quint32> _storeIds;
    QHash<quint32, MDAttributeId> _registryIds;
    quint32 _nextStoreId = 1;
};
