// A document's tags, read from the global attribute caches by its index item.

#include "documents/ZBDoc.h"

#include "documents/ZBDocCaches.h"
#include "tags/ZBTagNameAccumulator.h"
#include "foundation/NSArrayRusksAdditions.h"

namespace {

ZBTagNameList tagNames(const QVariant& value)
{
    return value.isValid() ? value.value<ZBTagNameList>() : ZBTagNameList();
}

// Gives an empty list when the cache has not been made or the document has no item. valueForItem()
// takes the values lock itself and may read the item on the spot if nothing is stored for it.
ZBTagNameList tagNamesIn(ZBMDAttributeCache* cache, const MDItemRef& item)
{
    return cache && item ? tagNames(cache->valueForItem(item)) : ZBTagNameList();
}

} // namespace

ZBTagNameList ZBDoc::tagNamesOfTypeUserEntered()
{
    return tagNamesIn(sUserTags, mdItem());
}

// The caller must hold the cache's values lock. Nothing is read for an item that is not stored, so
// an empty list can mean either no tags or tags not known yet.
ZBTagNameList ZBDoc::tagNamesOfTypeUserEnteredIfCached_NoLock()
{
    const MDItemRef item = mdItem();
    return sUserTags && item ? tagNames(sUserTags->valueForItemIfCached_NoLock(item.get())) : ZBTagNameList();
}

ZBTagNameList ZBDoc::tagNamesOfTypeReadOnly()
{
    return tagNamesIn(sMDItemKeywords, mdItem());
}

QStringList ZBDoc::tagsOfTypeUserEnteredAsArrayofStrings()
{
    const ZBTagNameList tags = tagNamesOfTypeUserEntered();
    return tags.isEmpty() ? QStringList() : ZBTagName::displayStringsForTagNames(tags);
}

QString ZBDoc::tagsOfTypeUserEnteredAsString()
{
    const QStringList tags = tagsOfTypeUserEnteredAsArrayofStrings();
    return tags.isEmpty() ? QString(u""_qs) : tagFormattedStringOld(tags);
}

QStringList ZBDoc::tagNamesOfTypeReadOnlyAsArrayofStrings()
{
    const ZBTagNameList tags = tagNamesOfTypeReadOnly();
    return tags.isEmpty() ? QStringList() : ZBTagName::displayStringsForTagNames(tags);
}

// A null tag is answered with false before the document's tags are looked up.
bool ZBDoc::hasUserEnteredTag(const ZBTagNameRef& tagName)
{
    return tagName && tagName->tagInArray(tagNamesOfTypeUserEntered());
}

// The list is returned by value and lives as long as the loop, so no cache lock is held while the
// accumulator runs.
void ZBDoc::addTagNamesOfTypeUserEntered(ZBTagNameAccumulator& accumulator)
{
    for (const ZBTagNameRef& tag : tagNamesOfTypeUserEntered())
        accumulator.addItem(tag);
}

void ZBDoc::addTagNamesOfTypeReadOnly(ZBTagNameAccumulator& accumulator)
{
    for (const ZBTagNameRef& tag : tagNamesOfTypeReadOnly())
        accumulator.addItem(tag);
}
