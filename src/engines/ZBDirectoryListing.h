#pragma once

// A folder's entry names as FolderReader reads them, with each entry's type byte, names beginning
// "._" left out too. A folder that cannot be opened or read is listed through QDir instead (types
// then unknown); one that cannot be listed at all gives nothing.
//
// Any thread; nothing is kept.

#include "platform/files/FolderReader.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>

// The engines' names for the folder reader's pieces.
using ZBOpenFolder = OpenFolder;
using ZBDirectoryEntries = FolderEntries;

// A folder's entries read a block at a time, as entriesAtPath reads them whole, so work on the
// first entries can begin while the rest are read. Made, it holds the folder open with its first
// block read, or, when the folder cannot be opened or that block cannot be read, the fallback
// listing whole and no folder. A later block that cannot be read ends the listing with what was
// read. Only the reader adds to the entries; they move as they grow.
class ZBDirectoryReader {
public:
    // into is emptied first, and must outlive the reader.
    ZBDirectoryReader(const QString& path, ZBDirectoryEntries& into);
    ZBDirectoryReader(const ZBDirectoryReader&) = delete;
    ZBDirectoryReader& operator=(const ZBDirectoryReader&) = delete;

    const ZBDirectoryEntries& entries() const { return _into; }
    // Reads on until the entries number count or more, or the folder has no more.
    void readUntil(qsizetype count) { _reader.readUntil(count); }
    void readAll() { _reader.readAll(); }
    bool done() const { return _reader.done(); }
    // The folder, held open from the start (-1 for the fallback listing); taken, it leaves the
    // reader holding none.
    int fd() const { return _reader.fd(); }
    ZBOpenFolder takeFolder() { return _reader.takeFolder(); }

private:
    void fallback(const QString& path);

    ZBDirectoryEntries& _into;
    FolderReader _reader;
};

class ZBDirectoryListing {
public:
    // The entries into the caller's room (left as directoryContentsAtPath says of the names: the
    // fallback listing's types are 0 and it holds no folder open).
    static void entriesAtPath(const QString& path, ZBDirectoryEntries& into, ZBOpenFolder* folder = nullptr);

    // types, when given, receives the entries' type bytes in the names' order (emptied first; left
    // empty when the fallback listing was used). folder, when given, receives the folder still
    // open (none held when the fallback listing was used).
    static QStringList directoryContentsAtPath(const QString& path, QList<uint8_t>* types = nullptr,
                                               ZBOpenFolder* folder = nullptr);
};
