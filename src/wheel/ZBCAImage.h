#pragma once

// The abstract item the results wheel shows. The wheel works on its results only through these
// operations; the application's result items replace every one of them. An item is identified
// by its filePath: two items with the same path are the same result to the wheel's lookups, its
// selection and its metadata updates. Main thread.

#include <QImage>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <memory>

class ZBCAImage {
public:
    ZBCAImage() = default;
    virtual ~ZBCAImage() = default;

    // "<ZBCAImage: address; name>", for subclasses too.
    QString description() const;

    // The image for that size; a placeholder or none until the real image arrives, and the same
    // image (same cache key) as long as nothing changed: the wheel refills a slot only when the
    // image it is given differs.
    virtual QImage imageOfSize(QSizeF size) const;
    // Whether the latest imageOfSize answered with a stand-in while the real image is on its way:
    // the wheel keeps refilling its slots until it arrives.
    virtual bool awaitsImage() const { return false; }
    virtual float rating() const;              // 0 to 5
    virtual QString filePath() const;          // the item's identity
    virtual QStringList userTags() const;      // empty when none
    virtual QString userTagsAsString() const;  // null when none
    virtual QString widthString() const;
    virtual QString heightString() const;
    virtual QString name() const;
    // The dictionary the item was made from: a selected item is replaced by a new item with the
    // same path only when this differs.
    virtual QVariantMap theItemDict() const;

    // Who hears that the image this item stood in for has arrived: the wheel holding the item,
    // which then shows it at once rather than at its next timed pass. One listener at a time.
    void setImageArrivalListener(std::function<void()> listener) { m_imageArrivalListener = std::move(listener); }

protected:
    // For a subclass whose image has just arrived.
    void announceImageArrived() const
    {
        if (m_imageArrivalListener)
            m_imageArrivalListener();
    }

private:
    std::function<void()> m_imageArrivalListener;
};

using ZBCAImagePtr = std::shared_ptr<ZBCAImage>;
