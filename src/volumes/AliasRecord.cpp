/*
 * Packs a file's path and identity into one byte string and unpacks it again. encode appends the
 * fields in sequence while decode reads them at fixed offsets, so a change to one needs the same
 * change in the other. decode tests size, magic and version before it reads further, and gives
 * nothing at all instead of a half-filled record.
 */
#include "volumes/AliasRecord.h"

#include <QtEndian>

namespace {

const QByteArray kAliasMagic("VKal");
constexpr quint8 kAliasVersion = 1;
constexpr quint8 kFlagBirthTimeKnown = 0x01;
constexpr quint8 kFlagFolder = 0x02;
// The bytes ahead of the path: 4 + 1 + 1 + 8 + 8 + 8 + 4 + 4 = 38. A record for "/a" is therefore
// 40 bytes long and stores the length 2.
constexpr int kAliasHeaderSize = 38;

template <typename T>
void appendBigEndian(QByteArray& bytes, T value)
{
    char buffer[sizeof(T)];
    qToBigEndian(value, buffer);
    bytes.append(buffer, sizeof(T));
}

} // namespace

namespace AliasRecords {

QByteArray encode(const AliasRecord& record)
{
    const FileIdentity& identity = record.identity;
    QByteArray data = kAliasMagic;
    data.append(char(kAliasVersion));
    data.append(char((identity.birthKnown ? kFlagBirthTimeKnown : 0) | (identity.isFolder ? kFlagFolder : 0)));
    appendBigEndian<quint64>(data, identity.device);
    appendBigEndian<quint64>(data, identity.inode);
    appendBigEndian<qint64>(data, identity.birthSeconds);
    appendBigEndian<quint32>(data, identity.birthNanoseconds);
    appendBigEndian<quint32>(data, quint32(record.path.size()));
    data.append(record.path);
    return data;
}

std::optional<AliasRecord> decode(const QByteArray& data)
{
    if (data.size() < kAliasHeaderSize || !data.startsWith(kAliasMagic) || quint8(data[4]) != kAliasVersion)
        return std::nullopt;
    const auto* bytes = reinterpret_cast<const uchar*>(data.constData());
    const quint8 flags = bytes[5];
    if (flags & ~(kFlagBirthTimeKnown | kFlagFolder))
        return std::nullopt;
    AliasRecord record;
    record.identity.birthKnown = flags & kFlagBirthTimeKnown;
    record.identity.isFolder = flags & kFlagFolder;
    record.identity.device = qFromBigEndian<quint64>(bytes + 6);
    record.identity.inode = qFromBigEndian<quint64>(bytes + 14);
    record.identity.birthSeconds = qFromBigEndian<qint64>(bytes + 22);
    record.identity.birthNanoseconds = qFromBigEndian<quint32>(bytes + 30);
    const quint32 length = qFromBigEndian<quint32>(bytes + 34);
    // Equality refuses trailing bytes as well as a path cut short.
    if (length == 0 || qsizetype(length) != data.size() - kAliasHeaderSize)
        return std::nullopt;
    record.path = data.mid(kAliasHeaderSize);
    if (!record.path.startsWith('/'))
        return std::nullopt;
    return record;
}

} // namespace AliasRecords
