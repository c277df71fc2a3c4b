#pragma once

// Texts as a binary file holds them: the check the readers make of an ASCII text, and what the
// binary writer needs to write each text once (the texts' bytes copied in one pass, and a table of
// the text objects written so far). Private to the codec.

#include <QChar>
#include <QtGlobal>

#include <cstddef>
#include <vector>

namespace PropertyList::detail {

// Whether length bytes of a file are all ASCII without a NUL, as an ASCII text object must be.
bool isPlainAscii(const uchar* at, quint64 length);

// Copies length UTF-16 units as one byte each, as the file holds an ASCII text, and says whether
// every one of them was ASCII without a NUL (if not, what was copied is of no use).
bool copyAscii(const QChar* chars, qsizetype length, char* out);

// The text objects written so far, each found by the bytes it was written as (its marker, which
// tells its kind and length, and its characters): a text is written straight into the file, then
// taken back when the table knows its bytes, so it is copied and hashed once, at half its size when
// it is ASCII, and the table holds no pointers into the value (its slots say where in the file the
// earlier object lies). A slot belongs to the writing whose mark it carries, so a new writing
// starts with no clearing; the table is kept small (a page of results has a few thousand objects but
// far fewer distinct texts) and grown as texts come, so that it stays in the core's caches.
//
// The texts are file names and tags from disk, so their hash is keyed by a seed drawn once per
// process: names crafted to share a slot under a known key would make every lookup a long walk.
// The seed is never zero, which is also what lets Qt hash with the processor's AES rounds where it
// has them (several times faster than its SipHash, which a zero seed falls back to).
//
// In front of it, a few texts found by where their characters lie: those met again (a reply's
// keys, or a value many items share, such as the count of an item without tags) are found on their
// next meeting without being copied or hashed. Characters at one place are the same text only
// while every text of the writing stays alive and unchanged, which the writer's callers promise.
class TextTable {
public:
    // A new writing.
    void reset();

    // The number of the text at chars, when it was written and met again before; -1 if not.
    qint64 known(const QChar* chars, qsizetype size) const
    {
        const Known& entry = _known[knownSlot(chars, size)];
        return entry.mark == _mark && entry.chars == chars && entry.size == size ? entry.number : -1;
    }
    void remember(const QChar* chars, qsizetype size, qint64 number)
    {
        _known[knownSlot(chars, size)] = Known{chars, size, number, _mark};
    }

    // The number of a text written before as the bytes file[at, end) (the object just written,
    // offsets[n] where object n begins), else where to put the number of the new one.
    qint64* find(const char* file, size_t at, size_t end, const quint64* offsets);

    // A table grown by an unusually large writing goes back.
    void trim(size_t keep);

private:
    struct Slot {
        quint32 hash = 0;
        quint32 mark = 0;
        qint64 number = -1;
    };
    struct Known {
        const QChar* chars = nullptr;
        qsizetype size = 0;
        qint64 number = -1;
        quint32 mark = 0;
    };
    static constexpr size_t kFirstSlots = 1024;
    static constexpr size_t kKnownSlots = 64;
    static size_t knownSlot(const QChar* chars, qsizetype size)
    {
        const auto place = quintptr(chars);
        return ((place >> 4) ^ (place >> 10) ^ size_t(size)) & (kKnownSlots - 1);
    }
    void grow();

    std::vector<Slot> _slots;
    size_t _used = 0;
    quint32 _mark = 0;
    Known _known[kKnownSlots];
};

} // namespace PropertyList::detail
