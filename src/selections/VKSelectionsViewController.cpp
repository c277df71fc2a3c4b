// The panel's three states and the switching between them as the wheel's selection changes.

#include "selections/VKSelectionsViewController.h"

#include "changelog/ZBEngineMessage.h"
#include "clientimages/VKImageCache.h"
#include "platform/layers/LayerTransaction.h"
#include "platform/layers/TextLayer.h"
#include "platform/notifications/NotificationCenter.h"
#include "platform/strings/StringTables.h"
#include "searchclient/VKSearchController.h"
#include "selections/VKSelectionFacts.h"
#include "selections/VKSelectionsLayerNames.h"
#include "selections/VKSelectionsView.h"
#include "selections/VKSelectionsWindow.h"
#include "wheel/ZBCAController.h"

#include <QGuiApplication>
#include <QScreen>

using namespace VKSelectionsLayerNames;

namespace {

QString localized(const char* key)
{
    return StringTables::localizedString(QString::fromLatin1(key));
}

QString multipleTitle(qsizetype count)
{
    return localized("VKSelectionTabButton_Multiple").replace(QStringLiteral("%1"), QString::number(count));
}

// The machine's screens in pixels.
QList<QSizeF> screenPixelSizes()
{
    QList<QSizeF> sizes;
    // Screen geometry is in device-independent units: 1440 by 900 at a ratio of 2 gives 2880 by
    // 1800 pixels.
    for (const QScreen* screen : QGuiApplication::screens())
        sizes.append(QSizeF(screen->geometry().size()) * screen->devicePixelRatio());
    return sizes;
}

} // namespace

// browserWindowController may be null; the panel then has no wheel and no image cache, counts
// nothing as selected, and its image requests return null.
VKSelectionsViewController::VKSelectionsViewController(VKSelectionsWindow* browserWindowController,
                                                       QWidget* parentWidget, VKSelectionsPanelOptions options)
    : m_random(options.random)
{
    // The layer tree is built before the panel knows its window: its first update finds no wheel
    // and leaves the no-selection state without retitling or switching anything.
    m_view = new VKSelectionsView(this, parentWidget);
    awakeFromNib();

    m_window = browserWindowController;
    if (m_window) {
        caController = m_window->caController();
        // The panel is the connection's context, so the connection ends with it. The wheel is held
        // weakly, and later uses check it again.
        if (caController)
            connect(caController, &ZBCAController::currentSelectionsChanged, this, [this] { updateSelections(); });
        if (VKSearchController* search = m_window->searchController())
            m_imageCache = VKLargeImageCache::initWithServer(search->server());
    }
    setShowInfoFields(true);
    _maxImageSizeNeeded = VKSelectionFacts::maxImageSizeForScreens(
        options.screenSizes.isEmpty() ? screenPixelSizes() : options.screenSizes);
}

VKSelectionsViewController::~VKSelectionsViewController()
{
    // Observers go first, so no notification can start an update while the view is being taken
    // down.
    for (int token : std::as_const(m_observerTokens))
        NotificationCenter::defaultCenter().removeObserver(token);
    // Null when the widget tree has already deleted the view, which must not be deleted twice.
    if (m_view) {
        m_view->setRootLayer(nullptr);
        delete m_view;
    }
}

void VKSelectionsViewController::observeNotifications()
{
    NotificationCenter& center = NotificationCenter::defaultCenter();
    // Both file notifications reload only if the path they carry is that of a selected file; the
    // third handler ignores what it is given and always reloads. The tokens are kept for the
    // destructor.
    const auto docChanged = [this](const Notification& n) { docMetaFinishedChanging(n.object); };
    m_observerTokens << center.addObserver(ZBNotificationDocMetaFinishedChanging, {}, docChanged, this)
                     << center.addObserver(ZBNotificationDocFileFinishedChanging, {}, docChanged, this)
                     << center.addObserver(ZBNotificationSelectionDataChanged, {},
                                           [this](const Notification&) { updateSelections(); }, this);
}

void VKSelectionsViewController::docMetaFinishedChanging(const QVariant& object)
{
    if (object.typeId() != QMetaType::QString)
        return;
    const QString path = object.toString();
    for (const ZBCAImagePtr& item : currentSelections()) {
        if (item && item->filePath() == path) {
            // One update redraws the whole selection, so the first match is enough.
            updateSelections();
            return;
        }
    }
}

// With none or several selected only the flag changes; the next single selection reads it.
void VKSelectionsViewController::setShowInfoFields(bool show)
{
    m_showInfoFields = show;
    if (currentSelections().size() == 1)
        showHideFieldsForSingleSelection();
}

QList<ZBCAImagePtr> VKSelectionsViewController::currentSelections() const
{
    return caController ? caController->currentSelections() : QList<ZBCAImagePtr>();
}

// Brings the window and the layers into line with the wheel: tab title, pane, path bar, then one
// of three states by the count. Without a window or wheel only the layers are touched, and without
// a wheel the count is 0.
void VKSelectionsViewController::updateSelections()
{
    const qsizetype count = currentSelections().size();
    if (m_window && caController) {
        m_window->setSelectionTabTitle(count == 0   ? localized("VKSelectionTabButton_None")
                                       : count == 1 ? localized("VKSelectionTabButton_One")
                                                    : multipleTitle(count));
        // While auto-select runs the user is watching the wheel: the pane stays as it is.
        if (!caController->isAutoSelect()) {
            if (count == 0)
                m_window->filtersViewAction();
            else
                m_window->selectionsViewAction();
        }
        m_window->showPathStatus(QStringLiteral(""));
    }
    LayerTransaction::Scope noActions(true);
    if (count == 0)
        updateFieldsForNoSelections();
    else if (count == 1)
        updateFieldsForSingleSelection();
    else
        updateFieldsForMultipleSelections();
}

// Thumbnails leave both the container and the list; dropping the list's pointers alone would leave
// them drawn, since the container shares them.
void VKSelectionsViewController::removeAllImageLayers()
{
    for (const LayerPtr& layer : std::as_const(m_imageLayers))
        layer->removeFromSuperlayer();
    m_imageLayers.clear();
}

void VKSelectionsViewController::updateFieldsForNoSelections()
{
    m_singleSelectionLayer->setHidden(true);
    m_multipleSelectionsContainer->setHidden(true);
    removeAllImageLayers();
    m_paletteHolder->setHidden(true);
    for (const QString& name : {kWhereFroms, kWidthLayer, kHeightLayer, kTitleLayer, kTagsLayer, kKeywordsLayer, kRatingLayer})
        setFieldHidden(name, true);
    setFieldHidden(kNoSelectionsLayer, false);
}

// Shows one result: image first, then swatches and texts, and last the preloading of its
// neighbours. The image may come later through imageLoaded, which knows the layer by the name
// given here.
void VKSelectionsViewController::updateFieldsForSingleSelection()
{
    const ZBCAImagePtr item = caController ? caController->singleSelection() : nullptr;
    if (!item)
        return;
    m_multipleSelectionsContainer->setHidden(true);
    m_singleSelectionLayer->setHidden(false);
    removeAllImageLayers();
    // The layer's size decides which image is asked for, so a layer without width is laid out
    // first; otherwise the request would be for zero width.
    if (m_singleSelectionLayer->bounds().width() == 0)
        m_rootLayer->layoutIfNeeded();

    const QSizeF fullSize = VKSelectionFacts::imageSize(*item);
    const QString url = VKSelectionFacts::imageURL(*item);
    // Set before the request and even if no image is returned: imageLoaded compares this name to
    // tell whether an arrival belongs here.
    m_singleSelectionLayer->setName(url);
    const QSizeF layerSize = m_singleSelectionLayer->bounds().size();
    // The priority is 150 + 6 = 156, above the 150 to 155 that preloadNeighbours gives. The size
    // is in device pixels: a layer of 500 by 400 at a ratio of 2 asks for 1000 by 800.
    const QImage image = requestImage(item, layerSize * pixelRatio(), kPriorityBoost + kPreloadThisMany);
    // On null the earlier contents and their path stay as a pair; imageLoaded sees that the path
    // differs and clears them when the new image comes.
    if (!image.isNull()) {
        m_singleSelectionLayer->setContents(image);
        m_singleSelectionImageURL = url;
    }
    // Set whether or not the image is here yet: one that arrives later is placed by it too.
    const bool larger = fullSize.width() > layerSize.width() || fullSize.height() > layerSize.height();
    // One side too large is enough to scale: in a 600 by 500 layer an 800 by 300 image is fitted,
    // while a 400 by 300 one is centred.
    m_singleSelectionLayer->setContentsGravity(larger ? ContentsGravity::ResizeAspect : ContentsGravity::Center);
    m_singleSelectionLayer->setHidden(false);
    showSwatchesForResultItem(item);

    const bool hide = !m_showInfoFields;
    const QString whereFroms = VKSelectionFacts::whereFroms(*item);
    // Origin, width and height are also hidden when empty; the other texts follow the flag alone.
    setTextField(kWhereFroms, whereFroms, hide || whereFroms.isEmpty());
    setTextField(kWidthLayer, item->widthString(), hide || item->widthString().isEmpty());
    setTextField(kHeightLayer, item->heightString(), hide || item->heightString().isEmpty());
    setTextField(kTitleLayer, item->name(), hide);
    setTextField(kTagsLayer,
                 VKSelectionFacts::listText(QStringLiteral("VKUserTagsPrefix"), item->userTags(),
                                            QStringLiteral("VKNoTagsSelecitonInfo")),
                 hide);
    setTextField(kKeywordsLayer,
                 VKSelectionFacts::listText(QStringLiteral("VKKeywordsPrefix"), VKSelectionFacts::keywords(*item),
                                            QStringLiteral("VKNoKeywordsSelecitonInfo")),
                 hide);
    setTextField(kRatingLayer, VKSelectionFacts::ratingText(item->rating()), hide);
    setFieldHidden(kNoSelectionsLayer, true);

    preloadNeighbours(layerSize * pixelRatio());
}

// Changes visibility only: the texts were filled by updateFieldsForSingleSelection and are not
// written again.
void VKSelectionsViewController::showHideFieldsForSingleSelection()
{
    const ZBCAImagePtr item = caController ? caController->singleSelection() : nullptr;
    if (!item)
        return;
    LayerTransaction::Scope noActions(true);
    if (m_showInfoFields)
        showSwatchesForResultItem(item);
    else
        m_paletteHolder->setHidden(true);
    setFieldHidden(kWhereFroms, !m_showInfoFields || VKSelectionFacts::whereFroms(*item).isEmpty());
    for (const QString& name : {kWidthLayer, kHeightLayer, kTitleLayer, kTagsLayer, kKeywordsLayer, kRatingLayer})
        setFieldHidden(name, !m_showInfoFields);
    setFieldHidden(kNoSelectionsLayer, true);
}

// Reuses the thumbnails of results that are still selected, so they keep their tilt and image;
// only new results get a layer and only deselected ones lose theirs.
void VKSelectionsViewController::updateFieldsForMultipleSelections()
{
    const QList<ZBCAImagePtr> selected = currentSelections();
    m_singleSelectionLayer->setHidden(true);
    // Image and path are cleared together, so a later single selection does not start from an old
    // image.
    m_singleSelectionLayer->setContents(QImage());
    m_singleSelectionImageURL.clear();
    m_multipleSelectionsContainer->setHidden(false);

    for (const ZBCAImagePtr& item : selected) {
        if (item && !imageLayerForSelection(item)) {
            LayerPtr layer = makeImageLayer(item);
            m_multipleSelectionsContainer->addSublayer(layer);
            m_imageLayers.append(std::move(layer));
        }
    }
    m_imageLayers.removeIf([this](const LayerPtr& layer) {
        if (selectionForImageLayer(layer.get()))
            return false;
        layer->removeFromSuperlayer();
        return true;
    });

    // Side by side in the order first selected, each overlapping the one before.
    double x = kImageMargin;
    // With a margin of 20 and a step of 150 the left edges are 20, 170 and 320; each thumbnail is
    // 200 wide, so neighbours overlap by 50.
    for (const LayerPtr& layer : std::as_const(m_imageLayers)) {
        const QMatrix4x4 tilt = layer->transform();
        // The tilt is taken off while the frame is set and then put back, so the 200 by 200 square
        // is the thumbnail's own size and not that of its tilted outline.
        layer->setTransform(QMatrix4x4());
        layer->setFrame(QRectF(x, 10, kImageWidth, kImageWidth));
        layer->setTransform(tilt);
        x += kImageGapBetweenImages;
    }
    m_multipleSelectionsContainer->setNeedsLayout();

    m_paletteHolder->setHidden(true);
    for (const QString& name : {kWhereFroms, kWidthLayer, kHeightLayer, kRatingLayer, kNoSelectionsLayer})
        setFieldHidden(name, true);
    setTextField(kTitleLayer, multipleTitle(selected.size()), false);
    const QStringList commonTags = m_window ? m_window->commonUserTags(selected, false) : QStringList();
    setTextField(kTagsLayer,
                 VKSelectionFacts::listText(QStringLiteral("VKCommonUserTagsPrefix"), commonTags,
                                            QStringLiteral("VKNoCommonTagsSelecitonInfo")),
                 false);
    setTextField(kKeywordsLayer,
                 VKSelectionFacts::listText(QStringLiteral("VKCommonKeywordsPrefix"),
                                            VKSelectionFacts::commonKeywords(selected),
                                            QStringLiteral("VKNoCommonKeywordsSelecitonInfo")),
                 false);
}

// Links a layer to its result by the image path in its name; nullptr means that the layer has no
// name or that no selected result has this path.
ZBCAImagePtr VKSelectionsViewController::selectionForImageLayer(const Layer* layer) const
{
    if (!layer || layer->name().isEmpty())
        return nullptr;
    for (const ZBCAImagePtr& item : currentSelections()) {
        if (item && VKSelectionFacts::imageURL(*item) == layer->name())
            return item;
    }
    return nullptr;
}

// The returned layer is borrowed: it must not be kept past its removal from m_imageLayers.
Layer* VKSelectionsViewController::imageLayerForSelection(const ZBCAImagePtr& item) const
{
    if (!item)
        return nullptr;
    const QString url = VKSelectionFacts::imageURL(*item);
    for (const LayerPtr& layer : m_imageLayers) {
        if (layer->name() == url)
            return layer.get();
    }
    return nullptr;
}

TextLayer* VKSelectionsViewController::textLayerNamed(const QString& name) const
{
    // nullptr both for a missing name and for a layer that is not a text layer; setTextField then
    // does nothing.
    return dynamic_cast<TextLayer*>(m_rootLayer->sublayerNamed(name));
}

void VKSelectionsViewController::setTextField(const QString& name, const QString& text, bool hidden)
{
    if (TextLayer* layer = textLayerNamed(name)) {
        layer->setString(text);
        layer->setHidden(hidden);
    }
}

void VKSelectionsViewController::setFieldHidden(const QString& name, bool hidden)
{
    if (Layer* layer = m_rootLayer->sublayerNamed(name))
        layer->setHidden(hidden);
}

double VKSelectionsViewController::pixelRatio() const
{
    // The view can be deleted before the panel; sizes are then taken at one pixel per unit.
    return m_view ? m_view->devicePixelRatioF() : 1.0;
}

#include "moc_VKSelectionsViewController.cpp"
