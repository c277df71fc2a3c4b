/*
 * Builds the layer tree and the ring of columns of a results wheel, hooks them to a view,
 * notifications and two timers, and translates between counts, layers, items and widget points. A
 * count is split into column and row, the column wraps round the ring, and the row picks the slot
 * whose first child shows the result; a hit test runs the other way, from a point up to a doc
 * layer and its stored count. The tree must exist before setWheelDiameter runs, and the
 * perspective needs the diameter that method settles on.
 */
#include "wheel/ZBCAController.h"

#include "platform/layers/ConstraintLayoutManager.h"
#include "platform/layers/LayerHostWidget.h"
#include "platform/layers/LayerTransaction.h"
#include "platform/layers/TextLayer.h"
#include "platform/notifications/NotificationCenter.h"
#include "platform/strings/StringTables.h"
#include "wheel/ZBCAImageLayout.h"

#include <QGuiApplication>
#include <QPalette>
#include <QScreen>

#include <array>
#include <cmath>

namespace {

using A = ConstraintAttribute;

LayerConstraint toSuper(A attribute, A source, double offset = 0.0)
{
    return LayerConstraint::make(attribute, LayerConstraint::superlayer(), source, offset);
}

void fillSuperlayer(Layer& layer)
{
    for (A a : {A::MinX, A::MaxX, A::MinY, A::MaxY})
        layer.addConstraint(toSuper(a, a));
}

std::shared_ptr<TextLayer> titleLayer(const QString& name, double size, const QColor& colour, const QString& key,
                                      TextLayer::Alignment alignment = TextLayer::Alignment::Left)
{
    auto layer = TextLayer::create(name);
    layer->setForegroundColor(colour);
    layer->setFontSize(size);
    layer->setAlignmentMode(alignment);
    if (!key.isEmpty())
        layer->setString(StringTables::stringIfPresent(key, QString::fromUtf16(StringTables::kDefaultTable)));
    return layer;
}

double screenWidthFor(LayerHostWidget* view)
{
    QScreen* screen = view ? view->screen() : QGuiApplication::primaryScreen();
    return screen ? screen->geometry().width() : 1440.0;
}

} // namespace

ZBCAController::ZBCAController(LayerHostWidget* view, double screenWidth, QObject* parent)
    : QObject(parent), m_view(view)
{
    m_selectionAnimation = selectionAnimation(2.5f, 0.94f, 0.25f);
    auto& center = NotificationCenter::defaultCenter();
    m_observerTokens.append(center.addObserver(ZBNotificationDocMetaChanged, {}, [this](const Notification& n) {
        docMetaChanged(n.object.toString());
    }, this));
    buildLayerTree();
    // Watches this wheel's own body layer, which buildLayerTree has just made, so a change of rows
    // in another wheel does not stop this one.
    m_observerTokens.append(center.addObserver(ZBNotificationNumRowsInWheelChanged, wheelLayerObject(m_bodyLayer.get()),
                                               [this](const Notification&) { numRowsChanged(); }, this));
    setWheelDiameter((screenWidth > 0 ? screenWidth : screenWidthFor(view)) * 1.5, QSizeF(kThumbWidth, kThumbHeight));
    m_partialSublayerTransform = QMatrix4x4();
    // Gives w = 1 - z / (0.7 diameters). The translation is multiplied on the right, so points are
    // first pushed half a diameter away: a point half a diameter in front of the axis comes to z 0
    // and keeps its size, while the axis gets w 1.71 and shrinks to about 0.58. In the other order
    // the axis would keep its size and the front would be magnified 3.5 times.
    m_partialSublayerTransform(3, 2) = -1.0f / float(m_wheelDiameter * 0.7);
    m_partialSublayerTransform.translate(0, 0, float(-m_wheelDiameter * 0.5));
    m_bodyLayer->setSublayerTransform(m_partialSublayerTransform);
    if (m_view) {
        m_view->setRootLayer(m_rootLayer);
        // A spinning wheel redraws every column each frame: on a dense screen only frames drawn at
        // one pixel per point keep up with the display.
        m_view->setMovingFrameDensity(MovingFrameDensity::OnePixelPerPoint);
    }

    m_targetScrollPositionLayer = Layer::create(QStringLiteral("targetScrollPositionLayer"));
    m_targetScrollPositionLayer->setBounds(QRectF(0, 0, kTargetMarkerWidth, 24));
    m_targetScrollPositionLayer->setCornerRadius(12);
    m_targetScrollPositionLayer->setBackgroundColor(color(3));
    m_scrollPositionLayer = Layer::create(QStringLiteral("scroller"));
    m_scrollPositionLayer->setBounds(QRectF(0, 0, 8, 4));
    m_scrollPositionLayer->setBackgroundColor(color(4));
    // The markers stand on the bottom edge (y 0) rather than straddle it.
    for (Layer* marker : {m_targetScrollPositionLayer.get(), m_scrollPositionLayer.get()})
        marker->setAnchorPoint(QPointF(0.5, 0.0));
    m_containerLayer->addSublayer(m_targetScrollPositionLayer);
    m_containerLayer->addSublayer(m_scrollPositionLayer);

    m_updateImagesTimer.setTimerType(Qt::PreciseTimer);
    m_updateImagesTimer.setInterval(int(std::lround(kUpdateImagesInterval * 1000.0)));
    connect(&m_updateImagesTimer, &QTimer::timeout, this, &ZBCAController::timedPass);
    m_updateImagesTimer.start();
    m_passSoonTimer.setSingleShot(true);
    m_passSoonTimer.setInterval(0);
    connect(&m_passSoonTimer, &QTimer::timeout, this, &ZBCAController::timedPass);
    if (m_view)
        m_view->installEventFilter(this);
}

ZBCAController::~ZBCAController()
{
    if (m_view)
        m_view->removeEventFilter(this);
    m_updateImagesTimer.stop();
    m_passSoonTimer.stop();
    m_bodyLayer->setSublayers({});
    // The body layer holds a bare pointer to this object, and shared ownership can keep the layer
    // alive longer than the controller, so the pointer is cleared.
    m_bodyLayer->setValueForKey(QVariant(), QStringLiteral("ZBCAController"));
    for (int token : std::as_const(m_observerTokens))
        NotificationCenter::defaultCenter().removeObserver(token);
    if (m_view && m_view->rootLayer() == m_rootLayer)
        m_view->setRootLayer(nullptr);
}

void ZBCAController::buildLayerTree()
{
    LayerTransaction::Scope noActions(true);
    const QColor faint = QColor::fromRgbF(0, 0, 0, 0.1f);
    const QColor stronger = QColor::fromRgbF(0, 0, 0, 0.3f);
    const QString s = LayerConstraint::superlayer();

    m_rootLayer = Layer::create();
    m_rootLayer->setLayoutManager(ConstraintLayoutManager::shared());
    m_rootLayer->setBackgroundColor(ZBCAImageLayout::resultsBackgroundColour());

    m_statusLayer = titleLayer(QStringLiteral("statusLayer"), 58, faint, QStringLiteral("VKResultsStatusNoImagesFound"));
    m_statusLayer->addConstraint(toSuper(A::MidX, A::MidX));
    m_statusLayer->addConstraint(toSuper(A::MidY, A::MidY));
    m_statusLayer->setHidden(true);
    m_rootLayer->addSublayer(m_statusLayer);

    m_startLayer = Layer::create(QStringLiteral("startLayer"));
    fillSuperlayer(*m_startLayer);
    m_startLayer->setHidden(true);
    m_startLayer->setLayoutManager(ConstraintLayoutManager::shared());
    m_startTitleLayer = titleLayer(QStringLiteral("startTitleLayer"), 58, faint, QStringLiteral("VKResultsStatusSearching"),
                                   TextLayer::Alignment::Right);
    m_startTitleLayer->addConstraint(toSuper(A::MaxX, A::MidX, -150));
    m_startTitleLayer->addConstraint(toSuper(A::MidY, A::MidY, 20));
    m_startDescriptionLayer = titleLayer(QStringLiteral("startDescriptionLayer"), 12, stronger, {}, TextLayer::Alignment::Right);
    // Constraints find a sibling by its name, so this string must match the name the title layer
    // was created with.
    m_startDescriptionLayer->addConstraint(LayerConstraint::make(A::MaxX, QStringLiteral("startTitleLayer"), A::MaxX));
    m_startDescriptionLayer->addConstraint(LayerConstraint::make(A::MaxY, QStringLiteral("startTitleLayer"), A::MinY, 5));
    m_startLayer->addSublayer(m_startTitleLayer);
    m_startLayer->addSublayer(m_startDescriptionLayer);
    m_rootLayer->addSublayer(m_startLayer);

    m_endLayer = Layer::create(QStringLiteral("endLayer"));
    fillSuperlayer(*m_endLayer);
    m_endLayer->setHidden(true);
    m_endLayer->setLayoutManager(ConstraintLayoutManager::shared());
    m_endTitleLayer = titleLayer(QStringLiteral("endTitleLayer"), 58, faint, QStringLiteral("VKResultsEndTitle"));
    m_endTitleLayer->addConstraint(toSuper(A::MinX, A::MidX, 150));
    m_endTitleLayer->addConstraint(toSuper(A::MidY, A::MidY, 20));
    m_endDescriptionLayer = titleLayer(QStringLiteral("endDescriptionLayer"), 12, stronger, {});
    m_endDescriptionLayer->addConstraint(LayerConstraint::make(A::MinX, QStringLiteral("endTitleLayer"), A::MinX));
    m_endDescriptionLayer->addConstraint(LayerConstraint::make(A::MaxY, QStringLiteral("endTitleLayer"), A::MinY, 5));
    m_endLayer->addSublayer(m_endTitleLayer);
    m_endLayer->addSublayer(m_endDescriptionLayer);
    m_rootLayer->addSublayer(m_endLayer);

    m_containerLayer = Layer::create(QStringLiteral("containerLayer"));
    for (A a : {A::MidX, A::MidY, A::Width, A::Height})
        m_containerLayer->addConstraint(toSuper(a, a));
    // The body follows the container's size, as an autoresizing layer would.
    m_containerLayer->setLayoutManager(ConstraintLayoutManager::shared());
    m_rootLayer->addSublayer(m_containerLayer);

    m_bodyLayer = Layer::create(QStringLiteral("bodyLayer"));
    fillSuperlayer(*m_bodyLayer);
    m_bodyLayer->setValueForKey(QVariant::fromValue<QObject*>(this), QStringLiteral("ZBCAController"));
    m_bodyLayer->setLayoutManager(ZBCAImageLayout::layoutManager());
    m_containerLayer->addSublayer(m_bodyLayer);
}

// Fits a whole, even number of columns round the wheel, then adjusts the diameter to them. With
// 200 point thumbnails and 20 points of spacing a column takes 220; a diameter of 2160 has room
// for 30.8, so 30 columns are used and the diameter becomes 6600 / pi, about 2101. From 2880 come
// 41, made 42, and the wheel grows to about 2941. The width of size must be above 0.
void ZBCAController::setWheelDiameter(double diameter, QSizeF size)
{
    m_imageSize = QSizeF(float(size.width()), float(size.height()));
    m_spacing = QSizeF(float(size.width() * kSpacingFraction), float(size.height() * kSpacingFraction));
    const double columnWidth = float(m_imageSize.width()) + float(m_spacing.width());
    m_numColumnsPerWheel = int(diameter * M_PI / columnWidth);
    if (m_numColumnsPerWheel % 2 != 0)
        ++m_numColumnsPerWheel;
    // The circumference is now exactly columns times width, so the last column meets the first
    // without a gap or an overlap.
    m_wheelDiameter = double(float(m_numColumnsPerWheel) * float(columnWidth)) / M_PI;
    setResultsArray({});
    m_firstDocInArray = 0;
    createColumnLayerWheel();
}

void ZBCAController::createColumnLayerWheel()
{
    m_wheel.clear();
    for (int i = 0; i < m_numColumnsPerWheel; ++i)
        m_wheel.push_back(columnLayer());
    m_bodyLayer->setSublayers(m_wheel);
}

ZBCAController::LayerPtr ZBCAController::columnLayer() const
{
    auto column = Layer::create(QStringLiteral("column"));
    column->setBounds(QRectF(QPointF(0, 0), m_imageSize));
    // A column on the far side turns its back to the viewer and is not drawn, so it does not show
    // through the gaps at the front.
    column->setDoubleSided(false);
    return column;
}

// Counts the rows that fit with spacing above, below and between them: a height of 700 gives (700
// - 20) / 220, so 3 rows. The result is at least 1, even before the body has been laid out,
// because other methods divide by it.
int ZBCAController::numRows() const
{
    const float height = float(m_bodyLayer->bounds().height());
    const int rows = int((height - float(m_spacing.height())) / (float(m_imageSize.height()) + float(m_spacing.height())));
    return std::max(rows, 1);
}

double ZBCAController::numVisibleDocs() const
{
    return numRows() * m_numColumnsPerWheel * 0.5;
}

// One full turn of the wheel in results: 3 rows by 30 columns make 90. Counts this far apart share
// a slot.
double ZBCAController::slotCount() const
{
    return double(numRows()) * double(m_numColumnsPerWheel);
}

int ZBCAController::itemNumberToRow(int count, int* column) const
{
    const int rows = numRows();
    // Floor rather than integer division, which would round towards 0: with 3 rows, count -1 falls
    // in column -1, row 2, and count 7 in column 2, row 1.
    const int c = int(std::floor(double(count) / double(rows)));
    if (column)
        *column = c;
    const int row = count - c * rows;
    return row < 0 ? row + rows : row;
}

Layer* ZBCAController::getColumnLayer(int column) const
{
    if (m_wheel.empty())
        return nullptr;
    const int n = int(m_wheel.size());
    // The second remainder brings negative columns into range: of 30 columns, -1 gives 29 and 31
    // gives 1.
    return m_wheel[size_t(((column % n) + n) % n)].get();
}

Layer* ZBCAController::docLayerAtCount(int count) const
{
    int column = 0;
    const int row = itemNumberToRow(count, &column);
    Layer* columnLayer = getColumnLayer(column);
    if (!columnLayer || int(columnLayer->sublayers().size()) <= row)
        return nullptr;
    const Layer& slot = *columnLayer->sublayers()[size_t(row)];
    return slot.sublayers().empty() ? nullptr : slot.sublayers().front().get();
}

ZBCAImagePtr ZBCAController::docFromDocLayer(const Layer* layer)
{
    if (!layer)
        return nullptr;
    // The layer carries the absolute count it shows. A layer without that value reads as 0, so
    // pass doc layers only.
    return docAtCount(layer->valueForKey(QStringLiteral("docNumber")).toInt());
}

QPointF ZBCAController::toLayerPoint(QPointF point, const Layer* layer) const
{
    const QPointF inRoot = m_view ? m_view->toLayerPoint(point) : QPointF(point.x(), m_rootLayer->bounds().height() - point.y());
    // The presentation tree is used so that a point on a turning wheel meets what is drawn at this
    // moment. Without a view only y is flipped: 10 in a root 600 high becomes 590.
    return layer->convertPointFrom(inRoot, m_rootLayer.get(), LayerTree::Presentation);
}

Layer* ZBCAController::layerAtPoint(QPointF point) const
{
    // Pending layout must be done first, or the test would run against old frames. The search
    // starts at the container, so the status, start and end layers beside it are never hit.
    m_rootLayer->layoutIfNeeded();
    return m_containerLayer->hitTest(toLayerPoint(point, m_containerLayer.get()), LayerTree::Presentation);
}

Layer* ZBCAController::docLayerAtPoint(QPointF point) const
{
    // The hit may be on a layer inside the thumbnail, so the search climbs; from a marker or a gap
    // it passes the root and gives nullptr.
    for (Layer* layer = layerAtPoint(point); layer; layer = layer->superlayer()) {
        if (layer->name() == QLatin1String("doc"))
            return layer;
    }
    return nullptr;
}

ZBCAImagePtr ZBCAController::docAtPoint(QPointF point)
{
    return docFromDocLayer(docLayerAtPoint(point));
}

QRectF ZBCAController::approxRectForItem(const ZBCAImagePtr& item)
{
    const double c = centralDocPositionNOW();
    const double n = slotCount();
    // Searches 0.3 of a turn to each side. The span stays under one turn, so no two counts tried
    // share a slot. With 90 slots and the centre at 100 it tries 73 to 126.
    for (int count = int(c - 0.3 * n); count < int(c + 0.3 * n); ++count) {
        if (item && docAtCount(count) == item) {
            Layer* layer = docLayerAtCount(count);
            return layer ? layer->convertRectTo(layer->bounds(), m_bodyLayer.get(), LayerTree::Presentation) : QRectF();
        }
    }
    return QRectF();
}

QPointF ZBCAController::bottomMiddleForItem(const ZBCAImagePtr& item)
{
    const double c = centralDocPositionNOW();
    const double n = slotCount();
    for (int count = int(c - 0.3 * n); count < int(c + 0.3 * n); ++count) {
        if (item && docAtCount(count) == item) {
            Layer* layer = docLayerAtCount(count);
            if (!layer)
                return QPointF();
            const QRectF b = layer->bounds();
            return layer->convertPointTo(QPointF(b.x() + b.width() / 2, b.y()), m_bodyLayer.get(), LayerTree::Presentation);
        }
    }
    return QPointF();
}

QColor ZBCAController::color(int index)
{
    // Made on the first call and kept: a later change of the palette does not reach colour 6.
    static const auto* colours = [] {
        const QColor highlight = QGuiApplication::palette().color(QPalette::Highlight).toRgb();
        // Moves a channel a third of the way to white: 0 becomes 0.33, 0.7 becomes 0.8 and 1 stays
        // 1.
        const auto lighten = [](float c) { return (2.0f * c + 1.0f) / 3.0f; };
        return new std::array<QColor, 7>{
            QColor::fromRgbF(1, 1, 1, 1),
            QColor::fromRgbF(0, 0, 0, 1),
            QColor::fromRgbF(0.5f, 0.5f, 0.5f, 1),
            QColor::fromRgbF(0.8f, 0.8f, 0.8f, 1),
            QColor::fromRgbF(0.5f, 0.5f, 0, 1),
            QColor::fromRgbF(0, 0, 0, 0),
            QColor::fromRgbF(lighten(highlight.redF()), lighten(highlight.greenF()), lighten(highlight.blueF()), 1),
        };
    }();
    Q_ASSERT_X(index >= 0 && index < 7, "ZBCAController::color", "index outside 0 to 6");
    return (*colours)[size_t(std::clamp(index, 0, 6))];
}

#include "moc_ZBCAController.cpp"
