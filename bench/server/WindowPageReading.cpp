/*
 * Reads the bytes of one reply into result items in either of two ways: through a view onto the
 * encoded property list, or by decoding the whole list into maps first. Both paths read the same
 * reply fields, build items from the main category, pass them to the same final step and return
 * the item count with the first document's number, so their costs can be compared. A reply that is
 * not a dictionary yields a default page.
 */
#include "WindowPageReading.h"

#include "platform/plist/PlistView.h"
#include "platform/plist/PropertyList.h"
#include "results/VKResultItem.h"
#include "searchclient/VKSection.h"

#include <QHash>

namespace {

// Keeps what is read from being thrown away as unused.
volatile qsizetype sRead = 0;

// The wheel's part: every item known by its path (ZBCAController::setResultsArray), and the slots
// of the items it shows filled (those about its centre).
void holdAndShow(const QList<VKResultItemPtr>& items)
{
    // The index advances even for an item without a path, so stored values remain positions in the
    // list. If a path occurs twice, the later position replaces the earlier one.
    QHash<QString, int> indexByPath;
    indexByPath.reserve(items.size());
    int index = 0;
    for (const VKResultItemPtr& item : items) {
        const QString path = item->filePath();
        if (!path.isNull())
            indexByPath.insert(path, index);
        ++index;
    }
    // Takes a run from the middle of the list. If 21 of 100 items were shown, it would start at
    // (100 - 21) / 2 = 39 and end after 59. A list shorter than kShownItems is read whole.
    const qsizetype shown = std::min<qsizetype>(kShownItems, items.size());
    qsizetype read = indexByPath.size();
    for (qsizetype i = (items.size() - shown) / 2, end = i + shown; i < end; ++i) {
        const VKResultItem& item = *items[i];
        read += item.name().size() + item.userTagsAsString().size() + item.widthString().size()
            + item.heightString().size() + item.userTags().size() + item.imageURL().size() + qsizetype(item.rating());
    }
    sRead = read;
}

WindowPage throughView(const QByteArray& bytes)
{
    const PropertyList::PlistView reply = PropertyList::PlistView::open(bytes);
    if (reply.kind() != PropertyList::PlistView::Kind::Dictionary)
        return {};
    // The section's own reads of every reply it takes.
    sRead = reply.value("searchdone").toVariant().toBool() + reply.value("searchDescription").toVariant().toString().size()
        + reply.value("sectionSummary").toVariant().toString().size() + reply.value("searchURL").toVariant().toString().size();
    QList<VKResultItemPtr> items;
    if (const std::optional<PropertyList::PlistView> replyItems = VKSection::mainCategoryItems(reply)) {
        items.reserve(replyItems->size());
        for (qsizetype i = 0; i < replyItems->size(); ++i)
            items.append(VKResultItem::create(replyItems->at(i), nullptr));
    }
    holdAndShow(items);
    return {items.size(), reply.value("firstDoc").toVariant().toLongLong()};
}

WindowPage throughMaps(const QByteArray& bytes)
{
    const PropertyList::DecodeResult decoded = PropertyList::decode(bytes);
    // Both checks are needed: a list can decode without error and still have something other than
    // a dictionary at its top.
    if (!decoded.ok() || decoded.value.typeId() != QMetaType::QVariantMap)
        return {};
    const QVariantMap reply = decoded.value.toMap();
    sRead = reply.value(QStringLiteral("searchdone")).toBool() + reply.value(QStringLiteral("searchDescription")).toString().size()
        + reply.value(QStringLiteral("sectionSummary")).toString().size() + reply.value(QStringLiteral("searchURL")).toString().size();
    // The main category's items as the section found them before.
    QVariantList replyItems;
    // A missing key gives an invalid variant, which would compare equal to the missing ID of a
    // category; the isValid() test below prevents that match. The loop does not stop at a match,
    // so the last matching category supplies the items.
    const QVariant mainID = reply.value(QStringLiteral("mainCategoryID"));
    for (const QVariant& category : reply.value(QStringLiteral("categoriesList")).toList()) {
        const QVariantMap map = category.toMap();
        if (mainID.isValid() && map.value(QStringLiteral("ID")) == mainID)
            replyItems = map.value(QStringLiteral("items")).toList();
    }
    QList<VKResultItemPtr> items;
    for (const QVariant& item : replyItems)
        items.append(VKResultItem::create(item.toMap(), nullptr));
    holdAndShow(items);
    // Without a firstDoc entry the number returned is 0.
    return {items.size(), reply.value(QStringLiteral("firstDoc")).toLongLong()};
}

} // namespace

WindowPage readPageAsWindow(const QByteArray& bytes, PageReading reading)
{
    return reading == PageReading::View ? throughView(bytes) : throughMaps(bytes);
}
