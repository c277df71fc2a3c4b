#pragma once

// A reference to a document, and the making of one from its address. Documents are never freed,
// so a reference owns nothing and copying one touches no shared counter. The path tree hands out
// its nodes' documents through this alone, without knowing what a document is.

#include <memory>

class ZBDoc;
using ZBDocRef = std::shared_ptr<ZBDoc>;

// Null for null.
inline ZBDocRef unownedDocRef(ZBDoc* doc)
{
    return ZBDocRef(ZBDocRef(), doc);
}
