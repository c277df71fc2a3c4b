/*
 * Supplies the wheel tests with a controller whose spins end only when the test advances the
 * clock, and with items that answer from plain fields. makeItems() numbers its items by their
 * place in the result list, so a colour, title or path tells which result a slot shows. A test
 * builds a WheelFixture, which normally lays out at once, then calls load() and restAt().
 */
#pragma once

// A wheel in an offscreen view on a fake clock, fed with items of the test's own.

#include "platform/layers/FakeClock.h"
#include "platform/layers/LayerHostWidget.h"
#include "wheel/ZBCAController.h"

#include <QColor>
#include <QImage>
#include <QPainter>

#include <memory>

struct TestItem : ZBCAImage {
    QString path;
    QString title;
    QImage image;
    float stars = 0.0f;
    QStringList tags;
    QVariantMap dict;
    // Mutable because the count is raised inside the const imageOfSize().
    mutable int imageRequests = 0;

    QImage imageOfSize(QSizeF) const override
    {
        // The requested size is ignored and the stored image returned whole, so a test decides the
        // image's size by what it puts in the field.
        ++imageRequests;
        return image;
    }
    float rating() const override { return stars; }
    QString filePath() const override { return path; }
    QStringList userTags() const override { return tags; }
    QString userTagsAsString() const override { return tags.isEmpty() ? QString() : tags.join(QStringLiteral(", ")); }
    QString widthString() const override { return QString::number(image.width()); }
    QString heightString() const override { return QString::number(image.height()); }
    QString name() const override { return title; }
    QVariantMap theItemDict() const override { return dict; }
};

// A distinct, saturated colour per result number.
inline QColor itemColour(int number)
{
    // 47 shares no factor with 360, so hues repeat only after 360 numbers: 1 gives 47, 8 gives 376
    // - 360 = 16.
    return QColor::fromHsv((number * 47) % 360, 255, 230);
}

// A small landscape of that size: sky, hills in the item's colour, a sun.
inline QImage photo(int number, QSize size = QSize(200, 150))
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    // The scene is drawn in 200 by 150 units and stretched to fit: 640 by 360 pixels scale by 3.2
    // and 2.4, so the sun becomes an ellipse.
    painter.scale(size.width() / 200.0, size.height() / 150.0);
    QLinearGradient sky(0, 0, 0, 150);
    sky.setColorAt(0, QColor::fromHsv((number * 23) % 360, 60, 250));
    sky.setColorAt(1, QColor::fromHsv((number * 23 + 40) % 360, 120, 200));
    painter.fillRect(QRectF(0, 0, 200, 150), sky);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(itemColour(number));
    painter.drawEllipse(QPointF(70, 170), 120, 90);
    painter.setBrush(itemColour(number + 3).darker(120));
    painter.drawEllipse(QPointF(170, 180), 90, 80);
    painter.setBrush(QColor(255, 240, 180));
    painter.drawEllipse(QPointF(150, 40), 18, 18);
    return image;
}

inline std::shared_ptr<TestItem> makeItem(int number, QSize size = QSize(200, 150))
{
    auto item = std::make_shared<TestItem>();
    item->path = QStringLiteral("/photos/%1.jpg").arg(number);
    item->title = QStringLiteral("Photo %1").arg(number);
    item->image = QImage(size, QImage::Format_ARGB32_Premultiplied);
    // A QImage made from a size and format starts with undefined pixels, so the fill is needed.
    item->image.fill(itemColour(number));
    item->dict = {{QStringLiteral("path"), item->path}};
    return item;
}

inline QList<ZBCAImagePtr> makeItems(int first, int count, QSize size = QSize(200, 150))
{
    QList<ZBCAImagePtr> items;
    for (int i = first; i < first + count; ++i)
        items.append(makeItem(i, size));
    return items;
}

// Order matters: members are destroyed in reverse, so the controller goes before the view it
// points to and the clock.
struct WheelFixture {
    FakeClock clock;
    LayerHostWidget view;
    std::unique_ptr<ZBCAController> controller;

    explicit WheelFixture(double screenWidth = 1440, QSize viewSize = QSize(1440, 500), bool layOut = true)
    {
        // Sized before the controller is built and laid out, as the row count follows the height.
        view.resize(viewSize);
        controller = std::make_unique<ZBCAController>(&view, screenWidth);
        if (layOut)
            layout();
    }

    void layout() { controller->rootLayer()->layoutIfNeeded(); }

    // Loads items first..first+count-1 of a list of total results.
    void load(int first, int count, int total, QSize size = QSize(200, 150))
    {
        controller->newResults(makeItems(first, count, size), first, total);
    }

    // Spins to position and lets the spin end.
    void restAt(double position)
    {
        controller->updateCentralDoc(position, false);
        // Time stands still until this call; without it the wheel would stay where the spin began.
        clock.advance(10.0);
    }
};
