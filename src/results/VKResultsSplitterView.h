#pragma once

// The bar at the top of the results pane that the user drags up and down to share the window's
// height between the results pane (view one, below) and the pane of filter sections (view two,
// above). Both panes are kept above their minimum heights, the upper pane's minimum winning when
// the window cannot hold both. The results pane's height is stored as "VKResultsHeight" so that
// new windows open with it: once at the end of a drag and once a run of window resizes settles,
// never per step (each write rewrites the whole defaults file).
//
// The panes are not owned: the browser window keeps them and gives them here. Main thread.

#include <QPointer>
#include <QTimer>
#include <QWidget>

class VKResultsSplitterView : public QWidget {
    Q_OBJECT
public:
    static constexpr double kResultsMinimumHeight = 267.0;
    static constexpr double kUpperMinimumHeight = 100.0;
    static constexpr int kBarHeight = 10;
    // How long window resizes must pause before the height is stored.
    static constexpr int kResizeSettleMs = 500;

    explicit VKResultsSplitterView(QWidget* parent = nullptr);

    void setViewOne(QWidget* view, double minimumHeight);
    void setViewTwo(QWidget* view, double minimumHeight);

    // The change of view one's height that a wish to change it by delta is allowed: view one kept
    // at its minimum, then view two at its own (which wins).
    static double clampDelta(double delta, double heightOne, double heightTwo, double minimumOne, double minimumTwo);

    // Moves the boundary up by delta points (view one grows, view two shrinks), unclamped.
    void resizeViewsBy(double delta);
    // Puts both panes back above their minimums; the browser window calls it on every resize.
    void enforceMinimums();

    QSize sizeHint() const override { return QSize(100, kBarHeight); }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void storeHeight();
    double clamped(double delta) const;

    QPointer<QWidget> viewOne;
    QPointer<QWidget> viewTwo;
    double originalLocationInViewCoords = 0.0;
    double viewOneMinHeight = 0.0;
    double viewTwoMinHeight = 0.0;
    bool m_dragMoved = false;
    QTimer m_settleTimer;
};
