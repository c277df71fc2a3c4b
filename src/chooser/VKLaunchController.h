#pragma once

// The open-with chooser: a translucent panel with one 128-point icon per application offered for
// opening a result, a highlight box on the chosen one with its name under it, and a number under
// each icon. The user picks with the pointer (the highlight follows a resting pointer, a click
// opens), with the arrows, Tab and Return, or by typing the application's number; the chosen icon
// swells while the panel fades, and then the delegate opens the file. Escape, Space, "o", a click
// elsewhere in the window or the panel losing the keyboard close it without opening anything.
//
// The panel is an overlay inside the window that shows it, centred over the view it is shown
// over, never a window of its own. One controller serves the application (singleInstance); its
// panel moves into whichever window shows it next and leaves a window that closes.
// Animations are timed by AnimationClock, so tests move time themselves. Main thread.
//
// The delegate is not held. A delegate that is a QObject is watched: when it is gone by the end
// of the animation, nobody is told. Any other delegate must outlive the showing.

#include "chooser/VKLaunchApplications.h"
#include "chooser/VKLaunchView.h"
#include "platform/layers/Layer.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <memory>
#include <vector>

class OverlayHost;
class TextLayer;
class VKLaunchControllerDelegate;
class VKResultItem;

class VKLaunchController : public QObject {
    Q_OBJECT
public:
    // Geometry in points, y upwards inside the panel.
    static constexpr double kIconSize = 128.0;
    static constexpr double kLeftMargin = 20.0;
    static constexpr double kIconStep = 143.0; // an icon and a gap of 15
    static constexpr double kIconBottom = 40.0;
    static constexpr double kPanelHeight = 188.0;
    static constexpr double kHighlightSide = 138.0;
    static constexpr double kHighlightMidY = 104.0;
    // Seconds.
    static constexpr double kGlideDuration = 0.3;
    static constexpr double kLaunchDuration = 0.5;

    VKLaunchController();
    ~VKLaunchController() override;

    static bool hasInstance();
    // Made on first use, never freed.
    static VKLaunchController& singleInstance();

    const std::shared_ptr<VKResultItem>& launchItem() const { return _launchItem; }
    void setLaunchItem(std::shared_ptr<VKResultItem> item) { _launchItem = std::move(item); }
    // The applications offered, in display order, "~" expanded.
    const QStringList& applicationsArray() const { return _applicationsArray; }
    void setApplicationsArray(const QStringList& applications);

    // Shows the panel over view (in view's window) for item, offering applications (desktop-entry
    // ids or desktop-file paths, "~" allowed); the delegate is told of the choice. A choice left
    // from an earlier showing that is out of range becomes the first application.
    void showWindowOverView(QWidget* view, std::shared_ptr<VKResultItem> item, VKLaunchControllerDelegate* delegate,
                            const QStringList& applications);
    // Closes the panel; a launch under way still ends by telling the delegate.
    void orderOut();
    bool isShown() const;
    // The panel's window lost the keyboard: the panel closes.
    void windowDidResignKey();

    // With two or more applications, the choice moves one right (left), wrapping at the ends,
    // gliding over kGlideDuration; with fewer, nothing.
    void nextAction();
    void previousAction();
    void openSelectedApplicationAction();
    // Swells the icon at index and fades the panel, then tells the delegate. An index out of
    // range, or a launch already under way, does nothing.
    void launchWithAppAtIndex(int index);
    bool isLaunching() const { return m_launching; }

    void syncSelectionLayerWithSelection(double duration);
    // Moves the highlight to the application at index over duration seconds and shows its name.
    void showAppAsSelected(int index, double duration);
    // Ignored with exactly one application or an index not below their number; else shown at once.
    void setSelectionIndex(int index);
    int selectionIndex() const;
    // The column under x of a point in the panel: (x - 20) / 143 truncated towards zero when that
    // is an application, else the current choice.
    int appIndexAtPoint(QPointF point) const;

    void resetLayersForImageApplications();
    void sizeWindowToFitApplications();

    VKLaunchView* launchView() const { return _launchView; }
    const std::shared_ptr<Layer>& rootLayer() const { return _rootLayer; }
    const std::shared_ptr<Layer>& selectionContainerLayer() const { return _selectionContainerLayer; }
    const std::shared_ptr<TextLayer>& selectionTitleLayer() const { return _selectionTitleLayer; }
    const std::vector<std::shared_ptr<Layer>>& appLayers() const { return _appLayers; }

protected:
    // A press anywhere in the panel's window but the panel closes it.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void addSelectionLayer();
    // The panel, made again when a window it was lent to was deleted with it.
    VKLaunchView& launchViewMade();
    void slingshotTick();
    void animationDidStop();

    VKLaunchControllerDelegate* _delegate = nullptr;
    QPointer<QObject> _delegateObject; // set when the delegate is a QObject
    bool m_delegateIsObject = false;
    QPointer<VKLaunchView> _launchView; // owned; lent to the window it is shown in
    std::shared_ptr<Layer> _rootLayer;
    std::shared_ptr<Layer> _selectionContainerLayer;
    std::shared_ptr<Layer> _selectionLayer;
    std::shared_ptr<TextLayer> _selectionTitleLayer;
    int _selectionIndex = 0;
    std::shared_ptr<VKResultItem> _launchItem;
    std::vector<std::shared_ptr<Layer>> _appLayers;
    int _applicationIndexToOpenFileWith = 0;
    QStringList _applicationsArray;
    QList<VKLaunchApplication> m_applications; // names and icons, in the order of _applicationsArray
    bool m_launching = false;
    double m_launchEnds = 0.0;
    QTimer m_launchTimer; // watches the clock for the end of the launch animation
    OverlayHost* m_overlayHost = nullptr; // belongs to _launchView
};
