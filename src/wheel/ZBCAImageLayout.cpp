/*
 * Builds and places the layers of a cylindrical results wheel. A layout pass first copies the
 * controller's geometry into a LayoutValues record, then either leaves the slots alone, at most
 * standing the columns anew, or gives each column a fresh set of slots and announces it. Slot
 * building draws on the colour functions, which start from the results background in the user
 * defaults and raise opacity until text is legible. Apart from that background, the shared state
 * is a few objects made on first use and kept: the manager, two shadows and two sets of star
 * images.
 */
#include "wheel/ZBCAImageLayout.h"

#include "additions/NSColorRusksAdditions.h"
#include "images/ZBImageUtils.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/layers/ConstraintLayoutManager.h"
#include "platform/layers/TextLayer.h"
#include "platform/notifications/NotificationCenter.h"
#include "wheel/ZBCAController.h"
#include "wheel/ZBShadowImage.h"

#include <cmath>
#include <functional>

namespace {

using A = ConstraintAttribute;

// Ties an attribute of a layer to one of its parent's, so the layer follows when the parent is
// resized.
LayerConstraint onDoc(A attribute, A source, double offset = 0.0)
{
    return LayerConstraint::make(attribute, LayerConstraint::superlayer(), source, offset);
}

// valueF is the largest of red, green and blue, not a perceived brightness: pure blue has the
// value 1.0 and counts as light, while a grey of exactly 0.5 counts as dark.
bool backgroundIsLight()
{
    return ZBCAImageLayout::resultsBackgroundColour().valueF() > 0.5f;
}

// What a translucent colour looks like over an opaque one.
QColor over(const QColor& top, const QColor& below)
{
    // Each channel is top * a + below * (1 - a), and the result is opaque. Black at alpha 0.5 over
    // white gives a grey of 0.5.
    const double a = top.alphaF();
    const auto mix = [a](double t, double b) { return float(t * a + b * (1.0 - a)); };
    return QColor::fromRgbF(mix(top.redF(), below.redF()), mix(top.greenF(), below.greenF()),
                            mix(top.blueF(), below.blueF()));
}

// A translucent colour made just opaque enough for small text: 7:1 in the colour itself keeps the
// antialiased strokes of 10-pixel text above 4.5:1 on a screen of density 1.
constexpr double kLegibleContrast = 7.0;

// Raises alpha in steps of 0.05 until contrastOf reports at least 7. Black text on white starts at
// 0.5 with a contrast of about 4.0, has about 6.98 at 0.65 and stops at 0.7 with about 8.5.
QColor strengthenedUntilLegible(QColor translucent, const std::function<double(const QColor&)>& contrastOf)
{
    // The alpha test ends the loop where even the opaque colour stays below the target; without it
    // such a background would loop forever.
    while (translucent.alphaF() < 1.0f && contrastOf(translucent) < kLegibleContrast)
        translucent.setAlphaF(std::min(1.0f, translucent.alphaF() + 0.05f));
    return translucent;
}

// Makes a text layer with the small bounds of an empty one, hidden until something is there to
// show.
std::shared_ptr<TextLayer> textLayer(const QString& name, const QFont& font, double size, const QColor& colour,
                                     double zPosition)
{
    auto layer = TextLayer::create(name);
    layer->setBounds(QRectF(0, 0, 5, 16));
    layer->setFont(font);
    layer->setFontSize(size);
    layer->setForegroundColor(colour);
    layer->setZPosition(zPosition);
    layer->setHidden(true);
    return layer;
}

QFont boldFont()
{
    QFont font;
    font.setBold(true);
    return font;
}

} // namespace

QVariant wheelLayerObject(const Layer* layer)
{
    // The address travels as a plain integer: the variant neither owns the layer nor keeps it
    // alive.
    return QVariant::fromValue(reinterpret_cast<quintptr>(layer));
}

std::shared_ptr<ZBCAImageLayout> ZBCAImageLayout::layoutManager()
{
    // The shared pointer itself lives on the heap and is never deleted, so the manager outlasts
    // static destruction for layers that still hold it at exit.
    static auto* shared = new std::shared_ptr<ZBCAImageLayout>(std::make_shared<ZBCAImageLayout>());
    return *shared;
}

const ZBShadowImage& ZBCAImageLayout::shadowImage()
{
    // Grey lifts a photo off a light background; on a dark one grey would glow, so it is black.
    static const auto* light = new ZBShadowImage(QSizeF(2.0, -4.0), 9.0f, QColor::fromRgbF(0.5f, 0.5f, 0.5f));
    // Both shadows are rendered at the first call, whichever is wanted, and kept. They share
    // offset and radius, so their pieces have equal sizes and matchBackground can swap one set for
    // the other without touching the constraints.
    static const auto* dark = new ZBShadowImage(QSizeF(2.0, -4.0), 9.0f, QColor::fromRgbF(0, 0, 0));
    return backgroundIsLight() ? *light : *dark;
}

void ZBCAImageLayout::layoutSublayersOfLayer(Layer& body)
{
    // The geometry has to be read first. With no controller on the body its pointer stays null,
    // and setupDocLayers then does nothing.
    LayoutValues values;
    setupLayerGeometry(body, values);
    setupDocLayers(values, body);
}

void ZBCAImageLayout::setupLayerGeometry(Layer& body, LayoutValues& values) const
{
    values.bounds = body.bounds();
    // A missing value or an object of another class gives null here, and the pass ends with the
    // row count on the body unchanged.
    values.controller = qobject_cast<ZBCAController*>(body.valueForKey(QStringLiteral("ZBCAController")).value<QObject*>());
    if (!values.controller)
        return;
    values.numRows = values.controller->numRows();
    values.imageSize = values.controller->imageSize();
    values.spacing = values.controller->spacing();
    body.setValueForKey(values.numRows, QStringLiteral("numRows"));
}

QRectF ZBCAImageLayout::columnFrame(const LayoutValues& values) const
{
    // Spacing lies between rows only: 3 rows of 100 with a spacing of 10 make 320, and in bounds
    // 400 high the column is centred with 40 above and below.
    const double height = values.numRows * values.imageSize.height() + (values.numRows - 1) * values.spacing.height();
    return QRectF((values.bounds.width() - values.imageSize.width()) * 0.5, (values.bounds.height() - height) / 2,
                  values.imageSize.width(), height);
}

void ZBCAImageLayout::setupColumnBoundsAndRotations(const LayoutValues& values) const
{
    const auto& columns = values.controller->wheel();
    const QRectF frame = columnFrame(values);
    // The columns share the full circle evenly, so 8 columns stand 45 degrees apart. The caller
    // has already ruled out an empty wheel.
    const double step = 2.0 * M_PI / double(columns.size());
    for (size_t k = 0; k < columns.size(); ++k) {
        Layer& column = *columns[k];
        column.setBounds(QRectF(QPointF(0, 0), frame.size()));
        // A layer's position is where its anchor point lies, so the anchor's share of the size is
        // added to the frame's corner.
        column.setPosition(frame.topLeft() + QPointF(frame.width() * column.anchorPoint().x(),
                                                     frame.height() * column.anchorPoint().y()));
        // Each call multiplies on the right, so a point is first pushed out by the radius and then
        // turned about the vertical axis. In the opposite order every column would spin in place
        // at the same spot in front.
        QMatrix4x4 onCylinder;
        onCylinder.rotate(float(double(k) * step * 180.0 / M_PI), 0, 1, 0);
        onCylinder.translate(0, 0, float(values.controller->wheelDiameter() * 0.5));
        column.setTransform(onCylinder);
    }
}

void ZBCAImageLayout::setupDocLayers(const LayoutValues& values, Layer& body) const
{
    if (!values.controller || values.controller->wheel().empty())
        return;
    const auto& columns = values.controller->wheel();
    const QRectF frame = columnFrame(values);
    Layer& first = *columns.front();
    // The first column speaks for all, since the columns are always refilled together. An equal
    // row count keeps the existing slots and whatever they show.
    if (int(first.sublayers().size()) == values.numRows) {
        // Compares with the position of a column anchored at its centre, so the transforms are not
        // set again in every pass.
        const bool placed = first.bounds().size() == frame.size()
                            && first.position() == frame.topLeft() + QPointF(frame.width() / 2, frame.height() / 2);
        if (!placed)
            setupColumnBoundsAndRotations(values);
        return;
    }
    setupColumnBoundsAndRotations(values);
    for (const auto& column : columns) {
        std::vector<std::shared_ptr<Layer>> columnSlots = docSublayers(values.numRows);
        for (int i = 0; i < values.numRows; ++i) {
            // Y grows upwards, so row 0 gets the largest y and stands at the top: 3 rows of 100
            // with a spacing of 10 lie at 220, 110 and 0.
            const double y = (values.numRows - 1 - i) * (values.imageSize.height() + values.spacing.height());
            columnSlots[size_t(i)]->setFrame(QRectF(QPointF(0, y), values.imageSize));
        }
        column->setSublayers(std::move(columnSlots));
    }
    // Posted only after every column has its new slots, so a listener that fills them finds the
    // complete set. The new slots are hidden and carry docNumber -1.
    NotificationCenter::defaultCenter().postNotification(ZBNotificationNumRowsInWheelChanged, wheelLayerObject(&body));
}

std::vector<std::shared_ptr<Layer>> ZBCAImageLayout::docSublayers(int count) const
{
    std::vector<std::shared_ptr<Layer>> made;
    // A negative count would turn into a huge size_t, hence the lower bound of 0; the loop then
    // makes nothing.
    made.reserve(size_t(std::max(0, count)));
    for (int i = 0; i < count; ++i)
        made.push_back(docLayer());
    return made;
}

std::shared_ptr<Layer> ZBCAImageLayout::docLayer() const
{
    // The text and plate colours are settled while the slot is built. matchBackground later renews
    // only the shadows and the stars.
    const QColor titleBackground = selectedTitleBackgroundColourByAnalyzingBackgroundColour();
    const QColor titleForeground = selectedTitleForegroundColourByAnalyzingBackgroundColour();
    const QColor text = textLayerColourByAnalyzingBackgroundColour();
    const bool showTags = UserDefaults::standardUserDefaults().boolForKey(QStringLiteral("VKShowTagsIndicator"));

    auto background = Layer::create(QStringLiteral("docBackground"));
    // A slot turned to the far side of the cylinder is not drawn from behind.
    background->setDoubleSided(false);
    background->setLayoutManager(ConstraintLayoutManager::shared());

    auto doc = Layer::create(QStringLiteral("doc"));
    // Only the centre is tied to the slot, which leaves the size of doc free. The image, shadows,
    // indicators and texts hang on the edges of doc and so follow whatever size it takes.
    doc->addConstraint(onDoc(A::MidX, A::MidX));
    doc->addConstraint(onDoc(A::MidY, A::MidY));
    doc->setHidden(true);
    doc->setLayoutManager(ConstraintLayoutManager::shared());
    doc->setValueForKey(-1, QStringLiteral("docNumber"));
    background->addSublayer(doc);

    auto image = Layer::create(QStringLiteral("imageLayer"));
    // All four edges are pinned, so the image layer fills doc, while the gravity below keeps the
    // picture's proportions.
    for (A a : {A::MinY, A::MaxY, A::MinX, A::MaxX})
        image->addConstraint(onDoc(a, a));
    image->setContentsGravity(ContentsGravity::ResizeAspect);
    doc->addSublayer(image);

    addEdgeShadows(*doc);

    auto tag = Layer::create(QStringLiteral("tagIndicatorLayer"));
    tag->addConstraint(onDoc(A::MinY, A::MinY));
    // The right edge of the tag ends 4 to the left of doc, so the indicator stands beside the
    // picture rather than on it.
    tag->addConstraint(onDoc(A::MaxX, A::MinX, -4.0));
    tag->setBounds(QRectF(0, 0, 9, 18));
    tag->setContents(ZBImageUtils::cgNamedImageCreate(QStringLiteral("tag"), QSizeF(9, 18)));
    tag->setOpacity(0.3);
    tag->setZPosition(0.1);
    tag->setHidden(!showTags);
    doc->addSublayer(tag);

    // The rating layers find the tag indicator by its layer name, so that name has to be the same
    // in both places.
    addRatingsLayers(*doc, 9);

    const QFont system;
    QFont helvetica(QStringLiteral("Helvetica"));
    auto hoveredTags = textLayer(QStringLiteral("hoveredTagsLayer"), helvetica, 10.0, text, 0.9);
    hoveredTags->addConstraint(onDoc(A::MaxY, A::MinY, -23.0));
    hoveredTags->addConstraint(onDoc(A::MinX, A::MinX, -2.0));
    doc->addSublayer(hoveredTags);

    auto hoveredName = textLayer(QStringLiteral("hoveredNameLayer"), system, 12.0, text, 0.1);
    hoveredName->addConstraint(onDoc(A::MaxY, A::MinY, -5.0));
    hoveredName->addConstraint(onDoc(A::MinX, A::MinX));
    doc->addSublayer(hoveredName);

    auto name = textLayer(QStringLiteral("nameLayer"), boldFont(), 12.0, titleForeground, 0.2);
    // Takes the same place as hoveredNameLayer; the higher z position puts this title and its
    // plate in front if both are shown.
    name->addConstraint(onDoc(A::MaxY, A::MinY, -5.0));
    name->addConstraint(onDoc(A::MinX, A::MinX));
    name->setCornerRadius(8.0);
    name->setBackgroundColor(titleBackground);
    doc->addSublayer(name);

    auto width = textLayer(QStringLiteral("widthLayer"), system, 10.0, text, 0.1);
    width->addConstraint(onDoc(A::MinY, A::MaxY, 1.0));
    width->addConstraint(onDoc(A::MaxX, A::MaxX, 9.0));
    doc->addSublayer(width);

    auto height = textLayer(QStringLiteral("heightLayer"), system, 10.0, text, 0.1);
    // Turned a quarter so that the height reads along the right side of the picture.
    QMatrix4x4 quarterTurn;
    quarterTurn.rotate(-90.0f, 0, 0, 1);
    height->setTransform(quarterTurn);
    height->addConstraint(onDoc(A::MaxX, A::MaxX, 12.0));
    height->addConstraint(onDoc(A::MinY, A::MaxY, -2.0));
    doc->addSublayer(height);
    return background;
}

// Makes one layer per rating, all at the same place and hidden, so that a rating is shown by
// revealing the one that holds its number of stars. With a width of 9 they are 9, 18, 27, 36 and
// 45 high.
void ZBCAImageLayout::addRatingsLayers(Layer& layer, int width) const
{
    for (int n = 1; n <= 5; ++n) {
        auto rating = Layer::create(QStringLiteral("ratingLayer") + QString::number(n));
        // Starts 3 above the tag. That tag is 18 high and stands on the bottom line of doc, so the
        // stars begin 21 above it.
        rating->addConstraint(LayerConstraint::make(A::MinY, QStringLiteral("tagIndicatorLayer"), A::MaxY, 3.0));
        rating->addConstraint(onDoc(A::MaxX, A::MinX, -4.0));
        rating->setBounds(QRectF(0, 0, width, width * n));
        rating->setContents(getRatingImage(n, width));
        rating->setOpacity(0.3);
        rating->setZPosition(0.1);
        rating->setHidden(true);
        layer.addSublayer(rating);
    }
}

QImage ZBCAImageLayout::getRatingImage(int rating, int width) const
{
    // Stars in the text's shade: black on a light background, white on a dark one.
    const auto starsIn = [width](Qt::GlobalColor colour) {
        // Entry n - 1 holds n stars, stacked in an image of n square cells of the given width. The
        // vector is kept for the life of the program.
        auto* made = new std::vector<QImage>;
        ZBTextAttributes attributes;
        attributes.font.setPixelSize(8);
        attributes.colour = colour;
        for (int n = 1; n <= 5; ++n)
            made->push_back(ZBImageUtils::createVerticalStackedTextImage(QStringLiteral("\u2605"), n,
                                                                         QSizeF(width, n * width), attributes));
        return made;
    };
    // Both shades are made at the first call, so a change of background later only picks the other
    // set.
    static const auto* black = starsIn(Qt::black);
    static const auto* white = starsIn(Qt::white);
    // Keeps the index below within 0 to 4.
    if (rating < 1 || rating > 5)
        return QImage();
    return (*(backgroundIsLight() ? black : white))[size_t(rating - 1)];
}

// Exchanges contents only: no layer is added or moved, so a slot in use can be recoloured in
// place. A rating layer that is not there is passed over.
void ZBCAImageLayout::matchBackground(Layer& doc) const
{
    shadowImage().setPiecesOfLayer(doc);
    for (int n = 1; n <= 5; ++n) {
        if (Layer* rating = doc.sublayerNamed(QStringLiteral("ratingLayer") + QString::number(n)))
            rating->setContents(getRatingImage(n, int(rating->bounds().width())));
    }
}

void ZBCAImageLayout::addEdgeShadows(Layer& layer) const
{
    shadowImage().addToLayer(layer);
}

int ZBCAImageLayout::itemNumberToRow(int itemNumber, const LayoutValues& values) const
{
    // What is left after the full columns: with 3 rows, item 7 is in column 2, row 1, and item -1
    // is in column -1, row 2.
    const int row = itemNumber - itemNumberToColumn(itemNumber, values) * values.numRows;
    return row < 0 ? row + values.numRows : row;
}

int ZBCAImageLayout::itemNumberToColumn(int itemNumber, const LayoutValues& values) const
{
    // Floor rather than integer division, which rounds towards zero and would put item -1 in
    // column 0. numRows must be above 0, and the column is not wrapped to the number of columns in
    // the wheel.
    return int(std::floor(double(itemNumber) / double(values.numRows)));
}

QColor ZBCAImageLayout::resultsBackgroundColour()
{
    const QColor background = zbColorFromUserDefaultsForKey(QStringLiteral("VKResultsBackgroundColour"));
    return background.isValid() ? background : QColor(Qt::white); // the registered value
}

QColor ZBCAImageLayout::selectedTitleBackgroundColourByAnalyzingBackgroundColour()
{
    const QColor root = resultsBackgroundColour();
    // The title text is opaque, so its luminance is fixed; the plate is what gets stronger, judged
    // as it looks over the results background.
    const double foreground = relativeLuminance(selectedTitleForegroundColourByAnalyzingBackgroundColour());
    return strengthenedUntilLegible(backgroundIsLight() ? QColor::fromRgbF(0, 0, 0, 0.5f) : QColor::fromRgbF(1, 1, 1, 0.5f),
                                    [&](const QColor& title) { return contrastRatio(relativeLuminance(over(title, root)), foreground); });
}

QColor ZBCAImageLayout::selectedTitleForegroundColourByAnalyzingBackgroundColour()
{
    return backgroundIsLight() ? QColor::fromRgbF(1, 1, 1, 1) : QColor::fromRgbF(0, 0, 0, 1);
}

QColor ZBCAImageLayout::textLayerColourByAnalyzingBackgroundColour()
{
    const QColor root = resultsBackgroundColour();
    // Here the background is fixed and the text itself is translucent, so each try is blended over
    // the background before the two are compared.
    const double background = relativeLuminance(root);
    return strengthenedUntilLegible(backgroundIsLight() ? QColor::fromRgbF(0, 0, 0, 0.5f) : QColor::fromRgbF(1, 1, 1, 0.5f),
                                    [&](const QColor& text) { return contrastRatio(relativeLuminance(over(text, root)), background); });
}

double ZBCAImageLayout::relativeLuminance(const QColor& colour)
{
    // Undoes the sRGB transfer curve, since the weights below apply to linear light. Alpha is
    // ignored, so a translucent colour has to go through over() first.
    const auto linear = [](double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) + 0.0722 * linear(colour.blueF());
}

double ZBCAImageLayout::contrastRatio(double luminance, double otherLuminance)
{
    // The order of the arguments does not matter. Equal luminances give 1, and black against white
    // gives 1.05 / 0.05 = 21.
    return (std::max(luminance, otherLuminance) + 0.05) / (std::min(luminance, otherLuminance) + 0.05);
}
