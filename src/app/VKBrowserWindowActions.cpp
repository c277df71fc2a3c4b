// The browser window's toolbar, the actions it and the keys send, their validation, the switch
// between the filter sections and the selections panel, full screen, and the path bar.

#include "app/VKBrowserWindowController.h"

#include "app/AppTexts.h"
#include "controls/VKPathBar.h"
#include "controls/VKTabButton.h"
#include "controls/VKToolTip.h"
#include "app/VKAppDelegate.h"
#include "applications/ImageApplicationEntries.h"
#include "locations/ZBSearchFolders.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/paths/StandardFolders.h"
#include "chooser/VKLaunchController.h"
#include "results/VKResultItem.h"
#include "results/VKResultsSectionViewController.h"
#include "results/VKResultsView.h"
#include "searchclient/VKSection.h"
#include "sections/VKLocationSectionViewController.h"
#include "wheel/ZBCAController.h"

#include <QAction>
#include <QDir>
#include <QLineEdit>
#include <QScrollArea>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// Brings two spellings of a folder to one form for comparison: a trailing slash or a "/./" no
// longer matters. cleanPath works on the text alone, so symbolic links stay unresolved.
QString expandedFolder(const QString& path)
{
    return QDir::cleanPath(StandardFolders::expandTilde(path));
}

} // namespace

void VKBrowserWindowController::setupToolbar()
{
    QToolBar* toolbar = addToolBar(appText("VKSpotlightSearchLabel"));
    toolbar->setObjectName(QStringLiteral("VKVoskToolbar"));
    toolbar->setMovable(false);
    toolbar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    // Creates one button, connects it and files it under its identifier, the key by which
    // toolbarAction and updateToolbarValidation find it again. The slot is a generic parameter so
    // that member function pointers can be passed straight to connect; a null tip reuses the
    // label.
    const auto add = [&](const char* identifier, const char* icon, const char* label, const char* tip, auto slot) {
        // Themes name some icons only in their symbolic form.
        const QString iconName = QString::fromLatin1(icon);
        QAction* action = toolbar->addAction(QIcon::fromTheme(iconName, QIcon::fromTheme(iconName + QStringLiteral("-symbolic"))),
                                             appText(label));
        action->setToolTip(tip ? appText(tip) : appText(label));
        connect(action, &QAction::triggered, this, slot);
        _toolbarItems.insert(QString::fromLatin1(identifier), action);
        return action;
    };
    add("VKHome", "go-home", "VKToolbarHomeLabel", "VKToolbarHomeTooltip", &VKBrowserWindowController::homeAction);
    add("VKBack", "go-previous", "VKToolbarBackLabel", nullptr, &VKBrowserWindowController::backAction);
    add("VKForward", "go-next", "VKToolbarForwardLabel", nullptr, &VKBrowserWindowController::forwardAction);
    add("VKRefresh", "view-refresh", "VKToolbarRefreshLabel", "VKToolbarRefreshTooltip", &VKBrowserWindowController::refreshAction);
    add("VKVoskMatch", "color-select", "VKToolbarVoskMatchLabel", "VKToolbarVoskMatchTooltip",
        &VKBrowserWindowController::voskMatchConstrainedAction);
    add("VKFullscreen", "view-fullscreen", "VKToolbarFullscreenLabel", "VKToolbarFullscreenTooltip",
        &VKBrowserWindowController::fullscreenAction);
    // The expanding spacer takes up the free width and so pushes the search field to the far end
    // of the toolbar.
    auto* spacer = new QWidget(toolbar);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    toolbar->addWidget(spacer);
    _spotlightSearchField = new QLineEdit(toolbar);
    _spotlightSearchField->setPlaceholderText(appText("VKSpotlightSearchLabel"));
    _spotlightSearchField->setToolTip(appText("VKSpotlightSearchTooltip"));
    _spotlightSearchField->setClearButtonEnabled(true);
    _spotlightSearchField->setFixedWidth(220);
    toolbar->addWidget(_spotlightSearchField);
    updateToolbarValidation();
}

// Null when no button was added under the identifier.
QAction* VKBrowserWindowController::toolbarAction(const QString& identifier) const
{
    return _toolbarItems.value(identifier);
}

// Covers the buttons that depend on the selection or the history; an identifier without a button
// is skipped. Nothing here watches for changes, so it has to be called again after either one
// changes, as setPathControl does.
void VKBrowserWindowController::updateToolbarValidation()
{
    const auto set = [this](const char* identifier, Action action) {
        if (QAction* item = _toolbarItems.value(QString::fromLatin1(identifier)))
            item->setEnabled(validateAction(action));
    };
    set("VKBack", Action::Back);
    set("VKForward", Action::Forward);
    set("VKVoskMatch", Action::VoskMatch);
}

// Answers from the current state without changing it, and copes with sections that do not exist
// yet: with no results section the selection counts as 0, which disables opening and matching.
bool VKBrowserWindowController::validateAction(Action action) const
{
    const ZBCAController* wheel = _resultsSection ? _resultsSection->caController() : nullptr;
    const int selected = wheel ? wheel->numberOfSelections() : 0;
    switch (action) {
    case Action::OpenImage:
    case Action::VoskMatch:
        return selected >= 1;
    case Action::ParentFolder:
        // The location section's dictionary holds the parent under "upURL"; an absent or empty
        // entry means there is nowhere to go up to.
        return _locationSection
            && !_locationSection->section()->sectionDictionary().value(QStringLiteral("upURL")).toString().isEmpty();
    case Action::Home: {
        if (!_locationSection)
            return true;
        const QString home = UserDefaults::standardUserDefaults().stringForKey(QStringLiteral("ZBHomeFolder"));
        // Home is offered only while the window is somewhere else. Both sides are normalised
        // first, so a stored "/data/pics/" equals a current "/data/pics".
        return expandedFolder(_locationSection->currentPath()) != expandedFolder(home);
    }
    case Action::Back:
        return _searchController->history().backListCount() >= 1;
    case Action::Forward:
        return _searchController->history().forwardListCount() >= 1;
    case Action::Other:
        return true;
    }
    return true;
}

void VKBrowserWindowController::homeAction()
{
    _searchController->setSearchStateURL(ZBSearchFolders::instance().homeFolderURL(), true);
}

void VKBrowserWindowController::backAction()
{
    _searchController->backAction();
}

void VKBrowserWindowController::forwardAction()
{
    _searchController->forwardAction();
}

void VKBrowserWindowController::parentFolderAction()
{
    if (_locationSection)
        _locationSection->upAction();
}

void VKBrowserWindowController::refreshAction()
{
    _searchController->refreshSearch();
}

void VKBrowserWindowController::tabBarSelectionDidChangeTo(VKTabBarController*, VKTabButton* button)
{
    if (button == _filtersTabButton)
        filtersViewAction();
    else if (button == _selectionTabButton)
        selectionsViewAction();
}

void VKBrowserWindowController::toggleFiltersAndSelectionsViewAction()
{
    // The scroll view's hidden flag records which of the two views is chosen. isHidden reports the
    // explicit flag, so it holds even while the window itself is not on screen.
    if (_filtersScrollView->isHidden())
        filtersViewAction();
    else
        selectionsViewAction();
}

void VKBrowserWindowController::selectionsViewAction()
{
    _filtersScrollView->hide();
    if (_selectionsView)
        _selectionsView->show();
    _tabBarController->setSelectedButton(_selectionTabButton, true);
    // An empty text hides the shared tooltip, which might otherwise stay up over filters that are
    // now gone. There may be no tooltip at all, hence the test.
    if (VKSimpleToolTip* tip = simpleToolTip())
        tip->setTooltipString(QString());
}

void VKBrowserWindowController::filtersViewAction()
{
    _filtersScrollView->show();
    // In full screen the panel lives in its own window, so it stays visible there while the
    // filters come up in this one.
    if (_selectionsView && !isFullscreen())
        _selectionsView->hide();
    _tabBarController->setSelectedButton(_filtersTabButton, true);
}

// Needs the results section to exist. One selected result goes to the application chooser; any
// other selection is handed to the results section, which opens it externally.
void VKBrowserWindowController::openImageAction()
{
    ZBCAController* wheel = _resultsSection->caController();
    wheel->stopAnimationsDeadInTracks();
    // The cast gives null both when there is no single selection and when the selected item is not
    // a VKResultItem.
    const auto single = std::dynamic_pointer_cast<VKResultItem>(wheel->singleSelection());
    if (!single) {
        _resultsSection->openSelectedExternallyAction();
        return;
    }
    // The applications offered for images, chosen from over the selections panel; the file's own
    // default application when none are offered.
    QStringList applications;
    for (const VKImageApplications::ImageApplication& offered : VKImageApplications::imageApplications())
        applications.append(offered.application.path);
    if (applications.isEmpty()) {
        single->openExternally();
        return;
    }
    VKLaunchController::singleInstance().showWindowOverView(_selectionsView, single, this, applications);
}

// Derived from the host window's visibility, not from its existence, because exitFullscreenAction
// hides the host and keeps it for the next time.
bool VKBrowserWindowController::isFullscreen() const
{
    return _fullscreenHost && _fullscreenHost->isVisible();
}

// Works as a toggle. Entering makes sure something is selected, switches to the selections panel,
// then moves that panel into the host window.
void VKBrowserWindowController::fullscreenAction()
{
    if (isFullscreen()) {
        exitFullscreenAction();
        return;
    }
    ZBCAController* wheel = _resultsSection->caController();
    if (wheel->numberOfSelections() == 0) {
        // The wheel is halted before the central document is picked, so the choice is made on a
        // wheel at rest.
        wheel->stopAnimationsDeadInTracks();
        wheel->selectCurrentCentralDoc();
    }
    // This also hides the filters, the flag exitFullscreenAction later reads to decide whether the
    // panel stays visible.
    selectionsViewAction();
    if (!_selectionsView)
        return;
    // The panel moves into a window of its own on the window's screen and comes back on exit.
    if (!_fullscreenHost) {
        _fullscreenHost = new QWidget(nullptr, Qt::Window);
        _fullscreenHost->setWindowTitle(windowTitle());
        auto* layout = new QVBoxLayout(_fullscreenHost);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    _fullscreenHost->layout()->addWidget(_selectionsView);
    // Adding the panel to the layout gives it a new parent, and Qt hides a widget when its parent
    // changes, so it must be shown again.
    _selectionsView->show();
    // The screen is set before the host is shown, so that it fills the monitor this window is on.
    _fullscreenHost->setScreen(screen());
    _fullscreenHost->showFullScreen();
    makeResultsFirstResponder();
}

void VKBrowserWindowController::exitFullscreenAction()
{
    if (!_fullscreenHost)
        return;
    // Only a panel still inside the host is moved back; a repeated call leaves its place and
    // visibility alone.
    if (_selectionsView && _selectionsView->parentWidget() == _fullscreenHost) {
        _fullscreenHost->layout()->removeWidget(_selectionsView);
        _selectionsView->setParent(_topViewContainer);
        _selectionsView->setGeometry(_topViewContainer->rect());
        // The new parent has hidden the panel. It reappears if the selections view is still
        // chosen, and stays hidden if the user switched to the filters during full screen.
        _selectionsView->setVisible(_filtersScrollView->isHidden());
    }
    _fullscreenHost->hide();
    makeResultsFirstResponder();
}

void VKBrowserWindowController::makeResultsFirstResponder()
{
    if (_resultsSection && _resultsSection->resultsView())
        _resultsSection->resultsView()->setFocus(Qt::OtherFocusReason);
}

// Only records the target; setPathControl puts it on the path bar. Text that is not an absolute
// path after tilde expansion clears the target, which lets the selection or the current folder
// show again.
void VKBrowserWindowController::showPathStatus(const QString& path)
{
    const QString expanded = StandardFolders::expandTilde(path);
    _targetPathForControl = expanded.startsWith(QLatin1Char('/')) ? expanded : QString();
}

// Picks the first path available: the recorded target, then the file of a single selection, then
// the current folder.
void VKBrowserWindowController::setPathControl()
{
    QString path = _targetPathForControl;
    if (path.isEmpty() && _resultsSection) {
        if (const ZBCAImagePtr single = _resultsSection->caController()->singleSelection())
            path = single->filePath();
    }
    if (path.isEmpty() && _locationSection)
        path = StandardFolders::expandTilde(_locationSection->currentPath());
    // An unchanged path ends the call here, leaving both the path bar and the toolbar as they are.
    if (path == _currentPathForControl)
        return;
    _currentPathForControl = path;
    _statusPathControl->setPath(path);
    updateToolbarValidation();
}
