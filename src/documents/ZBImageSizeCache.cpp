#include "documents/ZBImageSizeCache.h"

#include "platform/mdindex/queries/MetadataQuery.h"

void ZBImageSizeCache::setValueForDoc(ZBDoc& doc, const MetadataQuery& query, qsizetype index)
{
    if (doc.imageSizeSet())
        return;
    const QVariant width = query.valueOfAttribute(QStringLiteral("kMDItemPixelWidth"), index);
    const QVariant height = query.valueOfAttribute(QStringLiteral("kMDItemPixelHeight"), index);
    if (!width.isValid() || !height.isValid())
        return;
    doc.setImageSize(width.toFloat(), height.toFloat());
}
