#pragma once

// The text cloud: a section's items as a justified block of words. An item's font size and hue
// grow with its relevance (its "count" against the other items'), items already in the search sit
// on a lozenge, items that match nothing are grey, and while a filter text is typed the best match
// (the item Return applies) is drawn in red. The cloud lays its items out in lines as wide as
// itself, keeps every item's rectangle for hit-testing and tells its section how tall it must be.
//
// Items are measured once per reply and kept by index. Main thread only.

#include "clouds/VKCloudView.h"

#include <QColor>
#include <QFont>
#include <QFontMetricsF>
#include <QList>
#include <QRectF>
#include <QSizeF>

class VKTextCloudView : public VKCloudView {
public:
    static constexpr float minFontSize = 9;
    static constexpr float maxFontSize = 18;
    static constexpr float kButtonMargin = 10;

    struct FontAttributes {
        QFont font;
        QColor colour;
    };

    explicit VKTextCloudView(VKSectionViewController* sectionViewController, QWidget* parent = nullptr);
    ~VKTextCloudView() override;

    // The section's items as of the last dataChanged; everything is laid out from them.
    QVariantList drawnItems() const { return drawnItemsValue; }
    float maxRelevance() const { return maxRelevanceValue; }
    float minRelevance() const { return minRelevanceValue; }

    // The relevance colours: hue of the least relevant items, hue added at the most relevant.
    float colour() const { return colourValue; }
    void setColour(float hue);
    float colourRange() const { return colourRangeValue; }
    void setColourRange(float range);
    float saturation() const { return saturationValue; }
    void setSaturation(float value);
    float brightness() const { return brightnessValue; }
    void setBrightness(float value);
    float alpha() const { return alphaValue; }
    void setAlpha(float value);

    QVariantMap pointToItem(QPointF point) const override;
    QRectF pointToItemRect(QPointF point) const override;
    float requiredHeightToFitAllTags() override;
    void dataChanged() override;
    // Worked out from the items and the filter text of this moment, so Return never applies a
    // match left over from an earlier draw.
    QVariantMap bestMatchItem() const override;

    // Measured size of the item at index (cached); empty outside drawnItems.
    QSizeF itemSizeAtIndex(int index) const;
    // The display name in the item's font; a selected item's lozenge adds 20 across and 2 down.
    QSizeF itemSize(const QVariantMap& item) const;
    QString displayNameForItem(const QVariantMap& item) const;
    // The item's font and colour; bestMatchName is the display name of the best match, or null.
    FontAttributes fontAttributes(const QVariantMap& item, const QString& bestMatchName) const;
    double relativeRelevance(const QVariantMap& item) const;

    float maxLineWidth() const { return float(width()); }
    float averageCharacterWidth() const { return maxFontSize * 0.5f; }
    float minimumGap() const { return averageCharacterWidth() * 0.75f; }
    // The large font's height less 2: lines overlap their tallest words' leading.
    float lineHeight() const;
    static QFont smallFont();
    static QFont largeFont();
    static FontAttributes selectedItemFontAttributes();

    // The lozenge of a selected item, filling rect.
    static void drawTagInRect(QPainter& painter, const QRectF& rect);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // What the cloud keeps of an item once measured, so a draw reads no reply values.
    struct MeasuredItem {
        QString name;
        int fontSize = 0;  // pixels, or kSelectedFontKey
        double relative = 0;
        bool selected = false;
        bool matchesNothing = false;
        QSizeF size;
    };
    static constexpr int kSelectedFontKey = -1;
    static QFont wordFont(int pixelSize);
    static const QFontMetricsF& metricsOf(int pixelSize);
    MeasuredItem measure(const QVariantMap& item) const;
    QSizeF sizeOf(const MeasuredItem& facts) const;
    FontAttributes attributesOf(const MeasuredItem& facts, const QString& bestMatchName) const;

    // Lays out (and, given a painter, draws) the line starting at item start with its text
    // baseline at basePoint; returns the first item of the next line.
    int buildLineStartingAtIndex(int start, QPointF basePoint, QPainter* painter, const QString& bestMatchName);
    // Lays out every line from the top; returns the number of lines.
    int layOutLines(QPainter* painter, const QString& bestMatchName);
    void drawItems(QPainter& painter, const QString& bestMatchName) const;
    static qreal widthOf(const QString& name, int fontSize);
    QString bestMatchName() const;
    // The first laid-out item whose rectangle holds point; -1 for none.
    int itemIndexAt(QPointF point) const;
    void changeColour(float& field, float value);
    float legibleBrightness() const;

    QVariantList drawnItemsValue;
    QList<QRectF> itemRects;
    mutable QList<MeasuredItem> measuredItems;  // filled lazily
    mutable QList<double> itemWidths;  // the measured widths as the line breaker reads them; -1: not measured
    float maxRelevanceValue = 0;
    float minRelevanceValue = 0;
    float colourValue = 0.2f;
    float colourRangeValue = 0.4f;
    float saturationValue = 0.5f;
    float brightnessValue = 0.5f;
    float alphaValue = 1.0f;
};
