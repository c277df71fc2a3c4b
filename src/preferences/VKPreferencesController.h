#pragma once

// The preferences window: three panes chosen from its toolbar (General, Image Applications,
// Advanced). General holds the default folder and switches bound to registered defaults; Image
// Applications the list of applications offered for opening images (reordered by dragging, added
// by choosing or dropping desktop entries, removed with the Delete key or the remove button);
// Advanced the folders the index leaves out, the index's rebuild and the network server with its
// password (VKNetworkServerBox).
//
// One window at a time (singleInstance), made on first request and deleted when it closes; the
// window remembers its frame and, on a pane switch, keeps its top edge while it takes the pane's
// size. Choosers and confirmations are window-modal on it and change nothing when cancelled.
// Main thread only.

#include "controls/ZBEditableTableView.h"

#include <QDialog>
#include <QHash>
#include <QPointer>

class QAction;
class QFileDialog;
class QLabel;
class QListView;
class QMessageBox;
class QStackedWidget;
class QStringListModel;
class QToolBar;
class VKImageApplicationsModel;
class VKNetworkServerBox;

class VKPreferencesController : public QDialog, private ZBEditableTableViewDataSource {
    Q_OBJECT
public:
    enum class Pane { General, ImageApplications, Advanced };

    static bool hasInstance();
    static VKPreferencesController* singleInstance();
    // Brings the window to the front on pane (made first when there is none).
    static VKPreferencesController* showPreferences(Pane pane = Pane::General);

    ~VKPreferencesController() override;

    Pane selectedPane() const;
    void generalAction();
    void imageApplicationsAction();
    void advancedAction();
    // Puts view in as the window's content, keeping the window's top-left corner.
    void vkReplaceContentViewWith(QWidget* view);

    // Image applications.
    void addImageApplicationAction();
    void addImageApplicationSheetDidEnd(int returnCode, const QStringList& files);
    bool tableViewDeleteSelected(ZBEditableTableView* table) override;

    // The default folder ("ZBHomeFolder").
    void setHomeLocationAction();
    void selectDefaultFolderSheetDidEnd(int returnCode, const QStringList& folders);

    // The index: folders it leaves out, and its rebuild.
    void addExcludedFolderAction();
    void addExcludedFolderSheetDidEnd(int returnCode, const QStringList& folders);
    void removeExcludedFolderAction();
    void rebuildSpotlightIndexAfterConfirmingAction();
    void confirmRebuildSpotlightIndexSheetDidEnd(bool confirmed);

    // The open chooser or confirmation, if any.
    QDialog* openSheet() const { return sheet; }

    QToolBar* toolbar() const { return toolbarView; }
    QAction* toolbarItem(Pane pane) const { return toolbarItems.value(pane); }
    QWidget* paneView(Pane pane) const;
    ZBEditableTableView* imageApplicationsTable() const { return imageApplicationsTableView; }
    VKImageApplicationsModel* imageApplicationsArrayController() const { return imageApplicationsModel; }
    QLabel* defaultFolderField() const { return defaultFolderLabel; }
    QListView* excludedFoldersList() const { return excludedFoldersView; }
    VKNetworkServerBox* networkServerBox() const { return networkServerBoxView; }

protected:
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    VKPreferencesController();
    void setupToolbar();
    void selectPane(Pane pane);
    void updateToolbarIcons();
    QWidget* makeGeneralView();
    QWidget* makeImageApplicationsView();
    QWidget* makeAdvancedView();
    void showDefaultFolder();
    void reloadExcludedFolders();
    // A file chooser hung on this window; finished calls back with the chosen paths.
    QFileDialog* openChooser(const QString& title, const QString& startFolder, const QString& prompt,
                             bool folders, void (VKPreferencesController::*didEnd)(int, const QStringList&));

    QHash<Pane, QAction*> toolbarItems;
    QToolBar* toolbarView;
    QStackedWidget* panes;
    QWidget* _generalView;
    QWidget* _imageApplicationsView;
    QWidget* _advancedView;
    VKImageApplicationsModel* imageApplicationsModel;
    ZBEditableTableView* imageApplicationsTableView = nullptr;
    QLabel* defaultFolderLabel = nullptr;
    QStringListModel* excludedFoldersModel;
    QListView* excludedFoldersView = nullptr;
    VKNetworkServerBox* networkServerBoxView = nullptr;
    QPointer<QDialog> sheet;
};
