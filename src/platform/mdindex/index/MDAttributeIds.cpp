/*
 * Resolves a fixed set of attribute names to registry ids on the first call and hands out the same
 * constant table afterwards. Initialisation of the function's static runs once even if several
 * threads arrive together, so later callers read the ids without another lookup by name.
 */
#include "platform/mdindex/index/MDAttributeIds.h"

const MDAttributeIds& MDAttributeIds::get()
{
    static const MDAttributeIds ids = [] {
        MDAttributeRegistry& r = MDAttributeRegistry::shared();
        MDAttributeIds made;
        made.path = r.idFor(u"kMDItemPath");
        made.fsName = r.idFor(u"kMDItemFSName");
        made.displayName = r.idFor(u"kMDItemDisplayName");
        made.fsSize = r.idFor(u"kMDItemFSSize");
        made.contentType = r.idFor(u"kMDItemContentType");
        made.contentTypeTree = r.idFor(u"kMDItemContentTypeTree");
        made.kind = r.idFor(u"kMDItemKind");
        made.contentModificationDate = r.idFor(u"kMDItemContentModificationDate");
        made.fsCreationDate = r.idFor(u"kMDItemFSCreationDate");
        made.pixelWidth = r.idFor(u"kMDItemPixelWidth");
        made.pixelHeight = r.idFor(u"kMDItemPixelHeight");
        made.keywords = r.idFor(u"kMDItemKeywords");
        made.supportFileType = r.idFor(u"kMDItemSupportFileType");
        made.textContent = r.idFor(u"kMDItemTextContent");
        return made;
    }();
    return ids;
}
