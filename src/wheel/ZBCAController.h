#pragma once

// The controller of one results wheel: a cylinder of columns of thumbnails seen in perspective
// and turned about its vertical axis so that any result can face the viewer.
//
// It builds the wheel's layer tree in its view, keeps the geometry (columns, diameter, rows),
// maps counts (absolute result indices) to slots and items, holds the paged window of loaded
// results and tells the results section what to load next ("needNewDataNotification"), spins
// and cruises the wheel with keyframe animations read back through the presentation tree, keeps
// the selection, auto-select and hover, and refills the slots every kUpdateImagesInterval.
//
// Points are in the view's widget coordinates (y downwards). Main thread only.

#include "changelog/ZBEngineMessage.h"
#include "platform/layers/KeyframeAnimation.h"
#include "platform/layers/Layer.h"
#include "wheel/ZBCAImage.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <array>
#include <optional>

class LayerHostWidget;
class TextLayer;

constexpr float kThumbWidth = 200.0f;
constexpr float kThumbHeight = 200.0f;
constexpr double kSpacingFraction = 0.1;
constexpr double kUpdateImagesInterval = 0.07431380490396798;
constexpr float kCacheSize = 2.5f;
constexpr float kReorderWhenWeGetNearToEdgeFraction = 0.25f;

inline const QString kNeedNewDataNotification = QStringLiteral("needNewDataNotification");

// Key codes of the selection moves.
constexpr int kUpArrowFunctionKey = 0xF700;
constexpr int kDownArrowFunctionKey = 0xF701;
constexpr int kLeftArrowFunctionKey = 0xF702;
constexpr int kRightArrowFunctionKey = 0xF703;
constexpr int kPrevFunctionKey = 0xF73F;
constexpr int kNextFunctionKey = 0xF740;

class ZBCAController : public QObject {
    Q_OBJECT
public:
    using LayerPtr = std::shared_ptr<Layer>;
    struct Range {
        quint32 location = 0;
        quint32 length = 0;
    };

    // Builds the wheel in view. screenWidth sizes the wheel (diameter 1.5 times it); 0 takes the
    // width of the screen the view is on.
    explicit ZBCAController(LayerHostWidget* view, double screenWidth = 0.0, QObject* parent = nullptr);
    ~ZBCAController() override;

    // --- Layer tree and geometry ---
    void setWheelDiameter(double diameter, QSizeF imageSize);
    void createColumnLayerWheel();
    LayerPtr columnLayer() const;
    int numRows() const;
    double numVisibleDocs() const;
    int numColumnsPerWheel() const { return m_numColumnsPerWheel; }
    double wheelDiameter() const { return m_wheelDiameter; }
    QSizeF imageSize() const { return m_imageSize; }
    QSizeF spacing() const { return m_spacing; }
    const std::vector<LayerPtr>& wheel() const { return m_wheel; }
    Layer* rootLayer() const { return m_rootLayer.get(); }
    Layer* bodyLayer() const { return m_bodyLayer.get(); }
    TextLayer* statusLayer() const { return m_statusLayer.get(); }
    Layer* startLayer() const { return m_startLayer.get(); }
    TextLayer* startTitleLayer() const { return m_startTitleLayer.get(); }
    TextLayer* startDescriptionLayer() const { return m_startDescriptionLayer.get(); }
    Layer* endLayer() const { return m_endLayer.get(); }
    TextLayer* endTitleLayer() const { return m_endTitleLayer.get(); }
    TextLayer* endDescriptionLayer() const { return m_endDescriptionLayer.get(); }
    Layer* scrollPositionLayer() const { return m_scrollPositionLayer.get(); }
    Layer* targetScrollPositionLayer() const { return m_targetScrollPositionLayer.get(); }
    QMatrix4x4 partialSublayerTransform() const { return m_partialSublayerTransform; }
    // Returns the row and stores the column of a count; counts below 0 fall in the columns before 0.
    int itemNumberToRow(int count, int* column) const;
    Layer* getColumnLayer(int column) const;
    // The "doc" layer of the slot that shows count; nullptr before the slots are built.
    Layer* docLayerAtCount(int count) const;
    ZBCAImagePtr docFromDocLayer(const Layer* layer);
    Layer* layerAtPoint(QPointF point) const;
    Layer* docLayerAtPoint(QPointF point) const;
    ZBCAImagePtr docAtPoint(QPointF point);
    // In the body layer's drawn coordinates; empty when the item is not near the front.
    QRectF approxRectForItem(const ZBCAImagePtr& item);
    QPointF bottomMiddleForItem(const ZBCAImagePtr& item);
    bool wantsReflectionLayer() const { return false; }
    // The shared colours 0 to 6 (6: the selection colour, lightened).
    static QColor color(int index);

    // --- Paged window ---
    void newResults(const QList<ZBCAImagePtr>& items, int firstDocInArray, int totalResultCount);
    void setResultsArray(const QList<ZBCAImagePtr>& items);
    // The loaded item shown at count, or nullptr; asks for new data near an inner edge of the
    // window (once per slot-update pass, however many slots ask).
    ZBCAImagePtr docAtCount(int count);
    Range rangeRequired() const;
    bool wouldBeBetterData(int first, int count) const;
    int docNumberInResultsOfDoc(const ZBCAImagePtr& item) const;
    ZBCAImagePtr docForPath(const QString& path) const;
    int numResultsShowing() const { return int(m_resultsArray.size()); }
    int firstDocInArray() const { return m_firstDocInArray; }
    int totalResultCount() const { return m_totalResultCount; }
    const QList<ZBCAImagePtr>& resultsArray() const { return m_resultsArray; }

    // --- Motion ---
    double centralDocPositionNOW() const;
    double constrainCentralDoc(double position) const;
    void updateCentralDoc(double position, bool fast);
    void moveCentralDoc(double delta, bool fast);
    void animateToTargetPosition(double position, bool fast);
    std::optional<KeyframeAnimation> wheelAnimation(double target, QList<double>& positions, bool fast) const;
    void cruise(double rate, double duration);
    std::optional<KeyframeAnimation> cruiseAnimation(QList<double>& positions, double rate, double duration) const;
    KeyframeAnimation scrollPositionAnimation(const QList<double>& positions, double duration) const;
    void stopAnimationsDeadInTracks();
    KeyframeAnimation instantWheelAnimation(double position) const;
    KeyframeAnimation instantScrollPositionAnimation(double position) const;
    void updateTargetScrollerPosition(double position);
    double currentTargetDoc() const;
    void updateCentralDocFromMouse(QPointF point);
    double spinRateDocsPerSecond() const;
    double spinRateColumsPerSecond() const;
    void setRealLayerRotationAndScrollPositionToMatchPresentation() {}

    // --- Selection, auto-select, hover ---
    QList<ZBCAImagePtr> currentSelections() const;
    QStringList currentSelectionPaths() const;
    int numberOfSelections() const { return int(m_selections.size()); }
    ZBCAImagePtr singleSelection() const;
    bool isSelected(const ZBCAImagePtr& item) const;
    void addSelections(const QList<ZBCAImagePtr>& items);
    void removeSelections(const QList<ZBCAImagePtr>& items);
    void setSelections(const QList<ZBCAImagePtr>& items, bool removeAutoSelect);
    void updateSelections();
    ZBCAImagePtr docNearSelections(int n) const;
    // Returns the count of the newly selected result, or -1 when nothing changed.
    int selectNextDocument(int keyCode);
    void selectFirstDocument();
    void selectLastDocument();
    bool limitMaxSelectionChangeRate() const { return false; }
    void selectCurrentCentralDoc();
    bool isAutoSelect() const { return m_autoSelect; }
    void setAutoSelect(bool autoSelect);
    void autoSelectImage();
    void jiggleItemAt(QPointF point);
    static KeyframeAnimation selectionAnimation(float amplitude, float tension, float duration);
    ZBCAImagePtr updateHoveredDoc(QPointF point);
    ZBCAImagePtr setHoveredOverLayer(Layer* layer);
    Layer* currentHoveredOverDocLayer() const { return m_currentHoveredOverDocLayer.get(); }

    // --- Slot filling ---
    void updateImages(bool force, bool recolour);
    // Device pixels per point that thumbnails are asked for at: the view's latest paint's.
    qreal thumbnailPixelRatio() const;
    bool setInfoFromDoc(const ZBCAImagePtr& item, Layer* docLayer, bool force);
    void updateSelectedStatus(const ZBCAImagePtr& item, Layer* docLayer);
    void updateTextColoursForDocLayer(Layer* docLayer);
    static void setString(const QString& string, Layer* textLayer);
    static bool stringsDifferent(const QString& one, const QString& two);
    void docMetaChanged(const QString& path);
    // The slot-update timer rests once a few of its passes in a row found nothing to do: nothing
    // moves, no slot changed, no image is on its way, auto-select is off. Motion, results,
    // selections, metadata changes and every paint of the view wake it.
    bool slotUpdatesResting() const { return !m_updateImagesTimer.isActive(); }
    void wakeSlotUpdates();
    // A pass as soon as the events at hand are handled, however many ask meanwhile: new results
    // and arrived thumbnails are shown then, not up to a timer interval later.
    void passSoon();

signals:
    void currentSelectionsWillChange();
    void currentSelectionsChanged();
    void autoSelectWillChange();
    void autoSelectChanged(bool autoSelect);
    // The resting slot-update timer runs again.
    void slotUpdatesWoke();
    // A paint of the view has just shown every slot's result with its own thumbnail, where the
    // pass before it still waited for one (or had no results). Said again only after another wait.
    void slotImagesPainted();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The named layers of one slot, found once after the slots are built, and what the last
    // pass showed there.
    struct Slot {
        Layer* doc = nullptr;
        Layer* image = nullptr;
        TextLayer* name = nullptr;
        TextLayer* hoveredName = nullptr;
        TextLayer* hoveredTags = nullptr;
        TextLayer* width = nullptr;
        TextLayer* height = nullptr;
        Layer* tagIndicator = nullptr;
        std::array<Layer*, 5> ratings{};
        int count = -1;
        std::weak_ptr<ZBCAImage> item;
        quint64 selectionGeneration = 0;
    };

    void buildLayerTree();
    void selectionsWillChange() { emit currentSelectionsWillChange(); }
    void selectionsDidChange()
    {
        ++m_selectionGeneration;
        wakeSlotUpdates();
        emit currentSelectionsChanged();
    }
    bool slotsCurrent() const;
    void collectSlots();
    Slot* slotAtCount(int count);
    Slot* slotOfDocLayer(const Layer* doc);
    bool fillSlot(Slot& slot, const ZBCAImagePtr& item, bool force);
    void showSelectedState(Slot& slot, const ZBCAImagePtr& item);
    void numRowsChanged();
    void timedPass();
    double slotCount() const;
    // The markers' centres run along the container's width inset by half the target marker, so
    // at the first and the last result both markers lie wholly inside the view.
    static constexpr double kTargetMarkerWidth = 60.0;
    double markerX(double position) const;
    double markerX(double position, const QRectF& container) const;
    double positionAtMarkerX(double x, const QRectF& container) const;
    void requestNewData();
    int reorderMargin() const;
    bool showsTagIndicator(const ZBCAImagePtr& item) const;
    QPointF toLayerPoint(QPointF point, const Layer* layer) const;

    QPointer<LayerHostWidget> m_view;
    LayerPtr m_rootLayer;
    std::shared_ptr<TextLayer> m_statusLayer;
    LayerPtr m_startLayer;
    std::shared_ptr<TextLayer> m_startTitleLayer, m_startDescriptionLayer;
    LayerPtr m_endLayer;
    std::shared_ptr<TextLayer> m_endTitleLayer, m_endDescriptionLayer;
    LayerPtr m_containerLayer;
    LayerPtr m_bodyLayer;
    LayerPtr m_scrollPositionLayer;
    LayerPtr m_targetScrollPositionLayer;
    QMatrix4x4 m_partialSublayerTransform;

    QList<ZBCAImagePtr> m_resultsArray;
    int m_firstDocInArray = 0;
    int m_totalResultCount = 0;
    // Each loaded item's path to its index in m_resultsArray (the last of a path held twice).
    QHash<QString, int> _docNumberInResultsDict;

    int m_numColumnsPerWheel = 0;
    double m_wheelDiameter = 0.0;
    QSizeF m_imageSize;
    QSizeF m_spacing;
    std::vector<LayerPtr> m_wheel;

    QHash<QString, ZBCAImagePtr> m_selections;
    KeyframeAnimation m_selectionAnimation;
    bool m_autoSelect = false;
    double m_previousCentralDoc = 0.0;
    LayerPtr m_currentHoveredOverDocLayer;

    std::vector<Slot> m_slots; // column x numRows + row
    quint64 m_selectionGeneration = 1;
    qreal m_thumbnailPixelRatio = 1.0;
    double m_centralDocAtLastUpdateImagesCall = 0.0;
    double m_timeAtLastUpdateImagesCall = 0.0;
    int m_passDepth = 0;
    bool m_needNewDataInPass = false;
    bool m_lastPassIdle = false;
    bool m_slotImagesFilled = false;
    bool m_slotImagesToReport = false;
    int m_idlePasses = 0;
    quint64 m_selectionGenerationAtLastPass = 0;
    QTimer m_updateImagesTimer;
    QTimer m_passSoonTimer;
    QList<int> m_observerTokens;
};
