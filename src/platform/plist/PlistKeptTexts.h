#pragma once

// Texts of binary property lists kept once for the whole process: the keys a list names more than
// once, and values a list shares among several of its objects. A client reads a reply of a few hundred
// items for every page it shows, each item a dictionary of the same dozen keys, most of them with
// a few values every item shares ("di/doc"): read as texts of the reply's own, every item's copy of
// one took a count on the shared text and every copy dropped with the reply gave one back, each an
// atomic step, and the texts were made again for every reply. A kept text has no count (as a
// literal has none), so it is copied and dropped for nothing, and it is read once for the life of
// the process.
//
// Texts come from files as well, so what is kept is bounded: short texts only, and none more once
// the process has kept a fixed number of them, of which shared values may take only half, so that
// keys still find room. Any other text is read as before. A kept text lives as long as the process,
// so values read on a thread that has since ended keep theirs. Private to the codec; any thread
// (finding a text takes no lock).

#include <QString>

namespace PropertyList::detail {

enum class TextUse { Key, SharedValue };

// The kept text the file holds as length characters at bytes (one byte each when ascii, else
// big-endian UTF-16 units); a null QString when it is not kept.
QString keptText(const uchar* bytes, qsizetype length, bool ascii);

// The text to use for what the file holds at bytes, read and checked as text: the kept one, kept
// now when there is room for it, else text itself.
QString keepText(const uchar* bytes, qsizetype length, bool ascii, QString text, TextUse use);

} // namespace PropertyList::detail
