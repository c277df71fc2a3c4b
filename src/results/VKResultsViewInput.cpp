// The results view's keys, mouse and scroll wheel.

#include "results/VKResultsView.h"

#include "results/VKResultsSectionViewController.h"
#include "results/VKResultsWindow.h"
#include "wheel/ZBCAController.h"

#include <QContextMenuEvent>
#include <QDrag>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QWheelEvent>

#include <cmath>

namespace {

// Either modifier is enough, so Shift and Ctrl clicks act alike: both toggle one result and
// neither selects a range.
bool isSelectionModifier(Qt::KeyboardModifiers modifiers)
{
    return modifiers & (Qt::ShiftModifier | Qt::ControlModifier);
}

// The wheel's code of an arrow key; 0 for any other key.
int arrowKeyCode(int key)
{
    switch (key) {
    case Qt::Key_Up: return kUpArrowFunctionKey;
    case Qt::Key_Down: return kDownArrowFunctionKey;
    case Qt::Key_Left: return kLeftArrowFunctionKey;
    case Qt::Key_Right: return kRightArrowFunctionKey;
    default: return 0;
    }
}

} // namespace

void VKResultsView::stopDead()
{
    m_caController->stopAnimationsDeadInTracks();
}

// --- Keys ---

void VKResultsView::keyPressEvent(QKeyEvent* event)
{
    // A key that handleKeyDown turns down goes on to the base class, so its false results must
    // mean that nothing was done.
    if (handleKeyDown(event))
        event->accept();
    else
        LayerHostWidget::keyPressEvent(event);
}

// Returns true once the key is used up, even if nothing moved. The fixed keys come first, then the
// arrows, then keys told by their text. What a key does depends on the number of selections n, and
// single is null unless the controller gives one selection that is a VKResultItem.
bool VKResultsView::handleKeyDown(QKeyEvent* event)
{
    // Also covers a missing section controller: past this check m_sectionViewController is not
    // null, and the cases below use it unchecked.
    VKResultsWindow* window = m_sectionViewController ? m_sectionViewController->browserWindowController() : nullptr;
    if (!window)
        return false;
    const int key = event->key();
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    const int n = m_caController->numberOfSelections();
    const auto single = std::dynamic_pointer_cast<VKResultItem>(m_caController->singleSelection());
    // Lower case lets the letter keys work with Shift or Caps Lock too.
    const QString text = event->text().toLower();

    switch (key) {
    case Qt::Key_Escape:
        // Full screen goes first: with results selected in full screen, one Escape leaves it and
        // only the next toggles the view.
        if (window->isFullscreen())
            window->exitFullscreenAction();
        else if (n > 0)
            window->toggleFiltersAndSelectionsViewAction();
        else
            return false;
        return true;
    case Qt::Key_Delete:
    case Qt::Key_Backspace:
        if (n == 0)
            return false;
        m_sectionViewController->trashSelectionsButConfirmFirstAction();
        return true;
    case Qt::Key_Space:
    case Qt::Key_O:
        if (!single)
            return false;
        window->openImageAction();
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (n == 0)
            return false;
        m_sectionViewController->editTagsForSelectedFilesAction();
        return true;
    case Qt::Key_Home:
        stopDead();
        m_caController->selectFirstDocument();
        return true;
    case Qt::Key_End:
        stopDead();
        m_caController->selectLastDocument();
        return true;
    default:
        break;
    }

    // The 0 of arrowKeyCode means "no arrow" here, so the arrow codes themselves must not be 0.
    if (const int arrow = arrowKeyCode(key)) {
        // The Ctrl forms come before the plain moves. If their condition on the selection fails,
        // the arrow is handled as a plain one: Ctrl+Down with nothing selected selects the central
        // result.
        if (arrow == kDownArrowFunctionKey && (modifiers & Qt::ControlModifier) && n > 0) {
            m_sectionViewController->openSelectedExternallyAction();
            return true;
        }
        if (arrow == kUpArrowFunctionKey && (modifiers & Qt::ControlModifier) && single) {
            // The folder holding the file: /photos/2020/a.jpg constrains the search to
            // /photos/2020.
            window->constrainToLocation(QFileInfo(single->filePath()).path());
            return true;
        }
        if (n == 1) {
            // A negative index means there is no result to move to; the wheel then stays put, but
            // the key still counts as handled.
            const int index = m_caController->selectNextDocument(arrow);
            if (index >= 0) {
                stopHoveringDirective();
                m_caController->updateCentralDoc(index, true);
            }
            return true;
        }
        // With nothing selected the arrow gives the keys a starting point instead of moving. The
        // wheel is stopped first so that the central result does not change under the choice.
        if (n == 0) {
            stopDead();
            m_caController->selectCurrentCentralDoc();
            return true;
        }
        // Several selections have no one place to step from, so the base class gets the arrow.
        return false;
    }

    if (text == QLatin1String("a")) {
        m_caController->setAutoSelect(!m_caController->isAutoSelect());
        return true;
    }
    if (text == QLatin1String("0")) {
        stopDead();
        m_caController->setAutoSelect(false);
        return true;
    }
    // The digit sets the rate in steps of a half: 1 gives 0.5, 4 gives 2.0 and 9 gives 4.5. 0 is
    // not among them, as it stops the wheel above.
    if (text.size() == 1 && text.at(0) >= u'1' && text.at(0) <= u'9') {
        m_caController->setAutoSelect(true);
        startCruisingWithRate((text.at(0).unicode() - u'0') * 0.5);
        return true;
    }
    if (text == QLatin1String("f")) {
        window->fullscreenAction();
        return true;
    }
    if (text == QLatin1String("i")) {
        window->setShowInfoFields(!window->showInfoFields());
        return true;
    }
    return false;
}

// --- Mouse ---

void VKResultsView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        LayerHostWidget::mousePressEvent(event);
        return;
    }
    mouseDown(event, 1);
}

void VKResultsView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        LayerHostWidget::mouseDoubleClickEvent(event);
        return;
    }
    mouseDown(event, 2);
}

// Starts a gesture: clears what the last one left, stops the wheel and notes where the press fell.
// singleClickAlreadyHandled then tells mouseDragged and mouseReleaseEvent whether the click still
// has to be carried out; a plain press leaves it to them, since it may yet become a drag.
void VKResultsView::mouseDown(QMouseEvent* event, int clickCount)
{
    setFocus(Qt::MouseFocusReason);
    m_clickCount = clickCount;
    m_filesDragged = false;
    dragStarted = false;
    trackingScroller = false;
    singleClickAlreadyHandled = false;
    // Must be read before stopDead, as the rate wanted is the one the wheel had when the button
    // went down.
    const double spinRate = m_caController->spinRateColumsPerSecond();
    stopDead();

    const QPointF p = event->position();
    const Layer* hit = m_caController->layerAtPoint(p);
    dragStartPoint = p;
    mouseAtLastChangeInDirection = p;
    // Taken after the stop, so a drag counts from where the wheel came to rest.
    dragStartCentralDoc = m_caController->centralDocPositionNOW();
    m_itemAtMouseDown = docAtPoint(p);

    if (clickCount > 1) {
        // The first click has selected the result already.
        if (VKResultsWindow* window = m_sectionViewController->browserWindowController())
            window->openImageAction();
    } else if (hit && hit->name() == QLatin1String("targetScrollPositionLayer")) {
        // The scroller takes the whole gesture: moves go to updateCentralDocFromMouse, and the
        // release must not count as a click on a result.
        trackingScroller = true;
        singleClickAlreadyHandled = true;
    } else if (isSelectionModifier(event->modifiers())) {
        handleSingleClickOnItem(m_itemAtMouseDown, event->modifiers(), p);
        singleClickAlreadyHandled = true;
    } else {
        // A press that catches a wheel turning at kStoppingSpinRate or faster only stops it; the
        // release then selects nothing.
        singleClickAlreadyHandled = std::abs(spinRate) >= kStoppingSpinRate;
    }
    event->accept();
}

void VKResultsView::mouseMoveEvent(QMouseEvent* event)
{
    // A move event at an unchanged position leaves a hidden cursor hidden.
    if (m_mousePosition != event->position() && cursor().shape() == Qt::BlankCursor)
        unsetCursor();
    m_mousePosition = event->position();
    if (event->buttons() & Qt::LeftButton)
        mouseDragged(event);
    else
        LayerHostWidget::mouseMoveEvent(event);
}

// The press decides what a drag does: on the scroller it scrolls, on empty space it turns the
// wheel, and on a result it drags the selected files once the threshold is passed.
void VKResultsView::mouseDragged(QMouseEvent* event)
{
    const QPointF p = event->position();
    if (trackingScroller) {
        m_caController->updateCentralDocFromMouse(p);
        return;
    }
    if (!m_itemAtMouseDown) {
        // No threshold applies here: the first move makes the press a drag, so its release no
        // longer clears the selection.
        if (!dragStarted) {
            dragStarted = true;
            pixelVelocity = 0.0;
        } else {
            pixelVelocityUpdate(p);
        }
        // With 3 rows, columns 200 wide and a start at 30, a pull of 100 to the right gives 30 - 3
        // * 100 / 200 = 28.5. Counting from the start of the drag keeps rounding from adding up
        // over many moves.
        const double columnWidth = m_caController->imageSize().width() + m_caController->spacing().width();
        // Right turns the wheel towards earlier results, a column per column width of travel.
        const double position = dragStartCentralDoc - m_caController->numRows() * (p.x() - dragStartPoint.x()) / columnWidth;
        m_caController->updateCentralDoc(position, true);
        update();
    } else if (!dragStarted && !m_filesDragged && passedDragThreshold(dragStartPoint, p)) {
        // Once per gesture: a modified click toggles the result only once.
        if (!singleClickAlreadyHandled)
            handleSingleClickOnItem(m_itemAtMouseDown, event->modifiers(), dragStartPoint);
        singleClickAlreadyHandled = true;
        m_filesDragged = true;
        // Read after the click above, so that a result not selected before is among the dragged
        // files.
        const QList<VKResultItemPtr> selected = resultItems(m_caController->currentSelections());
        if (std::unique_ptr<QDrag> drag = dragForDocuments(selected, this, m_itemAtMouseDown,
                                                           m_caController->imageSize(), dragStartPoint, p))
            m_dragRunner(*drag);
    }
    event->accept();
}

// Keeps the fastest weighted sample of the drag, not the latest, for mouseReleaseEvent to judge a
// flick. A move of 10 pixels in 0.01 s, ending 40 pixels from the last reversal, counts as 10 *
// 0.4 / 0.01 = 400 pixels a second.
void VKResultsView::pixelVelocityUpdate(QPointF p)
{
    const double t = AnimationClock::now();
    if (pixelVelocityLastTime != 0.0) {
        // Samples close to a reversal count less, so a short back-and-forth is no flick.
        const double weight = std::min(1.0, std::abs(mouseAtLastChangeInDirection.x() - p.x()) / 100.0);
        // The floor keeps events that arrive almost together from giving a huge speed or a
        // division by zero.
        const double dt = std::max(0.005, t - pixelVelocityLastTime);
        const double v = (p.x() - pixelVelocityLastMouse.x()) * weight / dt;
        if ((v > 0) != (pixelVelocity > 0))
            mouseAtLastChangeInDirection = p;
        if (std::abs(v) > std::abs(pixelVelocity))
            pixelVelocity = v;
    }
    pixelVelocityLastMouse = p;
    pixelVelocityLastTime = t;
}

void VKResultsView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        LayerHostWidget::mouseReleaseEvent(event);
        return;
    }
    const QPointF p = event->position();
    if (dragStarted) {
        // A flick needs more than 30 pixels since the last reversal and a sample less than 0.2 s
        // old, so holding the mouse still before letting go leaves the wheel where it is.
        const bool flicked = pixelVelocity != 0.0 && std::abs(p.x() - mouseAtLastChangeInDirection.x()) > 30.0
                             && AnimationClock::now() - pixelVelocityLastTime < 0.2;
        if (flicked) {
            const double columnWidth = m_caController->imageSize().width() + m_caController->spacing().width();
            // The wheel runs on by 0.2 s worth of the drag's speed: at 1000 pixels a second, 3
            // rows and columns 200 wide, that is 3 * -200 / 200 = -3, one column back.
            m_caController->cruise(m_caController->numRows() * (-0.2 * pixelVelocity) / columnWidth, kCruiseSeconds);
        }
    } else if (m_clickCount == 1 && !singleClickAlreadyHandled) {
        handleSingleClickOnItem(m_itemAtMouseDown, event->modifiers(), p);
    }
    dragStarted = false;
    m_itemAtMouseDown.reset();
    event->accept();
}

// Carries out a single click, whether it comes from the press, the start of a file drag or the
// release. A null item is empty space, which clears the selection unless auto-select is on.
void VKResultsView::handleSingleClickOnItem(const VKResultItemPtr& item, Qt::KeyboardModifiers modifiers, QPointF point)
{
    if (!item) {
        if (!m_caController->isAutoSelect())
            m_caController->setSelections({}, true);
        return;
    }
    m_caController->setAutoSelect(false);
    if (isSelectionModifier(modifiers)) {
        if (m_caController->isSelected(item))
            m_caController->removeSelections({item});
        else
            m_caController->addSelections({item});
        m_caController->jiggleItemAt(point);
        return;
    }
    // Leaves a selection of several results whole, so that a drag begun on one of them takes them
    // all.
    if (m_caController->isSelected(item))
        return;
    m_caController->setSelections({item}, true);
    m_caController->jiggleItemAt(point);
}

// --- Scroll wheel and menu ---

void VKResultsView::wheelEvent(QWheelEvent* event)
{
    // A wheel turn during a drag drops the speed gathered so far: the next drag move starts again
    // at 0.
    dragStarted = false;
    const QPoint angle = event->angleDelta();
    // One notch (120) is one line of the platform's scroll events.
    const double delta = (std::abs(angle.y()) > std::abs(angle.x()) ? angle.y() : angle.x()) / 120.0;
    // One notch moves 0.8 of a column: with 3 rows, 120 gives -(1 * 0.8 * 3) = -2.4 results.
    m_caController->moveCentralDoc(-(delta * 0.8 * m_caController->numRows()), false);
    event->accept();
}

void VKResultsView::contextMenuEvent(QContextMenuEvent* event)
{
    m_itemAtMouseDown = docAtPoint(event->pos());
    QMenu* menu = m_sectionViewController->menuForDocument(m_itemAtMouseDown);
    m_itemAtMouseDown.reset();
    if (!menu)
        return;
    // popup returns at once, so the menu has to delete itself when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
    event->accept();
}
