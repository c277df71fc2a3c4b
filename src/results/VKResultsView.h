#pragma once

// The view of the results pane that hosts the wheel: it makes and owns the wheel controller, whose
// layer tree it draws, and turns keys and the mouse into wheel moves and results actions: the key
// table, click and modified click, double-click to open, a drag on the background that spins the
// wheel (a flick goes on cruising), a drag on the scroll marker, the scroll wheel, hover with the
// path in the window's path bar, the context menu and dragging result files out.
//
// Times are read from the animation clock, which tests replace. Main thread.

#include "platform/layers/LayerHostWidget.h"
#include "results/VKResultItem.h"

#include <QTimer>

#include <functional>
#include <memory>

class QDrag;
class VKResultsSectionViewController;
class ZBCAController;

class VKResultsView : public LayerHostWidget {
    Q_OBJECT
public:
    static constexpr int kHoverIntervalMs = 100;
    static constexpr double kCruiseSeconds = 300.0;
    // A click on a wheel turning at least this fast (columns a second) only stops it.
    static constexpr double kStoppingSpinRate = 2.5;
    // Runs a prepared file drag (QDrag::exec by default); tests record it instead.
    using DragRunner = std::function<void(QDrag& drag)>;

    // screenWidth sizes the wheel (0: the width of the view's screen).
    explicit VKResultsView(VKResultsSectionViewController* sectionViewController, double screenWidth = 0.0,
                           QWidget* parent = nullptr);
    ~VKResultsView() override;

    VKResultsSectionViewController* sectionViewController() const { return m_sectionViewController; }
    ZBCAController* caController() const { return m_caController.get(); }
    VKResultItemPtr itemAtMouseDown() const { return m_itemAtMouseDown; }
    VKResultItemPtr hoveredDoc() const { return _hoveredDoc; }

    // Whether the key was taken (the key table); keys not taken go on to the parent.
    bool handleKeyDown(QKeyEvent* event);
    // Turns the wheel at rate results a second for up to 300 s.
    void startCruisingWithRate(double rate);
    // Ends the hover display until the pointer moves again.
    void stopHoveringDirective();
    // Re-reads the result under the pointer; the window's path bar follows it.
    void updateHoveredDoc();
    // The result under a point of the view; null for the background.
    VKResultItemPtr docAtPoint(QPointF point) const;
    // The selection rules of a click on a result (null: the background) with these modifiers.
    void handleSingleClickOnItem(const VKResultItemPtr& item, Qt::KeyboardModifiers modifiers, QPointF point);

    // A file drag of the results' paths (text/uri-list) with item's drag image, or null when the
    // pointer has not gone 4 points from the start along either axis.
    static std::unique_ptr<QDrag> dragForDocuments(const QList<VKResultItemPtr>& items, QWidget* source,
                                                   const VKResultItemPtr& item, QSizeF size, QPointF startPoint,
                                                   QPointF point);
    // Whether the pointer has gone 4 points from the start along either axis.
    static bool passedDragThreshold(QPointF startPoint, QPointF point);
    void setDragRunner(DragRunner runner) { m_dragRunner = std::move(runner); }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void mouseDown(QMouseEvent* event, int clickCount);
    void mouseDragged(QMouseEvent* event);
    void pixelVelocityUpdate(QPointF point);
    void stopDead();

    VKResultsSectionViewController* m_sectionViewController;
    std::unique_ptr<ZBCAController> m_caController;
    VKResultItemPtr m_itemAtMouseDown;
    bool singleClickAlreadyHandled = false;
    QPointF dragStartPoint;
    QPointF mouseAtLastChangeInDirection;
    double dragStartCentralDoc = 0.0;
    bool trackingScroller = false;
    bool dragStarted = false;
    double pixelVelocity = 0.0;
    double pixelVelocityLastTime = 0.0;
    QPointF pixelVelocityLastMouse;
    int m_clickCount = 0;
    bool m_filesDragged = false;
    VKResultItemPtr _hoveredDoc;
    bool _mouseInside = false;
    QPointF m_mousePosition;   // the last position the pointer was seen at, view coordinates
    std::optional<QPointF> _mouseBaseAtLastStopHoveringDirective;
    QTimer m_hoverTimer;
    DragRunner m_dragRunner;
};
