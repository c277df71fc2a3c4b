// The panel's layer tree, its colour swatches and the tilted thumbnails of a multiple selection.

#include "selections/VKSelectionsViewController.h"

#include "documents/palettes/ZBPaletteAnalyser.h"
#include "images/ZBDocPalette.h"
#include "images/ZBPaletteColour.h"
#include "platform/layers/ConstraintLayoutManager.h"
#include "platform/layers/LayerTransaction.h"
#include "platform/layers/TextLayer.h"
#include "platform/strings/StringTables.h"
#include "selections/VKSelectionFacts.h"
#include "selections/VKSelectionShadow.h"
#include "selections/VKSelectionsLayerNames.h"
#include "selections/VKSelectionsView.h"
#include "selections/VKSelectionsWindow.h"
#include "wheel/ZBCAController.h"

#include <QRandomGenerator>
#include <QtMath>

using namespace VKSelectionsLayerNames;

namespace {

using A = ConstraintAttribute;

// The text, border and background colours of the layer tree. kT20 is the root background's grey
// kG20 at half opacity, so the plates behind the text let an image underneath show through while
// keeping the text readable.
const QColor kG60 = QColor::fromRgbF(0.6f, 0.6f, 0.6f, 1);
const QColor kG70 = QColor::fromRgbF(0.7f, 0.7f, 0.7f, 1);
const QColor kG20 = QColor::fromRgbF(0.2f, 0.2f, 0.2f, 1);
const QColor kT20 = QColor::fromRgbF(0.2f, 0.2f, 0.2f, 0.5f);
const QColor kB80 = QColor::fromRgbF(0, 0, 0, 0.8f);
const QColor kNoSelectionGrey = QColor::fromRgbF(0.24f, 0.24f, 0.24f, 1);

// The palette column's size is fixed rather than laid out, because the swatches inside it are
// placed by frames computed from these two numbers.
constexpr double kPaletteHolderWidth = 45.0;
constexpr double kPaletteHolderHeight = 288.0;
constexpr double kPaletteHolderTopMargin = 15.0;
constexpr double kSwatchBorderWidth = 1.2;
// A swatch of a colour in the current search stands this much further left than the others.
constexpr double kSelectedSwatchOffset = 12.0;
const QString kShadowKey = QStringLiteral("selectionShadow");

// Ties one edge or centre line of a layer to one of its superlayer's, shifted by offset. Y grows
// upwards in these layers, so MaxY is the top edge and an inset from the top or the right is
// negative: MaxY with -15 puts a layer's top 15 below its superlayer's top.
LayerConstraint toSuper(A attribute, A source, double offset = 0.0)
{
    return LayerConstraint::make(attribute, LayerConstraint::superlayer(), source, offset);
}

// Pins all four edges, so the layer takes its size from the superlayer and needs no bounds of its
// own. The constraints are resolved by the superlayer's layout manager, so use this for children
// of a layer that has one, as the root layer does.
void fillSuperlayer(Layer& layer)
{
    for (A attribute : {A::MinX, A::MaxX, A::MinY, A::MaxY})
        layer.addConstraint(toSuper(attribute, attribute));
}

// Makes a text layer with the looks the labels share; the caller adds the constraints. An invalid
// background colour means no plate, and then no rounded corners either. The z position of 0.7 puts
// the text above the images at 0.5, and callers override it where a label must lie elsewhere.
std::shared_ptr<TextLayer> textLayer(const QString& name, double fontSize, const QColor& foreground,
                                     const QColor& background)
{
    auto layer = TextLayer::create(name);
    layer->setFontSize(fontSize);
    layer->setForegroundColor(foreground);
    layer->setBounds(QRectF(0, 0, 5, 16));
    if (background.isValid()) {
        layer->setBackgroundColor(background);
        layer->setCornerRadius(5);
    }
    layer->setZPosition(0.7);
    return layer;
}

} // namespace

// Builds the whole layer tree inside one transaction scope, which lasts until the method returns.
// The first updateSelections comes last, when the layers it may fill already exist. Without a view
// the tree is still built and stays held by m_rootLayer.
void VKSelectionsViewController::awakeFromNib()
{
    LayerTransaction::Scope noActions(true);
    observeNotifications();

    m_rootLayer = Layer::create();
    m_rootLayer->setBackgroundColor(kG20);
    m_rootLayer->setLayoutManager(ConstraintLayoutManager::shared());

    // The multiple-selection container and the single-selection layer cover the same area at the
    // same depth. The single one starts hidden.
    m_multipleSelectionsContainer = Layer::create();
    m_multipleSelectionsContainer->setLayoutManager(ConstraintLayoutManager::shared());
    fillSuperlayer(*m_multipleSelectionsContainer);
    m_multipleSelectionsContainer->setZPosition(0.5);
    m_rootLayer->addSublayer(m_multipleSelectionsContainer);

    m_singleSelectionLayer = Layer::create(QStringLiteral("singleSelectionLayer"));
    m_singleSelectionLayer->setContentsGravity(ContentsGravity::Center);
    fillSuperlayer(*m_singleSelectionLayer);
    m_singleSelectionLayer->setZPosition(0.5);
    m_singleSelectionLayer->setHidden(true);
    m_rootLayer->addSublayer(m_singleSelectionLayer);

    buildTextLayers();
    buildPaletteColumn();
    if (m_view)
        m_view->setRootLayer(m_rootLayer);
    updateSelections();
}

// Builds the labels as direct children of the root layer. Two stacks are chained by layer name:
// the download source hangs below the title, while keywords stand on the tags and the rating on
// the keywords. Renaming or moving one of these layers to another parent breaks the constraints of
// the layer that refers to it.
void VKSelectionsViewController::buildTextLayers()
{
    const QColor white = ZBCAController::color(0);
    auto none = textLayer(kNoSelectionsLayer, 58, kNoSelectionGrey, QColor());
    none->setString(StringTables::localizedString(QStringLiteral("VKSelectionTabButton_None")));
    none->addConstraint(toSuper(A::MidX, A::MidX));
    none->addConstraint(toSuper(A::MidY, A::MidY));
    // Below the images at 0.5, unlike the other labels.
    none->setZPosition(0.3);
    none->setHidden(true);
    m_rootLayer->addSublayer(none);

    auto title = textLayer(kTitleLayer, 18, white, kT20);
    title->addConstraint(toSuper(A::MinX, A::MinX, kTextMargin));
    title->addConstraint(toSuper(A::MaxY, A::MaxY, -kTextMargin));
    m_rootLayer->addSublayer(title);

    auto whereFroms = textLayer(kWhereFroms, 11, kG70, kT20);
    whereFroms->addConstraint(toSuper(A::MinX, A::MinX, kTextMargin));
    // Top edge to the title's bottom edge, so the line follows when the title's height changes.
    whereFroms->addConstraint(LayerConstraint::make(A::MaxY, kTitleLayer, A::MinY));
    whereFroms->setHidden(true);
    m_rootLayer->addSublayer(whereFroms);

    auto tags = textLayer(kTagsLayer, 12, white, kT20);
    tags->addConstraint(toSuper(A::MinX, A::MinX, kTextMargin));
    tags->addConstraint(toSuper(A::MinY, A::MinY, kTextMargin));
    m_rootLayer->addSublayer(tags);

    auto keywords = textLayer(kKeywordsLayer, 11, white, kT20);
    keywords->addConstraint(LayerConstraint::make(A::MinX, kTagsLayer, A::MinX));
    // The stack grows upwards from the bottom left corner: the bottom edge sits 2 above the top of
    // the tags.
    keywords->addConstraint(LayerConstraint::make(A::MinY, kTagsLayer, A::MaxY, 2));
    m_rootLayer->addSublayer(keywords);

    auto rating = textLayer(kRatingLayer, 11, white, kT20);
    rating->addConstraint(LayerConstraint::make(A::MinX, kKeywordsLayer, A::MinX));
    rating->addConstraint(LayerConstraint::make(A::MinY, kKeywordsLayer, A::MaxY, 2));
    m_rootLayer->addSublayer(rating);

    auto height = textLayer(kHeightLayer, 11, kG60, kT20);
    QMatrix4x4 quarterTurn;
    quarterTurn.rotate(-90.0f, 0, 0, 1);
    height->setTransform(quarterTurn);
    // Along the right edge above the width; the layout places it by its unturned size, so it is
    // centred high enough for a number of up to six digits to clear the width's line.
    height->addConstraint(toSuper(A::MaxX, A::MaxX, -2));
    height->addConstraint(toSuper(A::MidY, A::MinY, 40));
    height->setZPosition(0.8);
    m_rootLayer->addSublayer(height);

    auto width = textLayer(kWidthLayer, 11, kG60, kT20);
    width->addConstraint(toSuper(A::MinY, A::MinY, 2));
    // Kept 16 in from the right edge, while the turned height label is laid out only 2 from it.
    width->addConstraint(toSuper(A::MaxX, A::MaxX, -16));
    width->setZPosition(0.8);
    m_rootLayer->addSublayer(width);
}

// Makes the column and its fixed set of swatches once; later palettes only refill, move, show or
// hide them. The holder gets no layout manager, so the swatches are positioned by their frames
// alone.
void VKSelectionsViewController::buildPaletteColumn()
{
    m_paletteHolder = Layer::create();
    m_paletteHolder->setBounds(QRectF(0, 0, kPaletteHolderWidth, kPaletteHolderHeight));
    m_paletteHolder->addConstraint(toSuper(A::MaxY, A::MaxY, -kPaletteHolderTopMargin));
    m_paletteHolder->addConstraint(toSuper(A::MaxX, A::MaxX));
    m_paletteHolder->setZPosition(0.7);
    m_rootLayer->addSublayer(m_paletteHolder);
    // Out of sight, right of the column, until a palette moves them in.
    for (int i = 0; i < kSwatchCount; ++i) {
        // All swatches share one layer name, so what tells them apart is their place in
        // m_paletteLayers and the colour number stored on them later.
        LayerPtr swatch = Layer::create(kColourLayer);
        swatch->setContentsGravity(ContentsGravity::Resize);
        swatch->setBorderColor(kB80);
        swatch->setBorderWidth(kSwatchBorderWidth);
        // Each further index lies one swatch height plus one gap lower. This y stays for good,
        // since showing or selecting a swatch changes only its left edge.
        swatch->setFrame(QRectF(kPaletteHolderWidth,
                                kPaletteHolderHeight - kSwatchMargin - (kSwatchHeight + kSwatchGap) * i,
                                kSwatchWidth, kSwatchHeight));
        swatch->setZPosition(0.5);
        m_paletteHolder->addSublayer(swatch);
        m_paletteLayers[size_t(i)] = std::move(swatch);
    }
}

// A new palette matters only when exactly one result is selected; with none or several the
// swatches are left as they are.
void VKSelectionsViewController::updateSelectionsForNewPalette()
{
    if (currentSelections().size() == 1)
        showSwatchesForResultItem(caController->singleSelection());
}

// Fills the column from the item's stored palette. A null item is allowed and counts as having no
// palette, which hides every swatch. When the info fields are off, the whole holder is hidden and
// the swatches keep their own state.
void VKSelectionsViewController::showSwatchesForResultItem(const ZBCAImagePtr& item)
{
    if (!m_showInfoFields) {
        m_paletteHolder->setHidden(true);
        return;
    }
    m_paletteHolder->setHidden(false);
    std::optional<ZBDocPalette> palette;
    if (item)
        palette = ZBDocPalette::initWithString(ZBPaletteAnalyser::getXelvarPalleteInformationForPath(item->filePath()));
    if (!palette) {
        for (const LayerPtr& swatch : m_paletteLayers)
            hideSwatchLayer(swatch.get());
        return;
    }
    const int8_t* colours = palette->rawColors();
    for (int i = 0; i < kSwatchCount; ++i) {
        Layer* swatch = m_paletteLayers[size_t(i)].get();
        // An empty slot (-1) reads as 255 unsigned: no colour.
        const int colour = int(uint8_t(colours[i]));
        // The unsigned reading matters here: a plain int would keep -1 negative, pass this test
        // and be looked up as a colour.
        if (colour > kHighestColourIndex) {
            hideSwatchLayer(swatch);
            continue;
        }
        swatch->setContents(ZBPaletteColour::imageFromPaletteIndex(colour, float(swatch->bounds().height())));
        // Stored on the layer so that code holding only the swatch can tell its colour number.
        swatch->setValueForKey(colour, kColourIndexKey);
        const QVariantMap cloudItem = m_window ? m_window->dictionaryForRawColourIndex(colour) : QVariantMap();
        if (cloudItem.isEmpty())
            continue;
        // The key's presence decides, whatever its value.
        if (cloudItem.contains(QStringLiteral("clickRemoves")))
            selectSwatchLayer(swatch);
        else
            showSwatchLayer(swatch);
    }
}

// Moves the swatch into the column by its left edge, 45 - kSwatchMargin - kSwatchWidth. The
// position is computed afresh from the holder's width, so repeated calls do not shift it further
// and a formerly selected swatch returns to the normal line.
void VKSelectionsViewController::showSwatchLayer(Layer* swatch)
{
    QRectF frame = swatch->frame();
    frame.moveLeft(m_paletteHolder->bounds().width() - kSwatchMargin - kSwatchWidth);
    swatch->setFrame(frame);
    swatch->setHidden(false);
}

// As showSwatchLayer, but 12 further left: the left edge is 33 - kSwatchMargin - kSwatchWidth.
void VKSelectionsViewController::selectSwatchLayer(Layer* swatch)
{
    QRectF frame = swatch->frame();
    frame.moveLeft(m_paletteHolder->bounds().width() - kSwatchMargin - kSwatchWidth - kSelectedSwatchOffset);
    swatch->setFrame(frame);
    swatch->setHidden(false);
}

void VKSelectionsViewController::hideSwatchLayer(Layer* swatch)
{
    swatch->setHidden(true);
}

// Gives a random tilt to one side only. The low 31 random bits divided by 2^31 give r in [0, 1),
// and the angle is -r/2 radians: r = 0.5 gives -0.25 radians, about -14.3 degrees, and the limit
// is about -28.6. Setting m_random to a seeded generator makes the tilts repeatable.
QMatrix4x4 VKSelectionsViewController::wobbleTransform()
{
    QRandomGenerator* random = m_random ? m_random : QRandomGenerator::global();
    const double r = double(random->generate() & 0x7fffffffu) / 2147483648.0;
    QMatrix4x4 tilt;
    tilt.rotate(float(qRadiansToDegrees(-r * 0.5)), 0, 0, 1);
    return tilt;
}

// Builds one tilted thumbnail with its shadow as a sublayer, so the shadow turns with the image.
// The item is dereferenced at once and must not be null. Only the vertical centre is constrained
// here; the horizontal place is not set.
Layer::LayerPtr VKSelectionsViewController::makeImageLayer(const ZBCAImagePtr& item)
{
    LayerPtr layer = Layer::create(VKSelectionFacts::imageURL(*item));
    layer->setContentsGravity(ContentsGravity::ResizeAspect);
    layer->addConstraint(toSuper(A::MidY, A::MidY));
    layer->setBounds(QRectF(0, 0, kImageWidth, kImageWidth));
    layer->setZPosition(0.5);
    layer->setTransform(wobbleTransform());
    // The shadow lies over the image, cut away where the image covers it; it answers hits as the
    // image does.
    LayerPtr shadow = Layer::create(layer->name());
    // Image and shadow carry the same name, so this mark is what distinguishes them.
    shadow->setValueForKey(true, kShadowKey);
    // Must come before setThumbnail, which finds the shadow as the first sublayer and skips it
    // when there is none.
    layer->addSublayer(shadow);
    setThumbnail(*layer, requestImage(item, QSizeF(kThumbWidth, kThumbHeight), kPriorityBoost + kPreloadThisMany));
    return layer;
}

// Sets the image and refits the shadow to it, so call this rather than setContents whenever a
// thumbnail's image changes. The first sublayer is taken to be the shadow; a layer without
// sublayers just gets the image.
void VKSelectionsViewController::setThumbnail(Layer& layer, const QImage& image)
{
    layer.setContents(image);
    if (layer.sublayers().empty())
        return;
    Layer& shadow = *layer.sublayers().front();
    // The shadow follows the area the image really covers, not the square bounds. The
    // device-independent size keeps a high-density image in the layer's units.
    const QRectF drawn = contentsRect(layer.bounds(), image.deviceIndependentSize(), layer.contentsGravity());
    const QImage shadowImage = VKSelectionShadow::shadowForImage(image, drawn.size().toSize());
    shadow.setContents(shadowImage);
    const double margin = VKSelectionShadow::kShadowMargin;
    // The frame grows by the margin on every side: an image drawn 100 by 50 gets a frame of 100 +
    // 2 * margin by 50 + 2 * margin. Without a shadow image the frame becomes empty, so no old
    // shadow area remains.
    shadow.setFrame(shadowImage.isNull() ? QRectF() : drawn.adjusted(-margin, -margin, margin, margin));
}
