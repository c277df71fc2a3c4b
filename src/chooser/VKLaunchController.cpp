/*
 * Runs the chooser from showing to launch. showWindowOverView fills the application list first,
 * because the panel's width, the icon layers and the range check of the selection all read it. A
 * launch starts two animations and a timer, and animationDidStop ends it by closing the panel and
 * telling the delegate. _applicationsArray, m_applications and _appLayers are read with the same
 * index, so a change to one has to keep the others in step.
 */
#include "chooser/VKLaunchController.h"

#include "chooser/VKLaunchControllerDelegate.h"
#include "chooser/VKLaunchView.h"
#include "controls/NSWindowRusksAdditions.h"
#include "controls/OverlayHost.h"
#include "platform/layers/LayerTransaction.h"
#include "platform/layers/TextLayer.h"

#include <QApplication>
#include <QMouseEvent>

#include <cmath>

namespace {

VKLaunchController* sInstance = nullptr;

// The timer only wakes the controller; AnimationClock decides whether the launch is over.
constexpr int kLaunchWatchIntervalMs = 16;
// Only the key under which the swell is added and removed; the animation itself runs on
// transform.scale.
const QString kSwellKey = QStringLiteral("bounds.size");

KeyframeAnimation launchAnimation(const QString& keyPath, double from, double to, TimingFunction::Name timing, double begin)
{
    KeyframeAnimation animation;
    animation.keyPath = keyPath;
    animation.values = {from, to};
    animation.timingFunctions = {TimingFunction(timing)};
    animation.duration = VKLaunchController::kLaunchDuration;
    animation.beginTime = begin;
    return animation;
}

} // namespace

VKLaunchController::VKLaunchController()
{
    // Comes before launchViewMade, which hands _rootLayer to the view.
    addSelectionLayer();
    launchViewMade();
    m_launchTimer.setInterval(kLaunchWatchIntervalMs);
    connect(&m_launchTimer, &QTimer::timeout, this, [this] { slingshotTick(); });
    setSelectionIndex(0);
    // The list is still empty, yet this places the highlight at the first column, x = 20 + 64 =
    // 84, with a blank name.
    syncSelectionLayerWithSelection(0.0);
}

VKLaunchController::~VKLaunchController()
{
    if (QCoreApplication* app = QCoreApplication::instance())
        app->removeEventFilter(this);
    // Null, and so a delete without effect, when a window took the panel with it.
    delete _launchView;
}

bool VKLaunchController::hasInstance()
{
    return sInstance != nullptr;
}

VKLaunchController& VKLaunchController::singleInstance()
{
    if (!sInstance)
        sInstance = new VKLaunchController;
    return *sInstance;
}

// Leaves the layers alone: until resetLayersForImageApplications runs, _appLayers may differ in
// length, so launchWithAppAtIndex checks its index against both.
void VKLaunchController::setApplicationsArray(const QStringList& applications)
{
    m_applications.clear();
    _applicationsArray.clear();
    for (const QString& stored : applications) {
        m_applications.append(launchApplication(stored));
        _applicationsArray.append(m_applications.last().path);
    }
}

VKLaunchView& VKLaunchController::launchViewMade()
{
    // The QPointer turns null when the panel is deleted along with a window. The view and its
    // overlay host are then made anew, while the layer tree, held by the controller, carries over.
    if (!_launchView) {
        _launchView = new VKLaunchView(this);
        _launchView->setRootLayer(_rootLayer);
        m_overlayHost = new OverlayHost(_launchView);
    }
    return *_launchView;
}

void VKLaunchController::showWindowOverView(QWidget* view, std::shared_ptr<VKResultItem> item,
                                            VKLaunchControllerDelegate* delegate, const QStringList& applications)
{
    if (!view) {
        qWarning("VKLaunchController: no view to show the chooser over");
        return;
    }
    // Ended while the delegate, item and list are still those of the earlier showing; later, the
    // new delegate would be told of the old choice.
    if (m_launching)
        animationDidStop();
    _delegate = delegate;
    _delegateObject = dynamic_cast<QObject*>(delegate);
    // A null QPointer alone cannot tell a deleted QObject from a delegate that never was one, so
    // the outcome of the cast is kept.
    m_delegateIsObject = _delegateObject != nullptr;
    setApplicationsArray(applications);
    launchViewMade();
    m_overlayHost->setHost(view->window());
    sizeWindowToFitApplications();
    resetLayersForImageApplications();
    _launchItem = std::move(item);
    centreWindowOverView(*_launchView, *view);
    // Index 3 left from five applications becomes 0 when two are offered.
    if (_selectionIndex >= _applicationsArray.size())
        _selectionIndex = 0;
    syncSelectionLayerWithSelection(0.0);
    {
        // A launch leaves the root layer at opacity 0; without this the next showing would be
        // invisible.
        LayerTransaction::Scope noActions(true);
        _rootLayer->removeAllAnimations();
        _rootLayer->setOpacity(1.0);
    }
    _launchView->show();
    _launchView->raise();
    _launchView->setFocus(Qt::OtherFocusReason);
    // Showing a panel that is already open adds no second filter: Qt moves the existing one.
    qApp->installEventFilter(this);
}

void VKLaunchController::orderOut()
{
    qApp->removeEventFilter(this);
    if (_launchView)
        _launchView->hide();
}

bool VKLaunchController::isShown() const
{
    return _launchView && _launchView->isVisible();
}

void VKLaunchController::windowDidResignKey()
{
    orderOut();
}

// Installed on the application, so it sees presses meant for other widgets too. It returns false
// in every case, so the click that closes the panel still reaches its target.
bool VKLaunchController::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::MouseButtonPress || !isShown())
        return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (widget && widget->window() == _launchView->window() && widget != _launchView && !_launchView->isAncestorOf(widget))
        orderOut();
    return false;
}

void VKLaunchController::nextAction()
{
    if (_applicationsArray.size() < 2)
        return;
    _selectionIndex = (_selectionIndex + 1) % int(_applicationsArray.size());
    syncSelectionLayerWithSelection(kGlideDuration);
}

void VKLaunchController::previousAction()
{
    if (_applicationsArray.size() < 2)
        return;
    // Adding the size first keeps the remainder from going negative: from 0 of 3, (0 - 1 + 3) % 3
    // is 2.
    _selectionIndex = (_selectionIndex - 1 + int(_applicationsArray.size())) % int(_applicationsArray.size());
    syncSelectionLayerWithSelection(kGlideDuration);
}

void VKLaunchController::openSelectedApplicationAction()
{
    launchWithAppAtIndex(selectionIndex());
}

void VKLaunchController::syncSelectionLayerWithSelection(double duration)
{
    showAppAsSelected(_selectionIndex, duration);
}

void VKLaunchController::setSelectionIndex(int index)
{
    if (_applicationsArray.size() == 1 || index < 0 || index >= _applicationsArray.size())
        return;
    _selectionIndex = index;
    showAppAsSelected(index, 0.0);
}

int VKLaunchController::selectionIndex() const
{
    return _applicationsArray.size() == 1 ? 0 : _selectionIndex;
}

int VKLaunchController::appIndexAtPoint(QPointF point) const
{
    // Truncated towards zero, so the margin left of the first icon counts as the first column.
    const int column = int(std::trunc((point.x() - kLeftMargin) / kIconStep));
    // At x = 5, -15 / 143 truncates to 0. At x = 155, in the gap after the first icon, 135 / 143
    // gives 0 too, so a gap counts with the icon on its left. The height of the point plays no
    // part.
    return column >= 0 && column < _applicationsArray.size() ? column : selectionIndex();
}

void VKLaunchController::launchWithAppAtIndex(int index)
{
    // One launch at a time: a second click or digit during the swell would open the file twice.
    if (m_launching || index < 0 || index >= _applicationsArray.size() || index >= int(_appLayers.size()))
        return;
    _applicationIndexToOpenFileWith = index;
    m_launching = true;
    // One clock reading serves both animations and the end time, so they finish together.
    const double now = AnimationClock::now();
    m_launchEnds = now + kLaunchDuration;

    // The icon swells to twice its size about its centre while the panel fades out.
    _appLayers.at(size_t(index))->addAnimation(
        launchAnimation(QStringLiteral("transform.scale"), 1.0, 2.0, TimingFunction::Name::EaseOut, now), kSwellKey);
    LayerTransaction::Scope noActions(true);
    _rootLayer->setOpacity(0.0);
    _rootLayer->addAnimation(launchAnimation(QStringLiteral("opacity"), 1.0, 0.0, TimingFunction::Name::Default, now),
                             QStringLiteral("opacity"));
    m_launchTimer.start();
}

void VKLaunchController::slingshotTick()
{
    if (AnimationClock::now() >= m_launchEnds)
        animationDidStop();
}

void VKLaunchController::animationDidStop()
{
    m_launchTimer.stop();
    if (!m_launching)
        return;
    // Cleared before the delegate is called: showing the chooser again from inside that call would
    // otherwise end this same launch a second time.
    m_launching = false;
    const int index = _applicationIndexToOpenFileWith;
    if (index >= 0 && index < int(_appLayers.size()))
        _appLayers.at(size_t(index))->removeAnimationForKey(kSwellKey);
    // Closed before the delegate hears, so a delegate that shows the chooser again keeps it shown.
    orderOut();
    const bool delegateGone = m_delegateIsObject && _delegateObject.isNull();
    // The list may have been replaced during the swell, so the index is checked again.
    if (index < 0 || index >= _applicationsArray.size() || !_delegate || delegateGone)
        return;
    _delegate->launchController(*this, _launchItem, _applicationsArray.at(index));
}

#include "moc_VKLaunchController.cpp"
