#include "app/VKBrowserWindowController.h"

#include "app/AppTexts.h"
#include "controls/VKPathBar.h"
#include "controls/VKTabButton.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/strings/StringTables.h"
#include "results/VKResultsSectionViewController.h"
#include "results/VKResultsSplitterView.h"
#include "searchclient/VKSection.h"
#include "sections/VKLocationSectionViewController.h"
#include "sections/VKPaletteSectionViewController.h"
#include "sections/VKSectionTable.h"
#include "selections/VKSelectionsView.h"
#include "selections/VKSelectionsViewController.h"
#include "server/ZBServerImages.h"
#include "webrequests/ZBWebRequest.h"
#include "wheel/ZBCAController.h"

#include <QCloseEvent>
#include <QDebug>
#include <QLabel>
#include <QLineEdit>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollArea>
#include <QStatusBar>

#include <algorithm>

namespace {

// The defaults whose change makes every search of the window run again.
const char* const kRefreshingDefaults[] = {"ZBSearchFolders", "ZBSearchStateAlwaysSearchSystemFiles", "ZBCloudKeywords",
                                           "ZBMaximumNumberOfTags"};

// The window's body: the tab strip on top, the upper pane, and the results pane at the foot keeping
// its height (the splitter moves the boundary between the two panes).
class VKBrowserBody : public QWidget {
public:
    using QWidget::QWidget;
    QWidget* tabStrip = nullptr;
    QWidget* topPane = nullptr;
    QWidget* resultsPane = nullptr;
    VKResultsSplitterView* splitter = nullptr;

    void place()
    {
        if (!tabStrip || !topPane || !resultsPane)
            return;
        const int strip = VKTabBarController::kTabHeight + 4;
        tabStrip->setGeometry(0, 0, width(), strip);
        const int resultsHeight = std::max(resultsPane->height(), 1);
        resultsPane->setGeometry(0, height() - resultsHeight, width(), resultsHeight);
        topPane->setGeometry(0, strip, width(), std::max(height() - resultsHeight - strip, 0));
        if (splitter)
            splitter->enforceMinimums();
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        place();
    }
};

// The transport's reason in words that say what to do: a password refused or wanted is given in
// the preferences.
QString serverFailureText(const QString& failure)
{
    if (failure.isEmpty())
        return {};
    if (failure == QLatin1String(ZBWebRequest::kPasswordRefused))
        return appText("VKNetworkServerPasswordRefused");
    if (failure == QLatin1String(ZBWebRequest::kPasswordWanted))
        return appText("VKNetworkServerPasswordWanted");
    return appText("VKServerFailed").replace(QLatin1String("%1"), failure);
}

} // namespace

VKBrowserWindowController::VKBrowserWindowController(VKSearchController::Servers servers, QWidget* parent,
                                                     double screenWidth)
    : QMainWindow(parent)
    , _searchController(new VKSearchController(std::move(servers), this))
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Vosk"));
    setAcceptDrops(true);
    connect(_searchController, &VKSearchController::historyChanged, this, &VKBrowserWindowController::updateToolbarValidation);
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    for (const char* key : kRefreshingDefaults)
        _defaultsObservers.append(defaults.addObserver(QLatin1String(key), [this](const QString&) { refreshAction(); }, this));
    buildWindow(screenWidth);
    _pathBarTimer.setInterval(kPathBarInterval);
    connect(&_pathBarTimer, &QTimer::timeout, this, &VKBrowserWindowController::setPathControl);
    _pathBarTimer.start();
    // Most of the screen: the wheel shows more of the results the wider it is.
    const QRect room = screen() ? screen()->availableGeometry() : QRect(0, 0, 1280, 900);
    resize(std::min(int(room.width() * 0.85), 1800), std::min(int(room.height() * 0.85), 1100));
}

VKBrowserWindowController::~VKBrowserWindowController()
{
    for (int token : _defaultsObservers)
        UserDefaults::standardUserDefaults().removeObserver(token);
    _pathBarTimer.stop();
    _searchController->windowWillClose();
    // The full-screen host is a window of its own: the panel's view goes back into this window
    // (whose children it is destroyed with) before the host goes.
    exitFullscreenAction();
    delete _fullscreenHost;
    // The panel follows the wheel and the change notifications: it goes (with its view) before
    // the panes it follows.
    delete _selectionsViewController;
}

void VKBrowserWindowController::buildWindow(double screenWidth)
{
    setupMenus();
    setupToolbar();

    auto* body = new VKBrowserBody(this);
    _body = body;
    setCentralWidget(body);
    _tabBarView = new QWidget(body);
    _tabBarController = new VKTabBarController(this);
    _tabBarController->setTabBarView(_tabBarView);
    _tabBarController->setDelegate(this);
    _filtersTabButton = _tabBarController->addTabButton(StringTables::localizedString(QStringLiteral("VKSafariTabFilters")), {});
    _selectionTabButton = _tabBarController->addTabButton(StringTables::localizedString(QStringLiteral("VKSelectionTabButton_None")), {});

    _topViewContainer = new QWidget(body);
    _topViewContainer->installEventFilter(this);
    _filtersScrollView = new QScrollArea(_topViewContainer);
    _filtersScrollView->setFrameShape(QFrame::NoFrame);
    _filtersScrollView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _filtersView = new QWidget;
    _filtersScrollView->setWidget(_filtersView);
    _filtersScrollView->viewport()->installEventFilter(this);
    _filtersView->installEventFilter(this);

    _resultsSection = new VKResultsSectionViewController(this, body, screenWidth);
    _resultsSection->resize(width(), kResultsMinimumHeight);
    body->tabStrip = _tabBarView;
    body->topPane = _topViewContainer;
    body->resultsPane = _resultsSection;
    body->splitter = _resultsSection->splitterView();
    _resultsSection->splitterView()->setViewOne(_resultsSection, kResultsMinimumHeight);
    _resultsSection->splitterView()->setViewTwo(_topViewContainer, kTopMinimumHeight);

    _statusPathControl = new VKPathBar(this);
    _statusPathControl->onComponentClicked = [this](const QString& path) { constrainToLocation(path); };
    statusBar()->addWidget(_statusPathControl, 1);
    statusBar()->setSizeGripEnabled(false);

    _serverFailureField = new QLabel(this);
    _serverFailureField->setTextFormat(Qt::PlainText);
    _serverFailureField->hide();
    statusBar()->addPermanentWidget(_serverFailureField);
    connect(_searchController, &VKSearchController::serverFailureChanged, this, [this](const QString& failure) {
        _serverFailureField->setText(serverFailureText(failure));
        _serverFailureField->setVisible(!failure.isEmpty());
    });
}

void VKBrowserWindowController::createViewControllersWithURL(const QString& state)
{
    for (const VKSectionTableRow& row : browserSectionTable()) {
        VKSectionViewController* controller = nullptr;
        if (row.place == VKSectionPlace::LowerPane) {
            controller = _resultsSection;
        } else {
            std::unique_ptr<VKSectionViewController> made =
                makeFilterSectionViewController(row.sectionName, this, this, _spotlightSearchField);
            if (!made)
                continue;
            controller = made.release();
            controller->setParent(row.place == VKSectionPlace::ToolbarSearchField ? static_cast<QWidget*>(this) : _filtersView);
            if (row.place == VKSectionPlace::ToolbarSearchField)
                controller->hide();
            if (row.place == VKSectionPlace::LeftColumn)
                _leftColumnViewControllers.append(controller);
            if (row.place == VKSectionPlace::RightColumn)
                _rightColumnViewControllers.append(controller);
            if (auto* location = dynamic_cast<VKLocationSectionViewController*>(controller))
                _locationSection = location;
            if (auto* palette = dynamic_cast<VKPaletteSectionViewController*>(controller))
                _paletteSection = palette;
        }
        _viewControllers.append(controller);
        _searchController->addSection(controller->sectionRef());
    }
    // The panel follows the wheel's selection, so it comes after the results section.
    _selectionsViewController = new VKSelectionsViewController(this, _topViewContainer);
    _selectionsView = _selectionsViewController->view();
    _selectionsView->setGeometry(_topViewContainer->rect());
    _filtersScrollView->raise();
    // Said once per window, when its wheel first has something to show: a person (or a script)
    // starting the program learns that it is up.
    connect(_resultsSection, &VKSectionViewController::sectionDictionaryUpdated, this, [this] {
        const int count = numberOfResults();
        if (_reportedFirstResults || count <= 0)
            return;
        _reportedFirstResults = true;
        qInfo().noquote() << QStringLiteral("Vosk: %1 images shown (%2)").arg(count).arg(windowTitle());
    });
    // And when they are first painted with their thumbnails: what the person sees as "up".
    if (ZBCAController* wheel = caController()) {
        // The server renders a new search's first thumbnails ahead at the size this wheel asks
        // for (the latest window's, should screens differ).
        ZBServerImages::setPrefetchedThumbnailSize(wheel->imageSize() * wheel->thumbnailPixelRatio());
        connect(wheel, &ZBCAController::slotImagesPainted, this, [this] {
            if (_reportedFirstThumbnails || !_reportedFirstResults)
                return;
            _reportedFirstThumbnails = true;
            qInfo().noquote() << QStringLiteral("Vosk: first thumbnails shown (%1)").arg(windowTitle());
        });
    }
    applyResultsHeight();
    placePanes();
    makeResultsFirstResponder();

    _searchController->setSearchStateURL(state, true);
    filtersFrameDidChange();
    _filtersScrollView->ensureVisible(0, 0);
    filtersViewAction();
}

void VKBrowserWindowController::applyResultsHeight()
{
    // The panes are placed in the body's size for the window's present size, not the size it has
    // before it was first laid out (which would squeeze the results pane to the minimums).
    layout()->activate();
    const double stored = UserDefaults::standardUserDefaults().doubleForKey(QStringLiteral("VKResultsHeight"));
    const int height = std::max(kResultsMinimumHeight, int(stored));
    _resultsSection->resize(_resultsSection->width(), height);
}

void VKBrowserWindowController::placePanes()
{
    static_cast<VKBrowserBody*>(_body)->place();
}

bool VKBrowserWindowController::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Resize) {
        if (watched == _topViewContainer) {
            const QRect inside = _topViewContainer->rect();
            _filtersScrollView->setGeometry(inside);
            if (_selectionsView && _selectionsView->parentWidget() == _topViewContainer)
                _selectionsView->setGeometry(inside);
        } else if (watched == _filtersScrollView->viewport()) {
            const int width = _filtersScrollView->viewport()->width();
            if (_filtersView->width() != width)
                _filtersView->resize(width, std::max(_filtersView->height(), 1));
        } else if (watched == _filtersView) {
            const auto* resize = static_cast<QResizeEvent*>(event);
            if (resize->oldSize().width() != resize->size().width())
                filtersFrameDidChange();
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void VKBrowserWindowController::closeEvent(QCloseEvent* event)
{
    // Nothing of a closed window may go on: its replies would reach no pane.
    _pathBarTimer.stop();
    _searchController->windowWillClose();
    exitFullscreenAction();
    QMainWindow::closeEvent(event);
}

#include "moc_VKBrowserWindowController.cpp"
