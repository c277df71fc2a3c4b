#pragma once

// The view of the selections panel: hosts the panel's layers and turns input on them into the
// window's actions. A click on a colour swatch searches for that colour, on the download origin
// opens it, on the tags, keywords or rating opens the tag editor; a right click on a result gives
// its contextual menu; a drag takes the selected files out (not in full screen); keys go to the
// results view; while the pointer rests over an image the path bar and the swatches show it.
//
// Made and held by its VKSelectionsViewController (weakly: either may go first). Main thread.

#include "platform/layers/LayerHostWidget.h"
#include "wheel/ZBCAImage.h"

#include <QPointer>
#include <QTimer>

class QMenu;
class VKSelectionsViewController;

class VKSelectionsView : public LayerHostWidget {
    Q_OBJECT
public:
    // How often the result under a resting pointer is looked for, in seconds.
    static constexpr double kHoverInterval = 0.08;

    explicit VKSelectionsView(VKSelectionsViewController* selectionsViewController, QWidget* parent = nullptr);
    ~VKSelectionsView() override;

    VKSelectionsViewController* selectionsViewController() const { return m_selectionsViewController; }
    // Where the last press happened, in widget coordinates.
    QPointF dragStartPoint() const { return m_dragStartPoint; }
    ZBCAImagePtr hoveredDoc() const { return _hoveredDoc; }
    bool isMouseInside() const { return _mouseInside; }
    bool isHoverTimerRunning() const { return m_hoverTimer.isActive(); }

    // The selected result whose image is drawn at a widget point; nullptr over anything else.
    ZBCAImagePtr docAtPoint(QPointF point) const;
    // The contextual menu of the result at a widget point; nullptr over anything else. The caller
    // owns the menu.
    QMenu* menuForEvent(QPointF point) const;
    // Shows the path and swatches of the result under the pointer's last known place.
    void updateHoveredDoc();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void mouseDown(QPointF point);
    void mouseDragged(QMouseEvent* event);
    void mouseMovedTimer();

    QPointer<VKSelectionsViewController> m_selectionsViewController;
    QPointF m_dragStartPoint;
    ZBCAImagePtr _hoveredDoc;
    bool _mouseInside = false;
    QPointF m_pointer;
    QTimer m_hoverTimer;
};
