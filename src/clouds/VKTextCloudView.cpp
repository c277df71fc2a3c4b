/*
 * Turns a section's items into measured, positioned and coloured words, and finds the word under a
 * point. dataChanged takes the items and empties what was derived from the previous ones;
 * measuring then fills measuredItems and itemWidths by index, and layOutLines turns those into
 * itemRects. Painting lays out again before it draws, and hit-testing reads the rectangles of the
 * latest layout, so it finds nothing between dataChanged and the next layout. Fonts, metrics and
 * word widths sit in static caches shared by all text clouds, without locking.
 */
#include "clouds/VKTextCloudView.h"

#include "clouds/VKCloudItems.h"
#include "clouds/VKTextCloudLayout.h"
#include "controls/ControlDrawing.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <unordered_map>

namespace {

// The cloud's words are set in the plain sans the rest of the program reads in.
const QString kWordFamily = QStringLiteral("DejaVu Sans");
// The lozenge's edge, the blue of the tag buttons.
const QColor kLozengeEdge = ControlDrawing::deviceRGB(0.427, 0.584, 0.878);
const QColor kLightGrey = ControlDrawing::deviceGrey(2.0 / 3.0);

} // namespace

// Accepts kSelectedFontKey in place of a size, so metricsOf and widthOf can treat the lozenge font
// as one more size.
QFont VKTextCloudView::wordFont(int pixelSize)
{
    if (pixelSize == kSelectedFontKey)
        return selectedItemFontAttributes().font;
    // The sizes of a cloud are few, so each font is made once.
    static auto* fonts = new QHash<int, QFont>;  // never freed: no font outlives the application
    auto found = fonts->find(pixelSize);
    if (found == fonts->end())
        found = fonts->insert(pixelSize, ControlDrawing::font(kWordFamily, pixelSize));
    return *found;
}

const QFontMetricsF& VKTextCloudView::metricsOf(int pixelSize)
{
    // A std::unordered_map keeps references to its elements valid when it grows, which callers
    // holding the returned reference depend on; QHash does not promise that.
    static auto* metrics = new std::unordered_map<int, QFontMetricsF>;
    auto found = metrics->find(pixelSize);
    if (found == metrics->end())
        found = metrics->emplace(pixelSize, QFontMetricsF(wordFont(pixelSize))).first;
    return found->second;
}

namespace {

float largeFontDescent()
{
    static const float descent = float(QFontMetricsF(VKTextCloudView::largeFont()).descent());
    return descent;
}

} // namespace

VKTextCloudView::VKTextCloudView(VKSectionViewController* sectionViewController, QWidget* parent)
    : VKCloudView(sectionViewController, parent)
{
}

VKTextCloudView::~VKTextCloudView() = default;

// Only a repaint is requested: colour has no influence on an item's size, so measurements and
// rectangles stay valid.
void VKTextCloudView::changeColour(float& field, float value)
{
    if (field == value)
        return;
    field = value;
    update();
}

void VKTextCloudView::setColour(float hue) { changeColour(colourValue, hue); }
void VKTextCloudView::setColourRange(float range) { changeColour(colourRangeValue, range); }
void VKTextCloudView::setSaturation(float value) { changeColour(saturationValue, value); }
void VKTextCloudView::setBrightness(float value) { changeColour(brightnessValue, value); }
void VKTextCloudView::setAlpha(float value) { changeColour(alphaValue, value); }

QFont VKTextCloudView::smallFont()
{
    static const QFont* font = new QFont(ControlDrawing::systemFont(int(minFontSize)));
    return *font;
}

QFont VKTextCloudView::largeFont()
{
    static const QFont* font = new QFont(ControlDrawing::systemFont(int(maxFontSize)));
    return *font;
}

VKTextCloudView::FontAttributes VKTextCloudView::selectedItemFontAttributes()
{
    // Black on the light lozenge, whatever the palette.
    static const FontAttributes* attributes = new FontAttributes{ControlDrawing::systemFont(11), Qt::black};
    return *attributes;
}

// Every line gets this height, even one holding only small words, so baselines are evenly spaced.
float VKTextCloudView::lineHeight() const
{
    const QFontMetricsF metrics(largeFont());
    return float(metrics.ascent() + metrics.descent() - 2);
}

// Must run before anything is measured, because an item's size depends on the extremes found here.
// With no items the starting values remain, the maximum below the minimum, which relativeRelevance
// answers with 0.3.
void VKTextCloudView::dataChanged()
{
    drawnItemsValue = sectionItems();
    float maximum = -1000000;
    float minimum = 1000000;
    for (const QVariant& item : std::as_const(drawnItemsValue)) {
        const float relevance = float(VKCloudItems::relevance(item.toMap()));
        maximum = std::max(maximum, relevance);
        minimum = std::min(minimum, relevance);
    }
    maxRelevanceValue = maximum;
    minRelevanceValue = minimum;
    // itemSizeAtIndex notices stale measurements only by a differing count, so a new reply with as
    // many items as the last would keep the old names and sizes if these were not cleared.
    measuredItems.clear();
    itemWidths.clear();
    itemRects.clear();
}

double VKTextCloudView::relativeRelevance(const QVariantMap& item) const
{
    return VKTextCloudLayout::relativeRelevance(VKCloudItems::relevance(item), minRelevanceValue, maxRelevanceValue);
}

QString VKTextCloudView::displayNameForItem(const QVariantMap& item) const
{
    return VKTextCloudLayout::displayName(item);
}

// Fills everything but the size, which sizeOf derives from the name, font size and selection set
// here.
VKTextCloudView::MeasuredItem VKTextCloudView::measure(const QVariantMap& item) const
{
    MeasuredItem facts;
    facts.name = displayNameForItem(item);
    facts.selected = VKCloudItems::clickRemoves(item);
    facts.matchesNothing = VKCloudItems::relevance(item) <= 0;
    facts.relative = relativeRelevance(item);
    // Sizes are rounded to whole pixels so that few distinct fonts arise: a relative relevance of
    // 0.3 gives 11.71, hence 12. The lower bound of 1 keeps a real size from ever equalling
    // kSelectedFontKey or the 0 that drawItems uses for no font.
    facts.fontSize = facts.selected ? kSelectedFontKey : std::max(1, int(std::lround(VKTextCloudLayout::fontSize(facts.relative))));
    return facts;
}

// The order of the tests decides: selection beats everything, and an item matching nothing stays
// grey even if it shares the best match's name.
VKTextCloudView::FontAttributes VKTextCloudView::attributesOf(const MeasuredItem& facts, const QString& bestMatchName) const
{
    if (facts.selected)
        return selectedItemFontAttributes();
    FontAttributes attributes{wordFont(facts.fontSize), QColor()};
    // The isNull test matters because Qt treats a null string as equal to an empty one: without
    // it, items with a blank title would turn red whenever there is no best match. The comparison
    // is by name, so items of the same name turn red together.
    if (facts.matchesNothing)
        attributes.colour = kLightGrey;
    else if (!bestMatchName.isNull() && bestMatchName == facts.name)
        attributes.colour = Qt::red;
    else
        attributes.colour = QColor::fromHsvF(float(VKTextCloudLayout::hue(colourValue, colourRangeValue, facts.relative)),
                                             std::clamp(saturationValue, 0.0f, 1.0f), legibleBrightness(),
                                             std::clamp(alphaValue, 0.0f, 1.0f));
    return attributes;
}

VKTextCloudView::FontAttributes VKTextCloudView::fontAttributes(const QVariantMap& item, const QString& bestMatchName) const
{
    return attributesOf(measure(item), bestMatchName);
}

// On a dark window the range 0..1 is squeezed into 0.7..1: the default brightness of 0.5 becomes
// 0.85.
float VKTextCloudView::legibleBrightness() const
{
    const float brightness = std::clamp(brightnessValue, 0.0f, 1.0f);
    // On a dark background the words are lifted towards white, keeping their order of brightness.
    if (palette().color(QPalette::Window).lightnessF() < 0.5f)
        return 1.0f - (1.0f - brightness) * 0.3f;
    return brightness;
}

qreal VKTextCloudView::widthOf(const QString& name, int fontSize)
{
    // Replies mostly name the tags the last one did: a word's width at a size is measured once.
    // Main thread only; a cache grown past its bound starts again.
    static auto* widths = new QHash<std::pair<int, QString>, qreal>;
    constexpr qsizetype kMaxRemembered = 50000;
    // The size belongs to the key because the same word has another width in each font; selected
    // items are stored under kSelectedFontKey.
    const std::pair<int, QString> key(fontSize, name);
    const auto found = widths->constFind(key);
    if (found != widths->cend())
        return *found;
    if (widths->size() >= kMaxRemembered)
        widths->clear();
    // The width is returned by value, so a later clearing of the cache cannot affect a caller.
    return *widths->insert(key, metricsOf(fontSize).horizontalAdvance(name));
}

QSizeF VKTextCloudView::sizeOf(const MeasuredItem& facts) const
{
    // The colour plays no part in the size, so no best match is needed to measure.
    const QFontMetricsF& metrics = metricsOf(facts.fontSize);
    QSizeF size(widthOf(facts.name, facts.fontSize), metrics.height());
    // The margin applies to both sides: a word of 40 by 14 becomes a lozenge of 60 by 16.
    if (facts.selected)
        size += QSizeF(2 * kButtonMargin, 2);
    return size;
}

QSizeF VKTextCloudView::itemSize(const QVariantMap& item) const
{
    return sizeOf(measure(item));
}

// Measures on first request and answers from the cache afterwards. It is const although it fills
// the lists, which are mutable for this purpose.
QSizeF VKTextCloudView::itemSizeAtIndex(int index) const
{
    if (index < 0 || index >= drawnItemsValue.size())
        return {};
    if (measuredItems.size() != drawnItemsValue.size()) {
        measuredItems = QList<MeasuredItem>(drawnItemsValue.size());
        itemWidths = QList<double>(drawnItemsValue.size(), -1.0);
    }
    // Taken only after the lists have their final length, since replacing them would leave the
    // reference dangling.
    MeasuredItem& facts = measuredItems[index];
    // Negative means not yet measured; a blank name's width of 0 counts as measured and is not
    // worked out again.
    if (itemWidths[index] < 0) {
        facts = measure(drawnItemsValue[index].toMap());
        facts.size = sizeOf(facts);
        itemWidths[index] = facts.size.width();
    }
    return facts.size;
}

// Returns a null string, not merely an empty one, when there is no match; attributesOf relies on
// the difference.
QString VKTextCloudView::bestMatchName() const
{
    const int best = VKTextCloudLayout::bestMatchIndex(drawnItemsValue, sectionFilterString());
    return best < 0 ? QString() : displayNameForItem(drawnItemsValue[best].toMap());
}

QVariantMap VKTextCloudView::bestMatchItem() const
{
    const int best = VKTextCloudLayout::bestMatchIndex(drawnItemsValue, sectionFilterString());
    return best < 0 ? QVariantMap() : drawnItemsValue[best].toMap();
}

// Needs all items measured and itemRects already sized, as it indexes these lists without checks.
// For a valid start the result is always greater than start, which lets the loop in layOutLines
// end.
int VKTextCloudView::buildLineStartingAtIndex(int start, QPointF basePoint, QPainter* painter,
                                              const QString& bestMatchName)
{
    const VKTextCloudLayout::Line line =
        VKTextCloudLayout::lineStartingAt(itemWidths, start, maxLineWidth(), minimumGap());
    const double descent = largeFontDescent();
    double x = basePoint.x();
    for (int index = start; index < start + line.count; ++index) {
        const MeasuredItem& facts = measuredItems[index];
        const QSizeF size = facts.size;
        // The rectangle reaches the large font's descent below the baseline, as every line does.
        const QRectF rect(x, basePoint.y() + descent - size.height(), size.width(), size.height());
        itemRects[index] = rect;
        if (painter) {
            if (facts.selected)
                drawTagInRect(*painter, rect);
            const FontAttributes attributes = attributesOf(facts, bestMatchName);
            painter->setFont(attributes.font);
            painter->setPen(attributes.colour);
            painter->drawText(QPointF(x + (facts.selected ? kButtonMargin : 0), basePoint.y()), facts.name);
        }
        // The spacing comes from the line breaker, so on a justified line the last word ends at
        // the right edge.
        x += size.width() + line.spacing;
    }
    return start + line.count;
}

int VKTextCloudView::layOutLines(QPainter* painter, const QString& bestMatchName)
{
    const int count = int(drawnItemsValue.size());
    itemRects = QList<QRectF>(count);
    // All widths must be known before the first line is broken, because the line breaker reads
    // ahead to the item that no longer fits.
    for (int index = 0; index < count; ++index)
        itemSizeAtIndex(index);
    const double descent = largeFontDescent();
    // This puts the bottom of the first line's rectangles at exactly lineHeight, and that of line
    // n at n times lineHeight. A view of width 0 gets one item per line.
    double baseline = lineHeight() - descent;
    int lines = 0;
    for (int start = 0; start < count; ++lines) {
        start = buildLineStartingAtIndex(start, QPointF(0, baseline), painter, bestMatchName);
        baseline += lineHeight();
    }
    return lines;
}

// The result holds for the current width only. Computing it also refreshes itemRects, so
// hit-testing works before the first paint.
float VKTextCloudView::requiredHeightToFitAllTags()
{
    if (drawnItemsValue.isEmpty())
        return noItemsHeight();
    const int lines = layOutLines(nullptr, QString());
    // One descent is added below the last line: three lines of 20 with a descent of 4 need 64.
    return std::ceil(float(lines) * lineHeight() + largeFontDescent());
}

void VKTextCloudView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (drawnItemsValue.isEmpty()) {
        itemRects.clear();
        drawNoItems(painter);
        return;
    }
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // Laid out anew for each paint because the width may have changed since the height was asked
    // for. No painter is passed, as drawItems does the drawing in its own order.
    layOutLines(nullptr, QString());
    drawItems(painter, bestMatchName());
}

void VKTextCloudView::drawItems(QPainter& painter, const QString& bestMatchName) const
{
    // A cloud has few sizes and many words: drawn a size at a time, the painter changes its font a
    // few times rather than once a word.
    const qsizetype count = std::min(itemRects.size(), measuredItems.size());
    QList<int> order(count);
    for (qsizetype index = 0; index < count; ++index)
        order[index] = int(index);
    // Selected items come first, their key being -1. Sizes 12, selected, 9, 12 are drawn as
    // indices 1, 2, 0, 3 with three font changes.
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return measuredItems[a].fontSize < measuredItems[b].fontSize; });
    // No item has size 0, so the first one drawn always sets its font.
    int fontSize = 0;
    for (int index : std::as_const(order)) {
        const MeasuredItem& facts = measuredItems[index];
        const QRectF& rect = itemRects[index];
        if (facts.selected)
            drawTagInRect(painter, rect);
        const FontAttributes attributes = attributesOf(facts, bestMatchName);
        if (facts.fontSize != fontSize || facts.selected) {
            painter.setFont(attributes.font);
            // Back to 0 after a lozenge, so that the next ordinary word sets its own font again.
            fontSize = facts.selected ? 0 : facts.fontSize;
        }
        painter.setPen(attributes.colour);
        // Reverses the placement in buildLineStartingAtIndex, where each rectangle ends one
        // large-font descent below the baseline.
        const double baseline = rect.bottom() - largeFontDescent();
        painter.drawText(QPointF(rect.left() + (facts.selected ? kButtonMargin : 0), baseline), facts.name);
    }
}

int VKTextCloudView::itemIndexAt(QPointF point) const
{
    // itemRects is empty after dataChanged until the next layout; the smaller count makes that a
    // miss instead of an index out of range.
    const qsizetype count = std::min(itemRects.size(), drawnItemsValue.size());
    for (qsizetype index = 0; index < count; ++index) {
        // Edges count as inside, so where rectangles touch or overlap the item with the lower
        // index wins.
        if (itemRects[index].contains(point))
            return int(index);
    }
    return -1;
}

QRectF VKTextCloudView::pointToItemRect(QPointF point) const
{
    const int index = itemIndexAt(point);
    return index < 0 ? QRectF() : itemRects[index];
}

QVariantMap VKTextCloudView::pointToItem(QPointF point) const
{
    const int index = itemIndexAt(point);
    return index < 0 ? QVariantMap() : drawnItemsValue[index].toMap();
}

void VKTextCloudView::drawTagInRect(QPainter& painter, const QRectF& rect)
{
    // Half a pixel in from each side, the one-pixel edge stays within rect and falls on whole
    // pixels. A rect of 60 by 16 gives an outline of 59 by 15 with radius 7.5, hence fully round
    // ends.
    const QRectF inset = rect.adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = inset.height() / 2;
    QPainterPath path;
    path.addRoundedRect(inset, radius, radius);
    QLinearGradient fill(inset.topLeft(), inset.bottomLeft());
    fill.setColorAt(0, ControlDrawing::deviceRGB(0.89, 0.93, 1.0));
    fill.setColorAt(1, ControlDrawing::deviceRGB(0.73, 0.82, 0.97));
    // Saved and restored so that the lozenge's pen and render hint do not carry over to the
    // caller's text.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(path, fill);
    painter.setPen(QPen(kLozengeEdge, 1));
    painter.drawPath(path);
    painter.restore();
}
