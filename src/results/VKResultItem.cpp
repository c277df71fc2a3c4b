// Reading a result item's dictionary: its texts, sizes, tags and thumbnail.

#include "results/VKResultItem.h"

#include "clientimages/VKImageCache.h"
#include "foundation/NSStringRusksAdditions.h"
#include "foundation/ThumbnailFormat.h"
#include "platform/strings/StringTables.h"
#include "searchclient/VKSearchController.h"
#include "searchclient/VKSection.h"
#include "wheel/ZBCAController.h"
#include "xelvar/Xelvar.h"

#include <QMap>

#include <cmath>

namespace {

// A side as people write it: whole numbers without a fraction.
QString sideText(float side)
{
    if (!(side > 0.0f))
        return QString();
    // The same text, written as an integer: the usual side is one, and far quicker to write so.
    if (side < 1e9f && side == std::floor(side))
        return QString::number(qint64(side));
    return QString::number(double(side), 'g', 9);
}

QStringList stringsOf(const QVariant& value)
{
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList();
    QStringList strings;
    for (const QVariant& entry : value.toList()) {
        if (entry.typeId() == QMetaType::QString)
            strings.append(entry.toString());
    }
    return strings;
}

} // namespace

std::shared_ptr<VKResultItem> VKResultItem::made(const std::shared_ptr<VKSection>& section)
{
    // The item and its count in one allocation: a window makes one of each result of every page.
    struct Made : VKResultItem {
        explicit Made(const std::shared_ptr<VKSection>& section) : VKResultItem(section) {}
    };
    return std::make_shared<Made>(section);
}

std::shared_ptr<VKResultItem> VKResultItem::create(const QVariantMap& itemDictionary,
                                                   const std::shared_ptr<VKSection>& section)
{
    std::shared_ptr<VKResultItem> item = made(section);
    item->m_itemDictionary = itemDictionary;
    return item;
}

std::shared_ptr<VKResultItem> VKResultItem::create(const PropertyList::PlistView& replyItem,
                                                   const std::shared_ptr<VKSection>& section)
{
    std::shared_ptr<VKResultItem> item = made(section);
    item->m_replyItem = replyItem;
    return item;
}

VKResultItem::VKResultItem(const std::shared_ptr<VKSection>& section)
    : m_section(section)
{
}

QVariant VKResultItem::value(const QString& key) const
{
    if (m_itemDictionary)
        return m_itemDictionary->value(key);
    return m_replyItem.value(key).toVariant();
}

QString VKResultItem::stringValue(const QString& key) const
{
    // A text read straight from the reply: the wheel asks every item for its path.
    if (!m_itemDictionary) {
        const PropertyList::PlistView field = m_replyItem.value(key);
        if (field.kind() == PropertyList::PlistView::Kind::Text)
            return field.text();
    }
    return value(key).toString();
}

const QVariantMap& VKResultItem::dictionary() const
{
    if (!m_itemDictionary)
        m_itemDictionary = m_replyItem.toVariant().toMap();
    return *m_itemDictionary;
}

QImage VKResultItem::imageOfSize(QSizeF size) const
{
    ++m_usageCount;
    const std::shared_ptr<VKSection> section = m_section.lock();
    VKSearchController* controller = section ? section->searchController() : nullptr;
    const std::shared_ptr<VKImageCache> cache = controller ? controller->imageCache() : nullptr;
    m_awaitsImage = false;
    if (!cache)
        return QImage();
    auto self = std::const_pointer_cast<VKResultItem>(shared_from_this());
    const ZBImageCacheClientRef client = std::static_pointer_cast<ZBImageCacheClient>(self);
    // The wheel's thumbnails: the standard square in device pixels (twice as wide on a screen of
    // density 2). The wheel asks for every slot several times a second: their keys are made once
    // per size.
    const bool thumbnail = size.width() == size.height() && size.width() >= kThumbWidth;
    if (thumbnail) {
        if (_thumbKeys.isEmpty() || _thumbKeysSize != size) {
            const QString url = imageURL();
            const QString extension = ZBClientImageCache::keysForURL(url, size, QString()).value(1);
            const bool jpeg = thumbnailAskedAsJPEG(extension);
            _thumbKeys = ZBClientImageCache::keysForURL(url, size, jpeg ? QStringLiteral("jpg") : QString::fromLatin1(kCachedImageType));
            _thumbKeysSize = size;
        }
        bool cached = false;
        QImage image = cache->imageForKeys(_thumbKeys, client, 0.0f, &cached);
        m_awaitsImage = !cached;
        return image;
    }
    // Other sizes are asked for rarely and may be dropped while the queue is busy.
    return cache->imageForKeys(ZBClientImageCache::keysForURL(imageURL(), size, QString::fromLatin1(kCachedImageType)),
                               client, 0.0f);
}

QString VKResultItem::imageURL() const
{
    // The wheel asks this of every item it shows: the few fields the path is made of, not the
    // whole dictionary.
    return ZBClientImageCache::iconURL(value(QStringLiteral("iconURL")), value(QStringLiteral("iURL")),
                                       value(QStringLiteral("path")));
}

float VKResultItem::rating() const
{
    return value(QStringLiteral("rating")).toFloat();
}

QString VKResultItem::filePath() const
{
    return stringValue(QStringLiteral("path"));
}

QString VKResultItem::name() const
{
    return stringValue(QStringLiteral("title"));
}

QStringList VKResultItem::userTagsFromDict() const
{
    return stringsOf(value(QStringLiteral("tags")));
}

QString VKResultItem::userTagsAsString() const
{
    const QVariant tags = value(QStringLiteral("tags"));
    if (!tags.isValid())
        return QString();
    return stringsOf(tags).join(QStringLiteral(", "));
}

QStringList VKResultItem::keywords() const
{
    return stringsOf(value(QStringLiteral("keywords")));
}

QSizeF VKResultItem::imageSize() const
{
    return QSizeF(value(QStringLiteral("width")).toFloat(),
                  value(QStringLiteral("height")).toFloat());
}

// Each side read alone: the wheel asks for both of every item it shows, one at a time.
QString VKResultItem::widthString() const
{
    return sideText(value(QStringLiteral("width")).toFloat());
}

QString VKResultItem::heightString() const
{
    return sideText(value(QStringLiteral("height")).toFloat());
}

QString VKResultItem::imageDimensionsString() const
{
    const QString width = widthString();
    const QString height = heightString();
    if (width.isNull() || height.isNull())
        return QString();
    const QString text = StringTables::localizedString(QStringLiteral("VKDimensionsTemplate"));
    return stringByReplacingLITERALOccurrencesOfString(
        stringByReplacingLITERALOccurrencesOfString(text, QStringLiteral("%w"), width), QStringLiteral("%h"), height);
}

QString VKResultItem::containingDocPath() const
{
    return stringValue(QStringLiteral("containingDocPath"));
}

QStringList VKResultItem::userTagsFromMetaData() const
{
    const QString path = filePath();
    if (path.isEmpty())
        return {};
    return Xelvar::getUserTags(path);
}

void VKResultItem::refreshTagsFromXelvar()
{
    const QStringList tags = userTagsFromMetaData();
    dictionary();
    if (tags.isEmpty())
        m_itemDictionary->remove(QStringLiteral("tags"));
    else
        m_itemDictionary->insert(QStringLiteral("tags"), tags);
}

QStringList VKResultItem::commonTags(const QList<std::shared_ptr<VKResultItem>>& items,
                                     QStringList (VKResultItem::*tags)() const)
{
    if (items.size() == 1)
        return (items.first().get()->*tags)();
    QMap<QString, QString> common;
    QStringList sortHint;
    bool first = true;
    for (const auto& item : items) {
        const QStringList itemTags = (item.get()->*tags)();
        if (itemTags.isEmpty())
            return {};
        if (first) {
            for (const QString& tag : itemTags)
                common.insert(tag.toLower(), tag);
            sortHint = itemTags;
            first = false;
            continue;
        }
        QSet<QString> lowered;
        for (const QString& tag : itemTags)
            lowered.insert(tag.toLower());
        for (auto it = common.begin(); it != common.end();)
            it = lowered.contains(it.key()) ? std::next(it) : common.erase(it);
        if (common.isEmpty())
            return {};
    }
    return Xelvar::orderedArrayWithDict(common, sortHint);
}

QStringList VKResultItem::commonUserTags(const QList<std::shared_ptr<VKResultItem>>& items)
{
    return commonTags(items, &VKResultItem::userTags);
}

QStringList VKResultItem::commonKeywords(const QList<std::shared_ptr<VKResultItem>>& items)
{
    return commonTags(items, &VKResultItem::keywords);
}

QList<VKResultItemPtr> resultItems(const QList<ZBCAImagePtr>& items)
{
    QList<VKResultItemPtr> results;
    for (const ZBCAImagePtr& item : items) {
        if (auto result = std::dynamic_pointer_cast<VKResultItem>(item))
            results.append(result);
    }
    return results;
}
