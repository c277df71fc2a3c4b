#pragma once

// The stored form of one folder's entries: each entry's name, stamp and encoded values back to
// back in one blob, so the store reads and writes a folder in one piece rather than a row per
// file. Internal to the index.

#include "platform/mdindex/index/MDItem.h"
#include "platform/mdindex/index/MDValueCodec.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QStringView>

namespace MDStoreEntries {

struct Entry {
    QByteArrayView name;     // UTF-8
    MDFileStamp stamp;
    QByteArrayView values;   // as MDValueCodec encodes them
};

// Appends an entry, its name (encoded as UTF-8) and its values (by the encoder) written straight
// into the blob: a folder of a thousand entries costs no buffer per entry.
void append(QByteArray& blob, QStringView name, const MDFileStamp& stamp, MDValueCodec::Encoder& encoder,
            const MDItemValues& values);

// The entries of a blob in order; views into the blob, valid while it lives.
class Reader {
public:
    explicit Reader(QByteArrayView blob) : _blob(blob) {}
    // False at the end, or at an entry cut short or overrunning the blob (malformed() then says so,
    // and the entries after it are lost to the reader).
    bool next(Entry& entry);
    bool malformed() const { return _malformed; }

private:
    QByteArrayView _blob;
    qsizetype _at = 0;
    bool _malformed = false;
};

} // namespace MDStoreEntries
