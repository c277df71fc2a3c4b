/*
 * Builds binary property lists byte by byte: the header, the encoded objects, a table of where
 * each object starts, and a 32-byte trailer giving the widths, the object count, the top object
 * and the table's position. The chain builders place the leaf first and let each later object name
 * an earlier one, so their top object is the last. The other two layouts put the top first and
 * leave its index in the trailer at zero.
 */
#include "support/CraftedPlists.h"

#include <QtEndian>

#include <vector>

namespace CraftedPlists {

namespace {

// A binary list of the objects given (each its encoded bytes, references one byte wide), whose
// last object is the top one.
QByteArray listOf(const std::vector<QByteArray>& objects)
{
    // Offsets take two bytes and references one, so the objects must end below 65536 bytes and
    // number at most 256. The first object starts at offset 8, right behind the header.
    QByteArray bytes("bplist00");
    std::vector<quint16> offsets;
    for (const QByteArray& object : objects) {
        offsets.push_back(quint16(bytes.size()));
        bytes += object;
    }
    const quint64 tableOffset = quint64(bytes.size());
    for (quint16 offset : offsets) {
        bytes += char(offset >> 8);
        bytes += char(offset & 0xFF);
    }
    QByteArray trailer(32, '\0');
    trailer[6] = 2;   // offset width
    trailer[7] = 1;   // reference width
    qToBigEndian<quint64>(quint64(objects.size()), trailer.data() + 8);
    // The top object's index is the last one, so the list given must not be empty.
    qToBigEndian<quint64>(quint64(objects.size() - 1), trailer.data() + 16);
    qToBigEndian<quint64>(tableOffset, trailer.data() + 24);
    return bytes + trailer;
}

QByteArray arrayNaming(int object, int times)
{
    // The high half of the marker says array and the low half is the count, so two references to
    // object 0 are A2 00 00. A low half of 15 would mean that the count follows separately, hence
    // the limit of 14.
    QByteArray array(1, char(0xA0 | times));
    array += QByteArray(times, char(object));
    return array;
}

QByteArray chainOver(const QByteArray& leaf, int ways, int levels)
{
    std::vector<QByteArray> objects{leaf};
    // The leaf is object 0, so the array made at each level gets that level as its index and names
    // the one before. Two ways and three levels make four objects that stand for eight leaves.
    for (int level = 1; level <= levels; ++level)
        objects.push_back(arrayNaming(level - 1, ways));
    return listOf(objects);
}

} // namespace

QByteArray arrayChain(int levels)
{
    return chainOver(QByteArray("\x10\x00", 2), 2, levels);
}

QByteArray fan(int ways, int levels)
{
    return chainOver(QByteArray("\x10\x00", 2), ways, levels);
}

QByteArray arrayChainOverDate(int levels)
{
    // The marker 33 is a date, followed by eight bytes of a big-endian double. The length is given
    // because the bytes hold zeros, which would otherwise end the literal.
    return chainOver(QByteArray("\x33\x41\xC0\x00\x00\x00\x00\x00\x00", 9), 2, levels);
}

QByteArray dictionaryChain(int levels)
{
    // Objects 0 and 1 the keys, 2 the leaf, then one dictionary per level.
    std::vector<QByteArray> objects{QByteArray("\x51" "a"), QByteArray("\x51" "b"), QByteArray("\x10\x00", 2)};
    for (int level = 1; level <= levels; ++level) {
        // D2 is a dictionary of two pairs: both key references come first, then both values. The
        // values name the object added last, which is the leaf, object 2, in the first round.
        QByteArray dict("\xD2\x00\x01", 3);
        dict += char(objects.size() - 1);
        dict += char(objects.size() - 1);
        objects.push_back(dict);
    }
    return listOf(objects);
}

QByteArray nestedArrays(int levels)
{
    QByteArray bytes("bplist00");
    std::vector<quint32> offsets;
    // Each array takes three bytes, the first being A1 00 01, and the last one names the integer
    // placed after the loop. Two-byte references allow up to 65535 levels; the offsets are four
    // bytes wide because so many arrays run past 65535 bytes.
    for (int level = 0; level < levels; ++level) {
        offsets.push_back(quint32(bytes.size()));
        bytes += char(0xA1);
        bytes += char((level + 1) >> 8);
        bytes += char((level + 1) & 0xFF);
    }
    offsets.push_back(quint32(bytes.size()));
    bytes += QByteArray("\x10\x07", 2);
    const quint64 tableOffset = quint64(bytes.size());
    for (const quint32 offset : offsets) {
        char entry[4];
        qToBigEndian<quint32>(offset, entry);
        bytes.append(entry, 4);
    }
    QByteArray trailer(32, '\0');
    trailer[6] = 4;   // offset width
    trailer[7] = 2;   // reference width
    qToBigEndian<quint64>(quint64(offsets.size()), trailer.data() + 8);
    qToBigEndian<quint64>(tableOffset, trailer.data() + 24);
    return bytes + trailer;
}

QByteArray topFirstList(const QList<QByteArray>& objects)
{
    QByteArray bytes("bplist00");
    QByteArray table;
    for (const QByteArray& object : objects) {
        // The entry is taken before the object is appended, so it is the object's start: 00 08 for
        // the first.
        table.append(char(bytes.size() >> 8)).append(char(bytes.size()));
        bytes.append(object);
    }
    const qsizetype tableOffset = bytes.size();
    bytes.append(table);
    QByteArray trailer(32, '\0');
    trailer[6] = 2;
    trailer[7] = 1;
    // Only the lowest byte of the count is written, so at most 255 objects fit.
    trailer[15] = char(objects.size());
    trailer[30] = char(tableOffset >> 8);
    trailer[31] = char(tableOffset);
    return bytes.append(trailer);
}

// Takes ints because a braced list of char would reject values such as 0xA1 where char is signed.
QByteArray objectBytes(std::initializer_list<int> values)
{
    QByteArray bytes;
    for (const int value : values)
        bytes.append(char(value));
    return bytes;
}

} // namespace CraftedPlists
