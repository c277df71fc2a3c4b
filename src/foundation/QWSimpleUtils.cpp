#include "foundation/QWSimpleUtils.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <clocale>
#include <cstdlib>
#include <locale.h>

namespace {

constexpr std::array<uint32_t, 256> makeCrcTable()
{
    std::array<uint32_t, 256> table{};
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}

constexpr std::array<uint32_t, 256> kCrcTable = makeCrcTable();

// Qt sets the process locale from the environment, so the C library's own number reading follows
// the user's decimal mark. Reading goes through a C locale made once and never freed.
locale_t cNumericLocale()
{
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    return locale;
}

} // namespace

std::shared_ptr<std::recursive_mutex> QWSimpleUtils::uniqueObject()
{
    return std::make_shared<std::recursive_mutex>();
}

uint32_t CRC32(const void* bytes, size_t length)
{
    if (!bytes || length == 0)
        return 0;
    const auto* p = static_cast<const unsigned char*>(bytes);
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < length; ++i)
        crc = kCrcTable[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

QString DoubleToString(double value, int digits)
{
    // No text of more than 255 characters was ever produced, so more decimals than that show nothing.
    const int decimals = std::clamp(digits - 1, 0, 255);
    // Room for the 309 integer digits of the largest double, the sign, the mark and the decimals.
    std::array<char, 320 + 256> buffer;
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                      std::chars_format::fixed, decimals);
    if (result.ec != std::errc())
        return QString();
    return QString::fromLatin1(buffer.data(), result.ptr - buffer.data());
}

double StringToNumber(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    const locale_t locale = cNumericLocale();
    if (!locale)
        return std::strtod(utf8.constData(), nullptr);
    return strtod_l(utf8.constData(), nullptr, locale);
}

QRectF MoveRectInsideRect(const QRectF& container, const QRectF& rect)
{
    if (container.contains(rect))
        return rect;
    // Horizontally the left edge wins over the right, vertically the top edge over the bottom.
    const double x = std::max(std::min(rect.x(), container.right() - rect.width()), container.x());
    const double y = std::min(std::max(rect.y(), container.y()), container.y() + container.height() - rect.height());
    return QRectF(x, y, rect.width(), rect.height());
}
