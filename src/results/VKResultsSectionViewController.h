#pragma once

// The results pane of a browser window: the wheel of result thumbnails in its host view, the
// status texts, the two end buttons and the splitter above. As a section it sends the window's
// search state as a results query ("resultsList") and makes one VKResultItem per item of each
// reply it takes, for the wheel to show. It asks not for every result but for the window of them
// the wheel wants around its position (paging): when the wheel nears an edge of what it holds, the
// window's unchanged state is set again, so only the results query moves on.
//
// It also carries out every action on the selected results: the contextual menu with its
// open-with and constrain-to-folder submenus, their validation, opening, mailing, printing,
// revealing, properties, the trash with its confirmations, copy and paste, colour searches and the
// placement of the tag editor. Actions that ask first (opening six or more files, the trash, the
// application chooser) act on the results selected when they were asked for, whatever the wheel
// selects meanwhile.
//
// The window implements VKResultsWindow and registers the section with its search controller.
// Main thread.

#include "results/VKResultItem.h"
#include "searchclient/VKSectionViewController.h"

#include <QTimer>

#include <functional>
#include <memory>

class QAction;
class QMenu;
class QMessageBox;
class QPushButton;
class VKResultsSplitterView;
class VKResultsView;
class VKResultsWindow;
class VKSearchController;
class ZBCAController;

class VKResultsSectionViewController : public VKSectionViewController {
    Q_OBJECT
    Q_PROPERTY(bool resultsAutoSelect READ isResultsAutoSelect WRITE setResultsAutoSelect NOTIFY resultsAutoSelectChanged)
public:
    static constexpr int kStatusTimerIntervalMs = 200;
    static constexpr const char* kSectionName = "resultsList";

    // window: the browser window, which outlives the pane. screenWidth sizes the wheel (0: the width
    // of the screen the pane is on).
    explicit VKResultsSectionViewController(VKResultsWindow* window, QWidget* parent = nullptr, double screenWidth = 0.0);
    ~VKResultsSectionViewController() override;

    VKResultsWindow* browserWindowController() const { return m_window; }
    VKResultsView* resultsView() const { return m_resultsView; }
    VKResultsSplitterView* splitterView() const { return m_splitterView; }
    ZBCAController* caController() const { return m_caController; }
    QPushButton* leftButton() const { return m_leftButton; }
    QPushButton* rightButton() const { return m_rightButton; }

    // Whether the wheel keeps selecting the result at its centre while it turns.
    bool isResultsAutoSelect() const;
    void setResultsAutoSelect(bool autoSelect);

    // --- Moving along the results ---
    void slideshowAction();
    void leftAction();
    void rightAction();

    // --- The current reply ---
    int firstDocInArray() const;
    int numberOfResults() const;
    // The results query for the wheel's present position; "" without a state.
    QString urlForCurrentScrollPosition() const;

    // --- Section hooks ---
    QString urlprefix() const override;
    // Fills the wheel's wanted range into "xxxNumDxxx" and "xxxStartxxx".
    QString substituteIntoURL(const QString& query) const override;
    // A reply to another search than the window's is never taken unless it answers the current
    // query; a reply for another page of the same search only when the wheel is better served.
    bool proposedDataOK(const PropertyList::PlistView& reply, const QString& requestURL) override;
    void sectionDictionaryUpdatedNotification(VKSection* section) override;

    // --- What the pane hears ---
    void needNewDataNotification();
    void entirelyNewURL();
    void tagsChanged();
    void resultsChanged();
    // Shows or hides the start, end and status texts for the wheel's position (every 0.2 s while
    // the wheel's slot updates run).
    void showStatusTimer();
    // The results background from "VKResultsBackgroundColour", and text colours to suit it.
    void setBackgroundColourFromPrefs();

    // --- Actions on the selected results ---
    // Up to 9 results may be given to a colour search within the current search.
    static constexpr int kMaxSelectionsForGenius = 10;
    // From this many results on, opening them asks first.
    static constexpr int kConfirmOpeningFrom = 6;

    QList<VKResultItemPtr> selectedResults() const;
    // The contextual menu of a result (selected first when it was not); null for none. The caller
    // owns it.
    QMenu* menuForDocument(const VKResultItemPtr& item);
    // The open-with submenu of a result's file: its default application first, the listed
    // applications ("VKImageApplications") by title, then the chooser. The caller owns it.
    QMenu* setupOpenWithMenuForDocument(const VKResultItemPtr& item);
    // The folders from "/" down to the result's own, each constraining the search to itself. The
    // caller owns it.
    QMenu* constrainToMenuForDocument(const VKResultItemPtr& item);
    // Enables (and for the exclusion, retitles) a menu item by its action, named by its objectName.
    bool validateMenuItem(QAction* item);

    void openSelectedExternallyAction();
    void openDocumentsExternally(const QList<VKResultItemPtr>& items);
    // application: the path of its desktop entry ("~" allowed).
    void openSelectedWithMenusAppAction(const QString& application);
    void openSelectedWithOtherAction();
    void mailSelectedAction();
    void mailDocuments(const QList<VKResultItemPtr>& items);
    void printSelectedAction();
    void revealSelectedAction();
    void getFinderInfoForSelectedAction();
    void trashSelectionsButConfirmFirstAction();
    void trashSelectionsAction();
    void copy();
    void paste();
    void selectNone();
    void paletteMatchAction();
    void voskMatchGlobalAction();
    void voskMatchConstrainedAction();
    void excludeSelectedItemsLocationButConfirmFirstAction();
    // What excluding a result's folder would change is not settled: it does nothing.
    void excludeSelectedItemsLocationAction() {}
    void editTagsForSelectedFilesAction();
    // Tab (kNextFunctionKey) and Shift-Tab (kPrevFunctionKey) in the tag editor: false when there is
    // no neighbouring result.
    bool tagEditorMoveToAnotherDocumentUsingKey(int key);
    void tagEditorDidGoAway();
    // Tags were written: the selected results read theirs again from their files.
    void documentsChangingTags();
    static QStringList itemsToFilePaths(const QList<VKResultItemPtr>& items);
    // The tags all the items have: from the replies, or striving for accuracy from the files.
    static QStringList commonUserTags(const QList<VKResultItemPtr>& items, bool striveForAccuracy);

signals:
    void resultsAutoSelectChanged(bool autoSelect);

private:
    VKSearchController* searchController() const;
    void observeChanges();
    void autoSelectChanged(bool autoSelect);
    void trashResults(const QList<VKResultItemPtr>& items);
    // A window-modal question with a default and a cancel button; onAccept runs only for the
    // default one, told whether the suppression box (when there is one) was ticked.
    QMessageBox* ask(const QString& title, const QString& informative, const QString& okTitle, bool suppressionBox,
                     std::function<void(bool suppress)> onAccept);

    VKResultsWindow* m_window;
    VKResultsSplitterView* m_splitterView = nullptr;
    VKResultsView* m_resultsView = nullptr;
    ZBCAController* m_caController = nullptr;
    QPushButton* m_leftButton = nullptr;
    QPushButton* m_rightButton = nullptr;
    QTimer m_statusTimer;
    QList<int> m_notificationTokens;
    QList<int> m_defaultsTokens;
};
