#include "documents/ZBImageSizeCache.h"

#include "platform/mdindex/query/MDAttributeRegistry.h"
#include "platform/mdindex/queries/MetadataQuery.h"

void ZBImageSizeCache::setValueForDoc(ZBDoc& doc, const MetadataQuery& query, qsizetype index)
{
    if (const MDItemRef item = query.resultAtIndex(index))
        setValueForDoc(doc, *item);
}

void ZBImageSizeCache::setValueForDoc(ZBDoc& doc, const MDItem& item)
{
    // Named once: threads offering sizes side by side would otherwise meet at the registry's lock
    // for every document.
    static const MDAttributeId kWidth = MDAttributeRegistry::shared().idFor(u"kMDItemPixelWidth");
    static const MDAttributeId kHeight = MDAttributeRegistry::shared().idFor(u"kMDItemPixelHeight");
    if (doc.imageSizeSet())
        return;
    const QVariant width = item.value(kWidth);
    const QVariant height = item.value(kHeight);
    if (!width.isValid() || !height.isValid())
        return;
    doc.setImageSize(width.toFloat(), height.toFloat());
}
