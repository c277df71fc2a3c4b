/*
 * Turns pointer, key and resize events on the panel's layers into calls on the panel and its
 * window. What lies under a point is told by the layer's name: fixed names mark texts and
 * swatches, an image path marks a result. Enter and move events record where the pointer is, and a
 * repeating timer reads that place to find the hovered result. Handlers that need the window fetch
 * it anew through the weakly held panel and cope with either being absent.
 */
#include "selections/VKSelectionsView.h"

#include "searchclient/VKSearchController.h"
#include "selections/VKSelectionFacts.h"
#include "selections/VKSelectionsLayerNames.h"
#include "selections/VKSelectionsViewController.h"
#include "selections/VKSelectionsWindow.h"
#include "wheel/ZBCAController.h"

#include <QContextMenuEvent>
#include <QMenu>

#include <cmath>
#include <memory>

using namespace VKSelectionsLayerNames;

VKSelectionsView::VKSelectionsView(VKSelectionsViewController* selectionsViewController, QWidget* parent)
    : LayerHostWidget(parent)
    , m_selectionsViewController(selectionsViewController)
{
    // Without tracking, moves arrive only while a button is held, and the hover timer would look
    // at a stale point.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    // 0.08 s becomes 80 ms; rounding keeps a product just under a whole number from losing a
    // millisecond.
    m_hoverTimer.setInterval(int(std::lround(kHoverInterval * 1000.0)));
    connect(&m_hoverTimer, &QTimer::timeout, this, [this] { mouseMovedTimer(); });
}

VKSelectionsView::~VKSelectionsView() = default;

ZBCAImagePtr VKSelectionsView::docAtPoint(QPointF point) const
{
    const Layer* layer = layerAt(point);
    // An unnamed layer must not match a result whose image path is empty.
    if (!layer || layer->name().isEmpty() || !m_selectionsViewController)
        return nullptr;
    for (const ZBCAImagePtr& item : m_selectionsViewController->currentSelections()) {
        if (item && VKSelectionFacts::imageURL(*item) == layer->name())
            return item;
    }
    return nullptr;
}

QMenu* VKSelectionsView::menuForEvent(QPointF point) const
{
    const ZBCAImagePtr item = docAtPoint(point);
    VKSelectionsWindow* window = m_selectionsViewController ? m_selectionsViewController->browserWindowController() : nullptr;
    return item && window ? window->menuForDocument(item) : nullptr;
}

void VKSelectionsView::keyPressEvent(QKeyEvent* event)
{
    VKSelectionsWindow* window = m_selectionsViewController ? m_selectionsViewController->browserWindowController() : nullptr;
    if (window)
        window->resultsViewKeyDown(event);
    else
        LayerHostWidget::keyPressEvent(event);
}

void VKSelectionsView::contextMenuEvent(QContextMenuEvent* event)
{
    // exec returns once the menu has closed, so the menu is deleted only after its use.
    std::unique_ptr<QMenu> menu(menuForEvent(event->pos()));
    if (menu)
        menu->exec(event->globalPos());
}

void VKSelectionsView::enterEvent(QEnterEvent* event)
{
    LayerHostWidget::enterEvent(event);
    _mouseInside = true;
    // Recorded here because the first tick may come before any move.
    m_pointer = event->position();
    m_hoverTimer.start();
}

void VKSelectionsView::leaveEvent(QEvent* event)
{
    LayerHostWidget::leaveEvent(event);
    // Forgotten so that coming back onto the same image shows its path and swatches again. The
    // timer stops itself at its next tick.
    _hoveredDoc = nullptr;
    _mouseInside = false;
}

void VKSelectionsView::mouseMovedTimer()
{
    if (!_mouseInside) {
        m_hoverTimer.stop();
        return;
    }
    updateHoveredDoc();
}

void VKSelectionsView::updateHoveredDoc()
{
    if (!m_selectionsViewController)
        return;
    VKSelectionsViewController& panel = *m_selectionsViewController;
    const ZBCAImagePtr item = docAtPoint(m_pointer);
    if (!item) {
        panel.enlargeDoc(nullptr);
        return;
    }
    // Ticks come every 80 ms; the same file, compared by path and not by object, is not shown
    // again.
    if (_hoveredDoc && _hoveredDoc->filePath() == item->filePath())
        return;
    panel.enlargeDoc(_hoveredDoc);
    _hoveredDoc = item;
    if (VKSelectionsWindow* window = panel.browserWindowController())
        window->showPathStatus(item->filePath());
    panel.showSwatchesForResultItem(item);
}

void VKSelectionsView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        mouseDown(event->position());
    else
        LayerHostWidget::mousePressEvent(event);
}

void VKSelectionsView::mouseDown(QPointF point)
{
    // Kept before the window is looked for; a later drag starts from this point.
    m_dragStartPoint = point;
    VKSelectionsWindow* window = m_selectionsViewController ? m_selectionsViewController->browserWindowController() : nullptr;
    if (!window)
        return;
    const Layer* layer = layerAt(point);
    const QString name = layer ? layer->name() : QString();
    if (name == kColourLayer) {
        const int colour = layer->valueForKey(kColourIndexKey).toInt();
        // Number 82 still acts, while 83 and above do nothing beyond the focus change at the end.
        if (colour <= kHighestColourIndex) {
            window->exitFullscreenAction();
            // A colour for which the window has a palette item acts as a click on that item; the
            // search is the fallback.
            const QVariantMap cloudItem = window->dictionaryForRawColourIndex(colour);
            if (!cloudItem.isEmpty()) {
                window->paletteItemClicked(cloudItem);
            } else if (VKSearchController* search = window->searchController()) {
                // A search within the current one for images that hold the colour.
                QString state = window->colorMatchFromCurrentURL();
                if (!state.isEmpty())
                    search->setSearchStateURL(state.replace(QStringLiteral("xxxColorsxxx"), QString::number(colour)), true);
            }
        }
    } else if (name == kWhereFroms) {
        window->exitFullscreenAction();
        if (ZBCAController* wheel = window->caController()) {
            if (const ZBCAImagePtr item = wheel->singleSelection())
                window->openWhereFroms(item);
        }
    } else if (name == kRatingLayer || name == kKeywordsLayer || name == kTagsLayer) {
        // The tag editor opens over the panel, in full screen too.
        window->editTagsForSelectedFilesAction();
    }
    // Reached by presses on empty space too, so keys go to the results wherever in the view the
    // press fell.
    window->makeResultsFirstResponder();
}

void VKSelectionsView::mouseMoveEvent(QMouseEvent* event)
{
    m_pointer = event->position();
    if (event->buttons() & Qt::LeftButton)
        mouseDragged(event);
    else
        LayerHostWidget::mouseMoveEvent(event);
}

void VKSelectionsView::mouseDragged(QMouseEvent* event)
{
    VKSelectionsWindow* window = m_selectionsViewController ? m_selectionsViewController->browserWindowController() : nullptr;
    if (!window)
        return;
    ZBCAController* wheel = window->caController();
    // In full screen, or with nothing selected, no drag starts, but the move is still passed on
    // and the results still take the focus.
    if (!window->isFullscreen() && wheel) {
        const QList<ZBCAImagePtr> selected = wheel->currentSelections();
        if (!selected.isEmpty())
            window->startDraggingDocuments(selected, this, selected.first(), wheel->imageSize(), m_dragStartPoint, event);
    }
    LayerHostWidget::mouseMoveEvent(event);
    window->makeResultsFirstResponder();
}

void VKSelectionsView::resizeEvent(QResizeEvent* event)
{
    LayerHostWidget::resizeEvent(event);
    if (m_selectionsViewController)
        m_selectionsViewController->selectionsViewSizeChanged();
}

#include "moc_VKSelectionsView.cpp"
