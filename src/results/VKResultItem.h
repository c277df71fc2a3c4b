#pragma once

// One search result as the results pane knows it: the reply item the query server sent for one
// file, and the results section's model through which it reaches its window's image cache. The
// wheel, the results view, the actions and the selections panel work on these items only.
//
// An item made from a reply reads each field from the reply when it is asked for it (the wheel reads
// the path of every item it holds, and the rest only of the items it shows); its dictionary is made
// whole the first time it is asked for. An item reads its dictionary and carries out the actions on its own file: open, reveal,
// properties, the download origin, the trash, and the drag image with its count badge. The only
// change it ever makes to its dictionary is the refresh of "tags" from the file.
//
// Main thread. The item holds its section weakly: an item outliving its window asks no cache.

#include "clientimages/ZBClientImageCache.h"
#include "platform/plist/PlistView.h"
#include "wheel/ZBCAImage.h"

#include <memory>
#include <optional>

class VKSection;

class VKResultItem : public ZBCAImage, public ZBImageCacheClient, public std::enable_shared_from_this<VKResultItem> {
public:
    static constexpr const char* kCachedImageType = "png";
    static constexpr double kDragBadgeHeight = 26.0;
    static constexpr double kMaxDragImageSide = 128.0;

    static std::shared_ptr<VKResultItem> create(const QVariantMap& itemDictionary,
                                                const std::shared_ptr<VKSection>& section);
    // An item of a reply, read from it as it is asked.
    static std::shared_ptr<VKResultItem> create(const PropertyList::PlistView& replyItem,
                                                const std::shared_ptr<VKSection>& section);

    QVariantMap itemDictionary() const { return dictionary(); }
    std::shared_ptr<VKSection> section() const { return m_section.lock(); }

    // --- What the wheel reads ---
    QImage imageOfSize(QSizeF size) const override;
    bool awaitsImage() const override { return m_awaitsImage; }
    float rating() const override;
    QString filePath() const override;
    QStringList userTags() const override { return userTagsFromDict(); }
    QString userTagsAsString() const override;
    QString widthString() const override;
    QString heightString() const override;
    QString name() const override;
    QVariantMap theItemDict() const override { return dictionary(); }

    // --- The dictionary ---
    // The image path of the item (its thumbnail's when its "iconURL" is "image").
    QString imageURL() const;
    QImage image() const { return imageOfSize(QSizeF(200, 200)); }
    QStringList userTagsFromDict() const;
    QStringList keywords() const;
    // ("width", "height"); a missing side is 0.
    QSizeF imageSize() const;
    // "%w x %h" of the localized template; null unless both sides are above 0.
    QString imageDimensionsString() const;
    QString containingDocPath() const;
    int usageCount() const { return m_usageCount; }

    // --- Tags ---
    // The tags stored on the file now; empty for an item without a path.
    QStringList userTagsFromMetaData() const;
    // Replaces "tags" by the tags on the file (removed when it has none).
    void refreshTagsFromXelvar();

    // --- Actions on the file ---
    void openExternally();
    void revealInFinder();
    void openFinderInfoWindow();
    bool isIPhotoImage() const;
    // There is no photo library application to show the image in: its original is opened.
    void openWithIPhoto();
    // The download origin ("user.xdg.origin.url") for display; null when the file has none.
    QString whereFroms() const;
    // Opens the origin when it is a web or mail address.
    void openWhereFroms();
    // The path to hand to an application: a mail attachment's message for a mail program.
    QString pathForApplication(const QString& applicationPath) const;
    // False, after telling the user, for an image of the photo library: the program never trashes it.
    bool canProceedWithTrashingFile();
    // Moves the file (never a folder) to the trash; false when nothing was moved.
    bool moveFileToTrash();

    // --- Dragging ---
    // The thumbnail at opacity 0.3, at most 128 wide or high, with the count badge in its top-right.
    QImage imageForDraggingOfSize(QSizeF size, qint16 numberOfItems) const;
    // The badge's name for a count: "" below 2, "badgeSmall" to 99, "badge3digits", "badge4digits",
    // "badge5digits" above 9999.
    static QString badgeNameForCount(int count);
    // Draws the count badge into the top-right corner of an image of that size (y downwards).
    static void drawBadgeWithNumber(QPainter& painter, int count, QSizeF imageSize, double height);

    // --- Tags common to items ---
    // The tags every item has, in the first item's order and letter case; one item's own tags as
    // they are; empty when any item has none.
    static QStringList commonTags(const QList<std::shared_ptr<VKResultItem>>& items,
                                  QStringList (VKResultItem::*tags)() const);
    static QStringList commonUserTags(const QList<std::shared_ptr<VKResultItem>>& items);
    static QStringList commonKeywords(const QList<std::shared_ptr<VKResultItem>>& items);

    // The image cache tells the item its thumbnail arrived; the wheel that holds the item shows it
    // at once (its next pass refills any slot whose image changed).
    void imageLoaded(const QString&) override { announceImageArrived(); }

private:
    explicit VKResultItem(const std::shared_ptr<VKSection>& section);
    static std::shared_ptr<VKResultItem> made(const std::shared_ptr<VKSection>& section);
    // The value of key: from the dictionary once it is made, else read from the reply.
    QVariant value(const QString& key) const;
    QString stringValue(const QString& key) const;
    const QVariantMap& dictionary() const;

    std::weak_ptr<VKSection> m_section;
    PropertyList::PlistView m_replyItem;
    mutable std::optional<QVariantMap> m_itemDictionary;
    mutable int m_usageCount = 0;
    mutable QStringList _thumbKeys;
    mutable QSizeF _thumbKeysSize;
    mutable bool m_awaitsImage = false;
};

using VKResultItemPtr = std::shared_ptr<VKResultItem>;

// The result items of wheel items (the wheel holds only result items in the results pane).
QList<VKResultItemPtr> resultItems(const QList<ZBCAImagePtr>& items);
