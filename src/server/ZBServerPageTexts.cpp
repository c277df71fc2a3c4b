#include "server/ZBServerPageTexts.h"

#include <algorithm>
#include <utility>

namespace {

// Small enough to stay below malloc's own mapping size, so a page's blocks are reused from the
// heap rather than mapped and faulted in for every page.
constexpr qsizetype kMaxBlockUnits = qsizetype(48) << 10;
constexpr qsizetype kMinBlockUnits = 1024;

QString viewOf(const char16_t* at, qsizetype size)
{
    return QString::fromRawData(reinterpret_cast<const QChar*>(at), size);
}

} // namespace

ZBPageTexts::ZBPageTexts(qsizetype likelyUnits)
    : _blockUnits(std::clamp(likelyUnits, kMinBlockUnits, kMaxBlockUnits))
{
}

// The storage moved from keeps none of the room it handed on.
ZBPageTexts::ZBPageTexts(ZBPageTexts&& other) noexcept
    : _blockUnits(other._blockUnits)
    , _blocks(std::move(other._blocks))
    , _free(std::exchange(other._free, nullptr))
    , _left(std::exchange(other._left, 0))
{
    other._blocks.clear();
}

ZBPageTexts& ZBPageTexts::operator=(ZBPageTexts&& other) noexcept
{
    _blockUnits = other._blockUnits;
    _blocks = std::move(other._blocks);
    other._blocks.clear();
    _free = std::exchange(other._free, nullptr);
    _left = std::exchange(other._left, 0);
    return *this;
}

char16_t* ZBPageTexts::room(qsizetype units)
{
    if (units > _left) {
        // A text longer than a block has a block of its own.
        const qsizetype size = std::max(units, _blockUnits);
        _blocks.push_back(std::make_unique_for_overwrite<char16_t[]>(size_t(size)));
        _free = _blocks.back().get();
        _left = size;
    }
    char16_t* const at = _free;
    _free += units;
    _left -= units;
    return at;
}

QString ZBPageTexts::keep(QStringView text)
{
    return keepJoined(text, QStringView());
}

QString ZBPageTexts::keepJoined(QStringView first, QStringView second)
{
    const qsizetype size = first.size() + second.size();
    if (size == 0)
        return first.isNull() && second.isNull() ? QString() : QString(QLatin1StringView(""));
    char16_t* const at = room(size);
    std::copy_n(first.utf16(), first.size(), at);
    std::copy_n(second.utf16(), second.size(), at + first.size());
    return viewOf(at, size);
}
