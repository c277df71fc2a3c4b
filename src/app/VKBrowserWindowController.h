#pragma once

// One browser window: its search controller (the window's state, history, change messages and the
// queue every pane asks through), the eight sections (six filter clouds in two columns, the text
// search in the toolbar, the results wheel below), the tab bar that puts the selections panel in
// place of the filters, the toolbar and the path bar. It is the hub the panes reach each other
// through: it implements what the results pane, the sections and the clouds ask of their window.
//
// Closing the window stops its poll and its path-bar timer, withdraws its requests and deletes it.
// Main thread.

#include "clouds/VKCloudView.h"
#include "results/VKResultsWindow.h"
#include "searchclient/VKSearchController.h"
#include "searchclient/VKSectionWindow.h"
#include "selections/VKSelectionsWindow.h"
#include "chooser/VKLaunchControllerDelegate.h"
#include "tageditor/QWTagEditorDelegate.h"
#include "controls/VKTabBarController.h"

#include <QMainWindow>
#include <QPointer>
#include <QTimer>

class QAction;
class QLabel;
class QLineEdit;
class QMimeData;
class QScrollArea;
class VKLocationSectionViewController;
class VKPaletteSectionViewController;
class VKPathBar;
class VKResultsSectionViewController;
class VKSectionViewController;
class QWTagEditorController;
class VKSelectionsViewController;
class VKTabButton;

class VKBrowserWindowController : public QMainWindow,
                                  public VKResultsWindow,
                                  public VKSectionWindow,
                                  public VKCloudWindow,
                                  public VKSelectionsWindow,
                                  public VKLaunchControllerDelegate,
                                  public QWTagEditorDelegate,
                                  public VKTabBarDelegate {
    Q_OBJECT
public:
    static constexpr int kResultsMinimumHeight = 267;
    static constexpr int kTopMinimumHeight = 100;
    static constexpr int kCollapsedSectionHeight = 30;
    static constexpr int kColumnsExtraHeight = 10;
    static constexpr int kRightColumnWidthReduction = 20;
    static constexpr int kPathBarInterval = 500;   // ms

    // The actions the window validates (menu items and toolbar items ask the same question).
    enum class Action { OpenImage, ParentFolder, Home, Back, Forward, VoskMatch, Other };

    // screenWidth sizes the wheel (0: the screen's width).
    explicit VKBrowserWindowController(VKSearchController::Servers servers, QWidget* parent = nullptr,
                                       double screenWidth = 0.0);
    ~VKBrowserWindowController() override;

    // Makes the sections and panes, registers them with the search controller, and makes state
    // the window's first state (with a history entry), which sends every section's first query.
    void createViewControllersWithURL(const QString& state);

    VKSearchController* searchController() const override { return _searchController; }
    const QList<VKSectionViewController*>& viewControllers() const { return _viewControllers; }
    VKResultsSectionViewController* resultsSectionViewController() const { return _resultsSection; }
    VKLocationSectionViewController* locationSectionViewController() const { return _locationSection; }
    VKPaletteSectionViewController* paletteSectionViewController() const { return _paletteSection; }
    QWidget* filtersView() const { return _filtersView; }
    QWidget* topViewContainer() const { return _topViewContainer; }
    QWidget* selectionsView() const { return _selectionsView; }
    QScrollArea* filtersScrollView() const { return _filtersScrollView; }
    VKPathBar* pathControl() const { return _statusPathControl; }
    // Says in the status bar why the window's server does not answer; hidden while it answers.
    QLabel* serverFailureField() const { return _serverFailureField; }
    QLineEdit* spotlightSearchField() const { return _spotlightSearchField; }
    QAction* toolbarAction(const QString& identifier) const;

    // --- Columns of filter sections ---
    // Lays the columns out at the filters view's width, then stacks them.
    void filtersFrameDidChange();
    // Stacks both columns from the top and gives the filters view the taller column's height + 10.
    void layoutViewControllers() override;
    void sectionFrameDidChange(VKSectionViewController* controller) override;
    // Stacks the controllers placed in the filters view from y0 (closed ones 30 high); the end's y.
    double stackViewControllers(const QList<VKSectionViewController*>& controllers, double y0);
    int layoutCount() const { return _layoutCount; }

    // --- Toolbar, navigation, panes ---
    bool validateAction(Action action) const;
    void homeAction();
    void backAction();
    void forwardAction();
    void parentFolderAction();
    void refreshAction();
    void toggleFiltersAndSelectionsViewAction() override;
    void selectionsViewAction() override;
    void filtersViewAction() override;
    void openImageAction() override;
    bool isFullscreen() const override;
    void fullscreenAction() override;
    void exitFullscreenAction() override;
    void makeResultsFirstResponder() override;

    // --- Path bar ---
    void showPathStatus(const QString& path) override;
    // What the 0.5 s timer does: the requested path, else the one selected file, else the folder.
    void setPathControl();
    bool isPathBarTimerRunning() const { return _pathBarTimer.isActive(); }

    // --- Drops, paste and colour searches ---
    // Whether a drag of data from source is taken: never one from this window's own results or
    // selections panel.
    bool acceptsDrag(const QObject* source, const QMimeData& data) const;
    bool actOnPasteboard(const QMimeData& data);
    void actOnPasteboard() override;
    void searchForImagesSimilarlyColouredToItemsWithPaths(const QStringList& paths, bool geniusSearch,
                                                          bool global) override;
    bool colourSearchForPaths(const QStringList& paths, bool geniusSearch, bool global);
    void paletteMatchAction();
    void voskMatchGlobalAction();
    void voskMatchConstrainedAction();

    // --- What the panes ask of their window ---
    void constrainToLocation(const QString& folder) override;
    void constrainToFolderAction(const QString& folder) override;
    QAction* computerMenuItem() const override;
    bool showInfoFields() const override { return _showInfoFields; }
    void setShowInfoFields(bool show) override { _showInfoFields = show; }
    QWidget* visibleSelectionsView() const override;
    void editTagsForFilePaths(const QStringList& paths) override;
    void tagEditorEditFiles(const QStringList& paths) override;
    QWidget* tagEditorWindow() const override;
    bool tagEditorMoveToAnotherDocumentUsingKey(QWTagEditorController* editor, int key) override;
    void tagEditorDidGoAwayNotification(QWTagEditorController* editor) override;
    // The chooser's choice: the item opened with the application.
    void launchController(VKLaunchController& controller, const std::shared_ptr<VKResultItem>& item,
                          const QString& application) override;
    VKSimpleToolTip* simpleToolTip() const override;
    int numberOfResults() const override;
    void tabBarSelectionDidChangeTo(VKTabBarController* tabBar, VKTabButton* button) override;

    // --- What the selections panel asks ---
    ZBCAController* caController() const override;
    void setSelectionTabTitle(const QString& title) override;
    QStringList commonUserTags(const QList<ZBCAImagePtr>& items, bool striveForAccuracy) override;
    QMenu* menuForDocument(const ZBCAImagePtr& item) override;
    void editTagsForSelectedFilesAction() override;
    void resultsViewKeyDown(QKeyEvent* event) override;
    void startDraggingDocuments(const QList<ZBCAImagePtr>& items, QWidget* view, const ZBCAImagePtr& imageDocument,
                                QSizeF size, QPointF startPoint, QMouseEvent* event) override;
    void openWhereFroms(const ZBCAImagePtr& item) override;
    QVariantMap dictionaryForRawColourIndex(int colourIndex) override;
    void paletteItemClicked(const QVariantMap& item) override;
    QString colorMatchFromCurrentURL() const override;
    VKSelectionsViewController* selectionsViewController() const { return _selectionsViewController; }

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void buildWindow(double screenWidth);
    void setupToolbar();
    void setupMenus();
    void updateToolbarValidation();
    void placePanes();
    void applyResultsHeight();
    bool dragComesFromThisWindow(const QObject* source) const;
    QString colourTemplate(const char* key) const;
    bool setStateWithHistory(const QString& state);

    VKSearchController* _searchController;
    QList<VKSectionViewController*> _viewControllers;
    QList<VKSectionViewController*> _leftColumnViewControllers;
    QList<VKSectionViewController*> _rightColumnViewControllers;
    // Children of the window's own widgets: they live as long as the window.
    VKLocationSectionViewController* _locationSection = nullptr;
    VKPaletteSectionViewController* _paletteSection = nullptr;
    VKResultsSectionViewController* _resultsSection = nullptr;
    QWidget* _body = nullptr;
    QWidget* _tabBarView = nullptr;
    QWidget* _topViewContainer = nullptr;
    QScrollArea* _filtersScrollView = nullptr;
    QWidget* _filtersView = nullptr;
    VKSelectionsViewController* _selectionsViewController = nullptr;
    QWTagEditorController* _tagEditor = nullptr;   // made when first asked for; a child window
    QPointer<QWidget> _selectionsView;
    QPointer<QWidget> _fullscreenHost;
    QLineEdit* _spotlightSearchField = nullptr;
    VKPathBar* _statusPathControl = nullptr;
    QLabel* _serverFailureField = nullptr;
    VKTabBarController* _tabBarController = nullptr;
    VKTabButton* _filtersTabButton = nullptr;
    VKTabButton* _selectionTabButton = nullptr;
    QHash<QString, QAction*> _toolbarItems;
    QString _targetPathForControl;
    QString _currentPathForControl;
    QTimer _pathBarTimer;
    bool _layingOutViews = false;
    bool _showInfoFields = true;
    bool _reportedFirstResults = false;
    bool _reportedFirstThumbnails = false;
    int _layoutCount = 0;
    QList<int> _defaultsObservers;
};
