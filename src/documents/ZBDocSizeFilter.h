#pragma once

// The size and shape filters applied to documents: a document is tested by its pixel size.

#include "documents/ZBDoc.h"
#include "images/ZBSizeFilter.h"

// Works the document's size out when it is not known yet (ZBDoc::imageSize).
inline bool ZBSizeFilter_DocPasses(std::span<const sizeFilterStruct> records, ZBDoc& doc)
{
    return ZBSizeFilter_DocPasses(records, doc.imageSize());
}

// Counts the document only by a size already known: building the size facet never reads a file.
inline void ZBSizeFilter_AddDoc(std::span<sizeFilterStruct> records, const ZBDoc& doc)
{
    ZBSizeFilter_AddDoc(records, doc.imageSizeIfCached());
}
