// The value conversions of the tag and user-tag caches.

#include "documents/ZBDoc.h"
#include "documents/ZBDocCache.h"
#include "documents/ZBDocCaches.h"
#include "documents/ZBMDAttributeCache.h"
#include "documents/ZBPathCache.h"
#include "platform/mdindex/index/MDIndex.h"
#include "platform/notifications/NotificationCenter.h"
#include "tags/ZBTagName.h"
#include "xelvar/Xelvar.h"

namespace {

QVariant tagNamesValue(const ZBTagNameList& tagNames)
{
    return tagNames.isEmpty() ? QVariant() : QVariant::fromValue(tagNames);
}

} // namespace

QVariant ZBTagArrayCache::getValueForItem(const MDItemRef& item)
{
    return ZBTagArrayCache::getValueFromQuery(item);
}

QVariant ZBTagArrayCache::getValueFromQuery(const MDItemRef& item)
{
    const QVariant raw = ZBMDAttributeCache::getValueFromQuery(item);
    if (!raw.isValid())
        return {};
    return tagNamesValue(ZBTagName::tagNamesForUserEnteredTags(raw, false));
}

void ZBTagArrayCache::unCacheDataForItem(const MDItemRef& item)
{
    // Told after the value is gone, or a reader told could read the old value again and keep it.
    ZBMDAttributeCache::unCacheDataForItem(item);
    NotificationCenter::defaultCenter().postNotification(QStringLiteral("tagsAttributeCacheChanged_Server"));
}

QVariant ZBKeywordsCache::getValueForItem(const MDItemRef& item)
{
    QVariant value = ZBTagArrayCache::getValueForItem(item);
    if (value.isValid() || !item || ZBDocCache::index().indexedItemForPath(item->path()) == item)
        return value;
    return tagNamesValue(ZBTagName::tagNamesForUserEnteredTags(MDExtractor::imageKeywords(item->path()), false));
}

QVariant ZBUserTagsCache::getValueForItem(const MDItemRef& item)
{
    const ZBDocRef doc = ZBDocCache::docFromMDItem(item);
    // The path without attaching the document to its node: a read again after the document's
    // facts were dropped must not bring them back.
    const ZBPathCacheRef node = doc ? doc->pathCacheIfCached() : nullptr;
    const QString path = node ? node->path() : doc ? item->path() : QString();
    if (path.isEmpty())
        return ZBTagArrayCache::getValueForItem(item);
    XelvarResult error;
    const QStringList tags = Xelvar::getUserTags(path, &error);
    if (error)
        return {};
    return tagNamesValue(ZBTagName::tagNamesForUserEnteredTags(tags, false));
}
