#pragma once

// The ids of the attributes the index itself writes, looked up once in the shared registry.
// Internal to the index; any thread.

#include "platform/mdindex/query/MDAttributeRegistry.h"

struct MDAttributeIds {
    MDAttributeId path, fsName, displayName, fsSize, contentType, contentTypeTree, kind,
        contentModificationDate, fsCreationDate, pixelWidth, pixelHeight, keywords, supportFileType,
        textContent;

    static const MDAttributeIds& get();
};
