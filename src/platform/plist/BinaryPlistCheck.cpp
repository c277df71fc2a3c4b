#include "platform/plist/BinaryPlistCheck.h"

#include <cstdint>

namespace PropertyList::detail {

namespace {

constexpr qsizetype kHeaderSize = 8;
constexpr qsizetype kTrailerSize = 32;

uint64_t readBigEndian(const uchar* bytes, int size)
{
    uint64_t value = 0;
    for (int i = 0; i < size; ++i)
        value = (value << 8) | bytes[i];
    return value;
}

bool isValidIntSize(int size)
{
    return size >= 1 && size <= 8;
}

} // namespace

bool looksBinary(const QByteArray& bytes)
{
    return bytes.startsWith("bplist");
}

QString checkBinaryFrame(const QByteArray& bytes)
{
    if (!bytes.startsWith("bplist00"))
        return QStringLiteral("not a binary property list of version 00");
    const qsizetype size = bytes.size();
    if (size < kHeaderSize + 1 + kTrailerSize)
        return QStringLiteral("binary property list too short");

    const auto* data = reinterpret_cast<const uchar*>(bytes.constData());
    const uchar* trailer = data + size - kTrailerSize;
    const int offsetSize = trailer[6];
    const int refSize = trailer[7];
    const uint64_t objectCount = readBigEndian(trailer + 8, 8);
    const uint64_t topObject = readBigEndian(trailer + 16, 8);
    const uint64_t tableOffset = readBigEndian(trailer + 24, 8);

    if (!isValidIntSize(offsetSize) || !isValidIntSize(refSize))
        return QStringLiteral("bad integer sizes in the trailer");
    if (objectCount == 0 || topObject >= objectCount)
        return QStringLiteral("bad object count or top object in the trailer");
    if (refSize < 8 && objectCount > (uint64_t(1) << (8 * refSize)))
        return QStringLiteral("more objects than references can name");
    const uint64_t objectsEnd = uint64_t(size - kTrailerSize);
    if (tableOffset < uint64_t(kHeaderSize) || tableOffset >= objectsEnd)
        return QStringLiteral("offset table outside the data");
    // Divide rather than multiply: the count comes from the file and may be huge.
    if (objectCount > (objectsEnd - tableOffset) / uint64_t(offsetSize))
        return QStringLiteral("offset table runs past the trailer");

    const uchar* table = data + tableOffset;
    for (uint64_t i = 0; i < objectCount; ++i) {
        const uint64_t offset = readBigEndian(table + i * uint64_t(offsetSize), offsetSize);
        if (offset < uint64_t(kHeaderSize) || offset >= tableOffset)
            return QStringLiteral("object %1 lies outside the object data").arg(i);
    }
    return {};
}

} // namespace PropertyList::detail
