#include "platform/plist/BinaryPlistTexts.h"

#include <QByteArrayView>
#include <QHash>
#include <QRandomGenerator>

#include <algorithm>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace PropertyList::detail {

// Eight bytes at a time: a byte with its top bit set or a zero byte found by the usual word tricks.
bool isPlainAscii(const uchar* at, quint64 length)
{
    constexpr quint64 kLows = 0x0101010101010101ull;
    constexpr quint64 kHighs = 0x8080808080808080ull;
    quint64 i = 0;
    for (; i + 8 <= length; i += 8) {
        quint64 word = 0;
        std::memcpy(&word, at + i, 8);
        if ((word & kHighs) != 0 || ((word - kLows) & ~word & kHighs) != 0)
            return false;
    }
    for (; i < length; ++i) {
        if (at[i] - 1u >= 0x7Fu)
            return false;
    }
    return true;
}

bool copyAscii(const QChar* chars, qsizetype length, char* out)
{
    const auto* units = reinterpret_cast<const char16_t*>(chars);
    qsizetype i = 0;
#ifdef __SSE2__
    // Eight units at a time. Added to 0x7F80 with saturation, a unit above 0x7F sets the top bit of
    // its lane; a NUL is found apart.
    const __m128i lift = _mm_set1_epi16(short(0x7F80));
    const __m128i zero = _mm_setzero_si128();
    for (; i + 8 <= length; i += 8) {
        const __m128i eight = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units + i));
        const __m128i wrong = _mm_or_si128(_mm_adds_epu16(eight, lift), _mm_cmpeq_epi16(eight, zero));
        if ((_mm_movemask_epi8(wrong) & 0xAAAA) != 0)
            return false;
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(eight, eight));
    }
    // The last few units of a longer text: its last eight, some of them again.
    if (i < length && length >= 8) {
        const qsizetype last = length - 8;
        const __m128i eight = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units + last));
        const __m128i wrong = _mm_or_si128(_mm_adds_epu16(eight, lift), _mm_cmpeq_epi16(eight, zero));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + last), _mm_packus_epi16(eight, eight));
        return (_mm_movemask_epi8(wrong) & 0xAAAA) == 0;
    }
#endif
    char16_t wrong = 0;
    for (; i < length; ++i) {
        const char16_t unit = units[i];
        wrong |= char16_t((unit & 0xFF80) | (unit == 0));
        out[i] = char(unit);
    }
    return wrong == 0;
}

namespace {

size_t seed()
{
    static const size_t sSeed = size_t(QRandomGenerator::securelySeeded().generate64()) | 1;
    return sSeed;
}

} // namespace

void TextTable::reset()
{
    if (++_mark == 0) {
        std::fill(_slots.begin(), _slots.end(), Slot{});
        std::fill(std::begin(_known), std::end(_known), Known{});
        _mark = 1;
    }
    if (_slots.empty())
        _slots.resize(kFirstSlots);
    _used = 0;
}

qint64* TextTable::find(const char* file, size_t at, size_t end, const quint64* offsets)
{
    if (_used * 2 >= _slots.size())
        grow();
    const size_t length = end - at;
    const quint32 hash = quint32(qHash(QByteArrayView(file + at, qsizetype(length)), seed()));
    const size_t mask = _slots.size() - 1;
    for (size_t place = hash & mask;; place = (place + 1) & mask) {
        Slot& slot = _slots[place];
        if (slot.mark != _mark) {
            slot = Slot{hash, _mark, -1};
            ++_used;
            return &slot.number;
        }
        // An earlier object lies wholly before this one, so its first length bytes can be read
        // whatever its size; equal markers make them exactly that object.
        if (slot.hash == hash && std::memcmp(file + offsets[slot.number], file + at, length) == 0)
            return &slot.number;
    }
}

void TextTable::trim(size_t keep)
{
    if (_slots.size() > keep)
        _slots = std::vector<Slot>();
}

void TextTable::grow()
{
    std::vector<Slot> old(_slots.size() * 2);
    old.swap(_slots);
    const size_t mask = _slots.size() - 1;
    for (const Slot& slot : old) {
        if (slot.mark != _mark)
            continue;
        size_t place = slot.hash & mask;
        while (_slots[place].mark == _mark)
            place = (place + 1) & mask;
        _slots[place] = slot;
    }
}

} // namespace PropertyList::detail
