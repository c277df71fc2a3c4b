#pragma once

// Fills documents' pixel sizes from the values a search's query already carries
// (kMDItemPixelWidth and kMDItemPixelHeight among its value-list attributes), so no item has to
// be asked singly. A document whose size the query lacks reads it when first asked (ZBDoc::
// loadImageSize: the index's values, else the file's header).
//
// No state of its own: the sizes live in the documents. Any thread (the search engines' threads).

#include "documents/ZBDoc.h"

class MetadataQuery;

class ZBImageSizeCache {
public:
    // Nothing when the document's size is already known, or when the result lacks either side.
    void setValueForDoc(ZBDoc& doc, const MetadataQuery& query, qsizetype index);
    // The same with the result's item (the query's own thread need not ask for it).
    void setValueForDoc(ZBDoc& doc, const MDItem& item);
};

// Made by the document class's initialisation (ZBDocCaches::initializeClass); never destroyed.
inline ZBImageSizeCache* sMDImageSizes = nullptr;
