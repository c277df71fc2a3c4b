/*
 * Turns the variants held by the attribute caches into tag lists, counts and ratings, and gathers
 * them into one record per document. readResultFacts collects every item address first, then makes
 * a separate readCachedValues pass for each kind of fact the mask asks for, its callbacks using
 * the converters here. All passes share those addresses and write by index, so documents,
 * addresses and facts must stay in step.
 */
#include "engines/ZBResultFacts.h"

#include "documents/ZBDocCaches.h"

#include <algorithm>
#include <cmath>

ZBTagNameList tagNamesOfCachedValue(const QVariant& value)
{
    // The cast below reads the variant's storage directly, which is valid only because the types
    // match exactly.
    if (value.metaType() == QMetaType::fromType<ZBTagNameList>())
        return *static_cast<const ZBTagNameList*>(value.constData());
    return value.isValid() ? value.value<ZBTagNameList>() : ZBTagNameList();
}

qsizetype tagCountOfCachedValue(const QVariant& value)
{
    if (value.metaType() == QMetaType::fromType<ZBTagNameList>())
        return static_cast<const ZBTagNameList*>(value.constData())->size();
    return tagNamesOfCachedValue(value).size();
}

void ZBResultTagNames::add(size_t result, const QVariant& value)
{
    const auto keep = [&](const ZBTagNameList& names) {
        // The start is taken before the names are appended: with 5 names held, a list of 3 gets
        // {5, 3}. An offset stays right when _names reallocates, where a pointer would not.
        _spans[result] = {uint32_t(_names.size()), uint32_t(names.size())};
        for (const ZBTagNameRef& name : names)
            _names.push_back(name.get());
    };
    if (value.metaType() == QMetaType::fromType<ZBTagNameList>())
        keep(*static_cast<const ZBTagNameList*>(value.constData()));
    else
        keep(tagNamesOfCachedValue(value));
}

void prefetchTagNames(const QVariant& value)
{
    if (value.metaType() == QMetaType::fromType<ZBTagNameList>())
        __builtin_prefetch(static_cast<const ZBTagNameList*>(value.constData())->constData());
}

float ratingOfCachedValue(const QVariant& value)
{
    // The index's ratings are numbers, most of them whole (the index keeps those as 64-bit
    // integers): those skip the general conversion, to the same float. A whole number is taken
    // directly only where a float holds it exactly, so no rounding can differ from the
    // conversion's.
    constexpr qint64 kExactInFloat = qint64(1) << 24;
    const QMetaType type = value.metaType();
    if (type == QMetaType::fromType<qlonglong>()) {
        const qint64 whole = *static_cast<const qlonglong*>(value.constData());
        if (whole >= -kExactInFloat && whole <= kExactInFloat)
            return float(whole);
    } else if (type == QMetaType::fromType<double>()) {
        return float(*static_cast<const double*>(value.constData()));
    } else if (type == QMetaType::fromType<float>()) {
        return *static_cast<const float*>(value.constData());
    }
    // Other types and whole numbers beyond the exact range end here; an invalid variant gives 0.
    return value.toFloat();
}

int ratingLevelOf(float rating, int levels)
{
    const double level = double(rating) + 0.01;
    // Written as a negated range so that NaN, which fails both comparisons, gives -1 too. It also
    // keeps the int conversion below in range. With 6 levels, 5.995 becomes 6.005 and gives -1.
    if (!(level > -1.0 && level < double(levels)))
        return -1;
    // A slightly negative rating counts at level 0: -0.5 becomes -0.49, which truncates to zero.
    return int(std::max(0.0, std::trunc(level)));
}

std::vector<ZBResultFact> readResultFacts(const ZBDocList& docs, int needs)
{
    // Full size from the start, so a document no callback reaches keeps empty lists and zeros.
    std::vector<ZBResultFact> facts(size_t(docs.size()));
    std::vector<const MDItem*> items;
    items.reserve(facts.size());
    for (qsizetype i = 0; i < docs.size(); ++i) {
        prefetchAhead(docs, i);
        items.push_back(docs[i]->mdItemAddress());
    }
    // With both tag bits set only the list is filled, and userTagCount stays 0.
    if (needs & kFactUserTags) {
        readCachedValues(
            sUserTags, docs, items, ZBCachedRead::OrSingly,
            [&](size_t i, const QVariant& value) { facts[i].userTags = tagNamesOfCachedValue(value); }, prefetchTagNames);
    } else if (needs & kFactUserTagCountCachedOnly) {
        readCachedValues(sUserTags, docs, items, ZBCachedRead::CachedOnly,
                         [&](size_t i, const QVariant& value) { facts[i].userTagCount = tagCountOfCachedValue(value); });
    }
    if (needs & kFactKeywords) {
        readCachedValues(
            sMDItemKeywords, docs, items, ZBCachedRead::OrSingly,
            [&](size_t i, const QVariant& value) { facts[i].keywords = tagNamesOfCachedValue(value); }, prefetchTagNames);
    }
    if (needs & kFactRating) {
        readCachedValues(sRatings, docs, items, ZBCachedRead::OrSingly,
                         [&](size_t i, const QVariant& value) { facts[i].rating = ratingOfCachedValue(value); });
    }
    return facts;
}
