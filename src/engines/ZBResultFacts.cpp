#include "engines/ZBResultFacts.h"

#include "documents/ZBDocCaches.h"

#include <algorithm>

namespace {

ZBTagNameList tagNamesOfValue(const QVariant& value)
{
    if (value.metaType() == QMetaType::fromType<ZBTagNameList>())
        return *static_cast<const ZBTagNameList*>(value.constData());
    return value.isValid() ? value.value<ZBTagNameList>() : ZBTagNameList();
}

bool isNone(const ZBTagNameList& tags)
{
    return tags.isEmpty();
}

// A rating that is not a number is kept: the rating levels count it nowhere, unlike no rating.
bool isNone(float rating)
{
    return rating == 0;
}

// One cache's values for every item under one hold of its lock, by position; the items it would
// read singly are read (readSingly) once the lock is released, or else left out. True when
// nothing was left out and the cache's first run was over before the pass.
template <typename Value, typename Convert>
bool readCache(ZBMDAttributeCache* cache, const ZBDocList& docs, const std::vector<const MDItem*>& items,
               bool readSingly, ZBResultFacts::Column<Value>& out, Convert convert)
{
    if (!cache)
        return true;
    const bool settled = cache->firstRunDone();
    // Room for every item: pages not written to cost nothing, where growing copies and, for
    // large lists, maps fresh memory each time.
    out.reserve(items.size());
    bool leftOut = false;
    std::vector<uint32_t> single;
    const auto keep = [&](uint32_t i, const QVariant& value) {
        Value converted = convert(value);
        if (!isNone(converted))
            out.emplace_back(i, std::move(converted));
    };
    {
        const std::lock_guard<std::recursive_mutex> guard(cache->lock());
        for (uint32_t i = 0; i < items.size(); ++i) {
            const QVariant* value = nullptr;
            switch (cache->lookUp_NoLock(items[i], &value)) {
            case ZBMDAttributeCache::Lookup::Value: keep(i, *value); break;
            case ZBMDAttributeCache::Lookup::None: break;
            case ZBMDAttributeCache::Lookup::NeedsRead:
                if (readSingly)
                    single.push_back(i);
                else
                    leftOut = true;
                break;
            }
        }
    }
    const auto cached = qsizetype(out.size());
    for (const uint32_t i : single) {
        const QVariant value = cache->valueForItem(docs[qsizetype(i)]->mdItem());
        if (value.isValid())
            keep(i, value);
    }
    std::inplace_merge(out.begin(), out.begin() + cached, out.end(),
                       [](const auto& a, const auto& b) { return a.first < b.first; });
    return settled && !leftOut;
}

} // namespace

ZBResultFacts::ZBResultFacts(const ZBDocList& docs, int needs)
{
    if (!needs)
        return;
    std::vector<const MDItem*> items;
    items.reserve(size_t(docs.size()));
    for (const ZBDocRef& doc : docs)
        items.push_back(doc->mdItemAddress());
    if ((needs & (kFactUserTags | kFactUserTagsCachedOnly))
        && readCache(sUserTags, docs, items, (needs & kFactUserTags) != 0, _userTags, tagNamesOfValue))
        _complete |= kFactUserTags;
    if ((needs & (kFactKeywords | kFactKeywordsCachedOnly))
        && readCache(sMDItemKeywords, docs, items, (needs & kFactKeywords) != 0, _keywords, tagNamesOfValue))
        _complete |= kFactKeywords;
    if ((needs & kFactRating)
        && readCache(sRatings, docs, items, true, _ratings, [](const QVariant& value) { return value.toFloat(); }))
        _complete |= kFactRating;
}

bool ZBResultFacts::covers(int needs) const
{
    const int asked = needs & (kFactUserTags | kFactKeywords | kFactRating);
    return (_complete & asked) == asked;
}

namespace {

// The value at position in a column walked forwards from next; fallback when the column has none.
template <typename Value>
const Value& valueAt(const ZBResultFacts::Column<Value>& column, size_t& next, size_t position, const Value& fallback)
{
    while (next < column.size() && column[next].first < position)
        ++next;
    return next < column.size() && column[next].first == position ? column[next].second : fallback;
}

template <typename Value>
void reorderColumn(ZBResultFacts::Column<Value>& column, const std::vector<uint32_t>& newPosition)
{
    for (auto& entry : column)
        entry.first = newPosition[entry.first];
    std::sort(column.begin(), column.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
}

} // namespace

ZBResultFact ZBResultFacts::Cursor::at(size_t position)
{
    static const ZBTagNameList kNoTags;
    static const float kNoRating = 0;
    return {valueAt(_facts._userTags, _userTags, position, kNoTags), valueAt(_facts._keywords, _keywords, position, kNoTags),
            valueAt(_facts._ratings, _ratings, position, kNoRating)};
}

void ZBResultFacts::reorder(const std::vector<uint32_t>& order)
{
    if (_userTags.empty() && _keywords.empty() && _ratings.empty())
        return;
    std::vector<uint32_t> newPosition(order.size());
    for (uint32_t i = 0; i < order.size(); ++i)
        newPosition[order[i]] = i;
    reorderColumn(_userTags, newPosition);
    reorderColumn(_keywords, newPosition);
    reorderColumn(_ratings, newPosition);
}
