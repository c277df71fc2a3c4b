#include "engines/ZBResultFacts.h"

#include "documents/ZBDocCaches.h"

namespace {

ZBTagNameList tagNamesOfValue(const QVariant& value)
{
    if (value.metaType() == QMetaType::fromType<ZBTagNameList>())
        return *static_cast<const ZBTagNameList*>(value.constData());
    return value.isValid() ? value.value<ZBTagNameList>() : ZBTagNameList();
}

qsizetype tagCountOfValue(const QVariant& value)
{
    if (value.metaType() == QMetaType::fromType<ZBTagNameList>())
        return static_cast<const ZBTagNameList*>(value.constData())->size();
    return tagNamesOfValue(value).size();
}

// One cache's values for every item under one hold of its lock; the items it would read singly
// are read (readSingly) once the lock is released.
template <typename Store>
void readCache(ZBMDAttributeCache* cache, const ZBDocList& docs, const std::vector<const MDItem*>& items,
               bool readSingly, Store store)
{
    if (!cache)
        return;
    std::vector<size_t> single;
    {
        const std::lock_guard<std::recursive_mutex> guard(cache->lock());
        for (size_t i = 0; i < items.size(); ++i) {
            if (i + kPrefetchAhead < items.size())
                cache->prefetch_NoLock(items[i + kPrefetchAhead]);
            const QVariant* value = nullptr;
            switch (cache->lookUp_NoLock(items[i], &value)) {
            case ZBMDAttributeCache::Lookup::Value: store(i, *value); break;
            case ZBMDAttributeCache::Lookup::None: break;
            case ZBMDAttributeCache::Lookup::NeedsRead:
                if (readSingly)
                    single.push_back(i);
                break;
            }
        }
    }
    for (const size_t i : single) {
        const QVariant value = cache->valueForItem(docs[qsizetype(i)]->mdItem());
        if (value.isValid())
            store(i, value);
    }
}

} // namespace

std::vector<ZBResultFact> readResultFacts(const ZBDocList& docs, int needs)
{
    std::vector<ZBResultFact> facts(size_t(docs.size()));
    std::vector<const MDItem*> items;
    items.reserve(facts.size());
    for (qsizetype i = 0; i < docs.size(); ++i) {
        prefetchAhead(docs, i);
        items.push_back(docs[i]->mdItemAddress());
    }
    if (needs & kFactUserTags) {
        readCache(sUserTags, docs, items, true,
                  [&](size_t i, const QVariant& value) { facts[i].userTags = tagNamesOfValue(value); });
    } else if (needs & kFactUserTagCountCachedOnly) {
        readCache(sUserTags, docs, items, false,
                  [&](size_t i, const QVariant& value) { facts[i].userTagCount = tagCountOfValue(value); });
    }
    if (needs & kFactKeywords) {
        readCache(sMDItemKeywords, docs, items, true,
                  [&](size_t i, const QVariant& value) { facts[i].keywords = tagNamesOfValue(value); });
    }
    if (needs & kFactRating) {
        readCache(sRatings, docs, items, true, [&](size_t i, const QVariant& value) { facts[i].rating = value.toFloat(); });
    }
    return facts;
}
