// The results view: the wheel it hosts, hover, and file drags out of it.

#include "results/VKResultsView.h"

#include "results/VKResultsSectionViewController.h"
#include "results/VKResultsWindow.h"
#include "wheel/ZBCAController.h"

#include <QDrag>
#include <QMimeData>
#include <QPixmap>
#include <QUrl>

VKResultsView::VKResultsView(VKResultsSectionViewController* sectionViewController, double screenWidth, QWidget* parent)
    : LayerHostWidget(parent)
    , m_sectionViewController(sectionViewController)
{
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    m_caController = std::make_unique<ZBCAController>(this, screenWidth);
    m_hoverTimer.setInterval(kHoverIntervalMs);
    // Leaving the view only clears _mouseInside; the next tick then stops the timer without
    // looking anything up.
    connect(&m_hoverTimer, &QTimer::timeout, this, [this] {
        if (!_mouseInside) {
            m_hoverTimer.stop();
            return;
        }
        updateHoveredDoc();
    });
    // Offers copy, move and link, with copy as the default; setDragRunner() replaces it.
    m_dragRunner = [](QDrag& drag) { drag.exec(Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, Qt::CopyAction); };
}

// Defined here because the header only forward-declares ZBCAController, and the unique_ptr needs
// the complete type to delete it.
VKResultsView::~VKResultsView() = default;

void VKResultsView::startCruisingWithRate(double rate)
{
    m_caController->cruise(rate, kCruiseSeconds);
}

VKResultItemPtr VKResultsView::docAtPoint(QPointF point) const
{
    // The cast gives null both for no document and for one that is not a VKResultItem.
    return std::dynamic_pointer_cast<VKResultItem>(m_caController->docAtPoint(point));
}

void VKResultsView::resizeEvent(QResizeEvent* event)
{
    LayerHostWidget::resizeEvent(event);
    m_caController->stopAnimationsDeadInTracks();
}

// --- Hover ---

void VKResultsView::enterEvent(QEnterEvent* event)
{
    LayerHostWidget::enterEvent(event);
    _mouseInside = true;
    m_mousePosition = event->position();
    m_hoverTimer.start();
}

void VKResultsView::leaveEvent(QEvent* event)
{
    LayerHostWidget::leaveEvent(event);
    _hoveredDoc.reset();
    _mouseInside = false;
}

// Driven by the hover timer rather than by mouse moves, so a result that turns under a resting
// pointer is noticed too.
void VKResultsView::updateHoveredDoc()
{
    // An empty optional equals no position, so this holds updates back only after
    // stopHoveringDirective(), and only while the pointer rests where it was then.
    if (_mouseBaseAtLastStopHoveringDirective == m_mousePosition)
        return;
    const auto item = std::dynamic_pointer_cast<VKResultItem>(m_caController->updateHoveredDoc(m_mousePosition));
    const QString path = item ? item->filePath() : QString();
    const QString hoveredPath = _hoveredDoc ? _hoveredDoc->filePath() : QString();
    // Compared by path, not by pointer: a different item object for the same file leaves the path
    // bar alone and the earlier item in _hoveredDoc.
    if (item && _hoveredDoc && path == hoveredPath)
        return;
    if (!item && !_hoveredDoc)
        return;
    _hoveredDoc = item;
    if (VKResultsWindow* window = m_sectionViewController ? m_sectionViewController->browserWindowController() : nullptr)
        window->showPathStatus(path);
}

void VKResultsView::stopHoveringDirective()
{
    // Recorded before the early return, so that hovering is held off even when no result is
    // hovered now; otherwise the next tick could pick one up.
    _mouseBaseAtLastStopHoveringDirective = m_mousePosition;
    if (!_hoveredDoc)
        return;
    _hoveredDoc.reset();
    // A point outside the view, to make the wheel drop its own hover as well.
    m_caController->updateHoveredDoc(QPointF(-100, -100));
    if (VKResultsWindow* window = m_sectionViewController ? m_sectionViewController->browserWindowController() : nullptr)
        window->showPathStatus(QString());
    // Until the pointer moves: a key move should not leave it standing over a result.
    setCursor(Qt::BlankCursor);
}

// --- Dragging files out ---

bool VKResultsView::passedDragThreshold(QPointF startPoint, QPointF point)
{
    // The union of the 1 x 1 squares at both points is 5 wide or high.
    return std::abs(point.x() - startPoint.x()) + 1.0 >= 5.0 || std::abs(point.y() - startPoint.y()) + 1.0 >= 5.0;
}

// The caller owns the returned drag, and the drag owns its mime data. A null item still gives a
// drag of the files, only without a picture.
std::unique_ptr<QDrag> VKResultsView::dragForDocuments(const QList<VKResultItemPtr>& items, QWidget* source,
                                                       const VKResultItemPtr& item, QSizeF size, QPointF startPoint,
                                                       QPointF point)
{
    // Tested before anything is allocated. From x = 10, a pointer at x = 14 passes (4 + 1 >= 5)
    // and one at 13 does not, unless y has gone far enough.
    if (!passedDragThreshold(startPoint, point))
        return nullptr;
    auto* data = new QMimeData;
    QList<QUrl> urls;
    for (const VKResultItemPtr& result : items) {
        const QString path = result->filePath();
        if (!path.isEmpty())
            urls.append(QUrl::fromLocalFile(path));
    }
    data->setUrls(urls);
    auto drag = std::make_unique<QDrag>(source);
    drag->setMimeData(data);
    if (item) {
        // The count is capped before narrowing, since 32768 would turn negative in a qint16.
        const QImage image = item->imageForDraggingOfSize(size, qint16(std::min<qsizetype>(items.size(), 32767)));
        // For an image 200 wide and 120 high the hot spot is (50, 115), measured from its top-left
        // corner.
        drag->setPixmap(QPixmap::fromImage(image));
        // The image's bottom-left corner 5 points below and a quarter of its width left of the pointer.
        drag->setHotSpot(QPoint(int(image.width() * 0.25), image.height() - 5));
    }
    return drag;
}

#include "moc_VKResultsView.cpp"
