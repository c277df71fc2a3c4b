#pragma once

// The selections panel of a browser window: what is selected on the results wheel. Nothing
// selected: a large text that says so. One result: its image as large as the panel allows, with
// its name, download origin, tags, keywords, rating, pixel size and a column of colour swatches
// of its palette. Several: their thumbnails side by side, each slightly tilted, with the count and
// the tags and keywords they share.
//
// Everything is drawn on layers in one VKSelectionsView, which the panel makes and the window
// places (the window's widget tree owns it once placed; the panel deletes it when it goes first).
// The panel follows the wheel's selection, reloads when a selected file's facts change, loads its
// large images through a cache of its own on the window's request queue and its thumbnails through
// the window's thumbnail cache, and preloads the large images of the single selection's neighbours.
//
// The window (VKSelectionsWindow) is borrowed and must outlive the panel. Main thread only.

#include "platform/layers/Layer.h"
#include "selections/VKSelectionsView.h"
#include "wheel/ZBCAImage.h"

#include <QImage>
#include <QList>
#include <QMatrix4x4>
#include <QObject>
#include <QPointer>
#include <QSizeF>
#include <QString>

#include <array>
#include <memory>

class QRandomGenerator;
class TextLayer;
class VKLargeImageCache;
class VKSelectionsView;
class VKSelectionsWindow;
class ZBCAController;

// Posted by the results section when the facts of its selected results were read again.
inline constexpr char ZBNotificationSelectionDataChanged[] = "ZBNotificationSelectionDataChanged";

// random, when given, makes the thumbnails' tilt (the panel does not own it); the screens' pixel
// sizes, when given, stand in for the machine's in limiting the images asked for.
struct VKSelectionsPanelOptions {
    QRandomGenerator* random = nullptr;
    QList<QSizeF> screenSizes;
};

class VKSelectionsViewController : public QObject {
    Q_OBJECT
public:
    using LayerPtr = std::shared_ptr<Layer>;

    static constexpr float kPriorityBoost = 150.0f;
    static constexpr int kPreloadThisMany = 6;
    static constexpr double kImageMargin = 20.0;
    static constexpr double kImageGapBetweenImages = 150.0;
    static constexpr double kImageWidth = 200.0;
    static constexpr double kTextMargin = 5.0;
    static constexpr double kSwatchMargin = 5.0;
    static constexpr double kSwatchGap = 3.0;
    static constexpr double kSwatchHeight = 15.0;
    static constexpr double kSwatchWidth = 40.0;
    static constexpr int kSwatchCount = 16;
    // Preloading stops while auto-select turns the wheel at least this fast (results a second).
    static constexpr double kPreloadMaxSpinRate = 12.0;

    VKSelectionsViewController(VKSelectionsWindow* browserWindowController, QWidget* parentWidget = nullptr,
                               VKSelectionsPanelOptions options = VKSelectionsPanelOptions());
    ~VKSelectionsViewController() override;

    VKSelectionsWindow* browserWindowController() const { return m_window; }
    VKSelectionsView* view() const { return m_view; }

    // Whether a single selection shows its texts and swatches; true at first.
    bool showInfoFields() const { return m_showInfoFields; }
    void setShowInfoFields(bool show);
    // The image path of the image now in the single layer; empty when none.
    QString singleSelectionImageURL() const { return m_singleSelectionImageURL; }
    void setSingleSelectionImageURL(const QString& url) { m_singleSelectionImageURL = url; }

    // --- Following the wheel ---
    void updateSelections();
    void updateFieldsForNoSelections();
    void updateFieldsForSingleSelection();
    void updateFieldsForMultipleSelections();
    void showHideFieldsForSingleSelection();
    // With a single selection, its swatches again (the palette section's colours changed).
    void updateSelectionsForNewPalette();
    // The view's size changed: a larger image of the single selection when the panel grew.
    void selectionsViewSizeChanged();
    QSizeF reduceFullResolutionIfNecc(QSizeF size) const;
    // The hover's hook for enlarging a result; shows nothing.
    void enlargeDoc(const ZBCAImagePtr&) {}

    // --- Layers and results ---
    ZBCAImagePtr selectionForImageLayer(const Layer* layer) const;
    Layer* imageLayerForSelection(const ZBCAImagePtr& item) const;
    // The current selection of the wheel (empty without one).
    QList<ZBCAImagePtr> currentSelections() const;

    // --- Images ---
    // The image of item at size (pixels) from the window's thumbnail cache for a thumbnail, else
    // from the panel's own cache; a placeholder or null until it arrives, then imageLoaded.
    QImage requestImage(const ZBCAImagePtr& item, QSizeF size, float priority);
    // An image the caches were asked for has arrived (its full image path, with the size).
    void imageLoaded(const QString& fullImagePath);

    // --- Swatches ---
    // The swatches of item's palette in the column; nullptr or no palette hides them all.
    void showSwatchesForResultItem(const ZBCAImagePtr& item);
    void selectSwatchLayer(Layer* swatch);
    void showSwatchLayer(Layer* swatch);
    void hideSwatchLayer(Layer* swatch);

    // A tilt clockwise by up to half a radian, from the panel's random numbers.
    QMatrix4x4 wobbleTransform();

    // --- The layer tree, for the view and for looking at ---
    Layer* rootLayer() const { return m_rootLayer.get(); }
    Layer* singleSelectionLayer() const { return m_singleSelectionLayer.get(); }
    Layer* multipleSelectionsContainer() const { return m_multipleSelectionsContainer.get(); }
    Layer* paletteHolder() const { return m_paletteHolder.get(); }
    const std::array<LayerPtr, kSwatchCount>& paletteLayers() const { return m_paletteLayers; }
    const QList<LayerPtr>& imageLayers() const { return m_imageLayers; }
    TextLayer* textLayerNamed(const QString& name) const;
    const std::shared_ptr<VKLargeImageCache>& imageCache() const { return m_imageCache; }
    QSizeF maxImageSizeNeeded() const { return _maxImageSizeNeeded; }

private:
    class Arrivals;

    void awakeFromNib();
    void buildTextLayers();
    void buildPaletteColumn();
    void observeNotifications();
    void docMetaFinishedChanging(const QVariant& object);
    void removeAllImageLayers();
    LayerPtr makeImageLayer(const ZBCAImagePtr& item);
    void setThumbnail(Layer& layer, const QImage& image);
    void setSingleImage(const QImage& image, const QString& url);
    void preloadNeighbours(QSizeF size);
    void setTextField(const QString& name, const QString& text, bool hidden);
    void setFieldHidden(const QString& name, bool hidden);
    double pixelRatio() const;

    VKSelectionsWindow* m_window = nullptr;
    QPointer<ZBCAController> caController;
    QPointer<VKSelectionsView> m_view;
    LayerPtr m_rootLayer;
    LayerPtr m_paletteHolder;
    std::array<LayerPtr, kSwatchCount> m_paletteLayers;
    LayerPtr m_multipleSelectionsContainer;
    QList<LayerPtr> m_imageLayers;
    LayerPtr m_singleSelectionLayer;
    QString m_singleSelectionImageURL;
    std::shared_ptr<VKLargeImageCache> m_imageCache;
    bool m_showInfoFields = true;
    QSizeF _maxImageSizeNeeded;
    QRandomGenerator* m_random = nullptr;
    std::shared_ptr<Arrivals> m_arrivals;
    QList<int> m_observerTokens;
};
