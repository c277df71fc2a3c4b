/*
 * Runs the single preferences window, a toolbar of checkable actions above a stack of three panes.
 * Pane changes go through selectPane(), which checks the action, swaps the page and refits the
 * window. File choosers and the rebuild alert do not block: their answers arrive later in the
 * DidEnd methods, which write the defaults or call the list helpers. Closing deletes the window,
 * with the geometry saved in closeEvent() and the selected pane in the destructor.
 */
#include "preferences/VKPreferencesController.h"

#include "fileurls/zibUtils.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/paths/StandardFolders.h"
#include "platform/strings/StringTables.h"
#include "preferences/PreferenceIcons.h"
#include "preferences/PreferenceSheets.h"
#include "preferences/VKImageApplications.h"
#include "preferences/VKImageApplicationsModel.h"
#include "preferences/VKIndexPrivacy.h"
#include "preferences/VKNetworkServerBox.h"

#include <QAction>
#include <QActionGroup>
#include <QCloseEvent>
#include <QFileDialog>
#include <QLabel>
#include <QLayout>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QStackedWidget>
#include <QStringListModel>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// Becomes null by itself when the window is deleted on closing, so the next singleInstance()
// builds a new window where a plain pointer would dangle.
QPointer<VKPreferencesController> sSingleInstance;

const QString kHomeFolderKey = QStringLiteral("ZBHomeFolder");
const QString kSelectedPanelKey = QStringLiteral("ZBPrefSelectedPanel");
const QString kFrameKey = QStringLiteral("ZBSavedPreferencesWindowPos");

// The identifier serves as the action's object name and as the value stored for the selected pane,
// so changing one changes what is written to the defaults. The label is the key looked up for the
// text under the button.
struct ToolbarItem {
    VKPreferencesController::Pane pane;
    const char* identifier;   // also the key of its label
    const char* label;
    const char* iconName;
};

// In toolbar order.
constexpr ToolbarItem kToolbarItems[] = {
    {VKPreferencesController::Pane::General, "VKToolbarPrefGeneral", "VKToolbarPrefGeneralLabel",
     "preferences-system-symbolic"},
    {VKPreferencesController::Pane::ImageApplications, "VKToolbarPrefImageAplications",
     "VKToolbarPrefImageAplicationsLabel", "applications-graphics-symbolic"},
    {VKPreferencesController::Pane::Advanced, "VKToolbarPrefAdvanced", "VKToolbarPrefAdvancedLabel",
     "preferences-other-symbolic"},
};

QString text(const char* key)
{
    return StringTables::localizedString(QString::fromLatin1(key));
}

} // namespace

bool VKPreferencesController::hasInstance()
{
    // Asks without creating the window, which singleInstance() would do.
    return !sSingleInstance.isNull();
}

VKPreferencesController* VKPreferencesController::singleInstance()
{
    if (!sSingleInstance)
        sSingleInstance = new VKPreferencesController();
    return sSingleInstance;
}

VKPreferencesController* VKPreferencesController::showPreferences(Pane pane)
{
    VKPreferencesController* controller = singleInstance();
    // The pane is set before the window is shown, so it opens at that pane's size; a window
    // already open just switches and comes to the front.
    controller->selectPane(pane);
    controller->show();
    controller->raise();
    controller->activateWindow();
    return controller;
}

VKPreferencesController::VKPreferencesController()
    : toolbarView(new QToolBar(this))
    , panes(new QStackedWidget(this))
    , imageApplicationsModel(new VKImageApplicationsModel(this))
    , excludedFoldersModel(new QStringListModel(this))
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(text("VKPreferencesTitle"));
    // Editing the privacy list must reach the index even when the program did not apply it.
    VKIndexPrivacy::applyStoredExclusions();

    // The order of the steps from here on matters: selectPane() needs the views that paneView()
    // returns, their place in the stack, and the actions that setupToolbar() creates.
    _generalView = makeGeneralView();
    _imageApplicationsView = makeImageApplicationsView();
    _advancedView = makeAdvancedView();
    for (QWidget* view : {_generalView, _imageApplicationsView, _advancedView})
        panes->addWidget(view);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(toolbarView);
    layout->addWidget(panes);
    setupToolbar();

    // Only the position of the restored frame lasts, because selectPane() below keeps the top left
    // corner and works out the size again from the pane.
    const QByteArray frame = UserDefaults::standardUserDefaults().objectForKey(kFrameKey).toByteArray();
    if (!frame.isEmpty())
        restoreGeometry(frame);
    selectPane(Pane::General);
}

VKPreferencesController::~VKPreferencesController()
{
    // The child widgets are destroyed by the base class after this body, so selectedPane() can
    // still read the stack here.
    for (const ToolbarItem& item : kToolbarItems) {
        if (item.pane == selectedPane())
            UserDefaults::standardUserDefaults().setObject(QString::fromLatin1(item.identifier), kSelectedPanelKey);
    }
}

void VKPreferencesController::setupToolbar()
{
    toolbarView->setObjectName(QStringLiteral("VKPreferencesToolbar"));
    toolbarView->setMovable(false);
    toolbarView->setFloatable(false);
    toolbarView->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    toolbarView->setIconSize(QSize(PreferenceIcons::kToolbarIconSize, PreferenceIcons::kToolbarIconSize));
    // An action group is exclusive by default: checking one pane's action unchecks the one before.
    auto* group = new QActionGroup(this);
    for (const ToolbarItem& item : kToolbarItems) {
        QAction* action = toolbarView->addAction(text(item.label));
        action->setObjectName(QString::fromLatin1(item.identifier));
        action->setCheckable(true);
        group->addAction(action);
        const Pane pane = item.pane;
        connect(action, &QAction::triggered, this, [this, pane] { selectPane(pane); });
        toolbarItems.insert(pane, action);
        // Like the panes' tabs they stand for, the buttons are chosen by pointer, never focused.
        toolbarView->widgetForAction(action)->setFocusPolicy(Qt::NoFocus);
    }
    // Comes after the loop because it looks up each action in toolbarItems.
    updateToolbarIcons();
}

void VKPreferencesController::updateToolbarIcons()
{
    // The icons are drawn in the current text colour and do not follow it by themselves, so
    // changeEvent() calls this again when the palette changes.
    const QColor colour = palette().color(QPalette::WindowText);
    for (const ToolbarItem& item : kToolbarItems)
        toolbarItems.value(item.pane)->setIcon(PreferenceIcons::symbolicIcon(QString::fromLatin1(item.iconName), colour));
}

void VKPreferencesController::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    // A palette change can arrive while the window is being built; with no actions in the map yet,
    // updateToolbarIcons() would use null pointers.
    if (event->type() == QEvent::PaletteChange && !toolbarItems.isEmpty())
        updateToolbarIcons();
}

void VKPreferencesController::closeEvent(QCloseEvent* event)
{
    // A password typed and never left is still the user's choice.
    networkServerBoxView->commit();
    // Saved before the base class handles the event and hides the window.
    UserDefaults::standardUserDefaults().setObject(saveGeometry(), kFrameKey);
    QDialog::closeEvent(event);
}

QWidget* VKPreferencesController::paneView(Pane pane) const
{
    switch (pane) {
    case Pane::General:
        return _generalView;
    case Pane::ImageApplications:
        return _imageApplicationsView;
    case Pane::Advanced:
        return _advancedView;
    }
    // Reached only by a value outside the enumeration.
    return _generalView;
}

// Derived from the page on show instead of a stored value, so the two cannot disagree. A page that
// is neither of the two compared here counts as General.
VKPreferencesController::Pane VKPreferencesController::selectedPane() const
{
    QWidget* current = panes->currentWidget();
    if (current == _imageApplicationsView)
        return Pane::ImageApplications;
    return current == _advancedView ? Pane::Advanced : Pane::General;
}

void VKPreferencesController::selectPane(Pane pane)
{
    // setChecked() does not emit triggered(), the signal that calls this method, so there is no
    // recursion. A pane without an entry in kToolbarItems would give a null action here.
    toolbarItems.value(pane)->setChecked(true);
    vkReplaceContentViewWith(paneView(pane));
}

void VKPreferencesController::generalAction()
{
    selectPane(Pane::General);
}

void VKPreferencesController::imageApplicationsAction()
{
    selectPane(Pane::ImageApplications);
}

void VKPreferencesController::advancedAction()
{
    selectPane(Pane::Advanced);
}

// Shows view and resizes the window to fit it, with the top left corner staying in place. Clearing
// the focus first makes a line edit report that editing has finished, which is how a typed server
// password is committed when the pane changes.
void VKPreferencesController::vkReplaceContentViewWith(QWidget* view)
{
    // Ends an edit in progress before its view goes away.
    if (QWidget* focused = focusWidget())
        focused->clearFocus();
    const QPoint topLeft = geometry().topLeft();
    // Only the shown pane counts towards the window's size, so the window fits each pane.
    for (int i = 0; i < panes->count(); ++i) {
        QWidget* page = panes->widget(i);
        // The stack's size hint counts a page with the Ignored policy as zero. With pages of 400
        // by 300 and 500 by 600, showing the first gives 400 by 300 instead of the larger size.
        const QSizePolicy::Policy policy = page == view ? QSizePolicy::Preferred : QSizePolicy::Ignored;
        page->setSizePolicy(policy, policy);
    }
    panes->setCurrentWidget(view);
    // Drops the cached sizes and lays out at once; otherwise sizeHint() below could still answer
    // for the previous pane.
    layout()->invalidate();
    layout()->activate();
    // Takes the larger value in each direction: a hint of 400 by 250 with a minimum of 450 by 200
    // gives 450 by 250.
    setGeometry(QRect(topLeft, sizeHint().expandedTo(minimumSizeHint())));
}

// Opens a chooser for files or folders and returns without waiting for the answer, so the caller
// can still adjust it. The result code and the paths go to the member function didEnd, which has
// to check the code itself, as it is called with the result whatever that is.
QFileDialog* VKPreferencesController::openChooser(const QString& title, const QString& startFolder,
                                                  const QString& prompt, bool folders,
                                                  void (VKPreferencesController::*didEnd)(int, const QStringList&))
{
    QFileDialog* chooser = PreferenceSheets::openChooser(
        this, title, startFolder, prompt, folders ? PreferenceSheets::Choose::Folders : PreferenceSheets::Choose::Files,
        [this, didEnd](int result, const QStringList& paths) { (this->*didEnd)(result, paths); });
    sheet = chooser;
    return chooser;
}

void VKPreferencesController::addImageApplicationAction()
{
    QFileDialog* chooser = openChooser(text("VKChooseApplicationTitle"), QStringLiteral("/usr/share/applications/"),
                                       text("VKChooseApplicationButton"), false,
                                       &VKPreferencesController::addImageApplicationSheetDidEnd);
    // Set on a chooser that is already open, which works because openChooser() does not block. The
    // filter only narrows what is listed; addImageApplication() decides what is accepted.
    chooser->setNameFilter(text("VKApplicationFilesFilter"));
}

void VKPreferencesController::addImageApplicationSheetDidEnd(int returnCode, const QStringList& files)
{
    if (returnCode != QDialog::Accepted)
        return;
    // The table is not touched here: each successful addition changes the default, and the model
    // reloads from it.
    for (const QString& file : files)
        VKImageApplications::addImageApplication(file);
}

bool VKPreferencesController::tableViewDeleteSelected(ZBEditableTableView* table)
{
    // Only the applications table is edited this way; for another table the answer is false and
    // nothing is removed.
    if (table != imageApplicationsTableView)
        return false;
    QList<int> rows;
    // selectedRows() gives one index for each fully selected row, so no row is listed twice.
    for (const QModelIndex& index : table->selectionModel()->selectedRows())
        rows.append(index.row());
    return imageApplicationsModel->removeEntries(rows);
}

void VKPreferencesController::setHomeLocationAction()
{
    // The stored folder may be in "~" form, which is expanded to give the chooser a real path to
    // start in.
    const QString start = StandardFolders::expandTilde(UserDefaults::standardUserDefaults().stringForKey(kHomeFolderKey));
    openChooser(text("VKChooseDefaultFolderButton"), start, text("VKChooseDefaultFolder"), true,
                &VKPreferencesController::selectDefaultFolderSheetDidEnd);
}

void VKPreferencesController::selectDefaultFolderSheetDidEnd(int returnCode, const QStringList& folders)
{
    // An accepted chooser with no path is ignored as well, since first() must not be called on an
    // empty list.
    if (returnCode != QDialog::Accepted || folders.isEmpty())
        return;
    UserDefaults::standardUserDefaults().setObject(folders.first(), kHomeFolderKey);
}

void VKPreferencesController::addExcludedFolderAction()
{
    openChooser(text("VKPrefPrivacyLabel"), StandardFolders::home(), text("VKChooseExcludedFolder"), true,
                &VKPreferencesController::addExcludedFolderSheetDidEnd);
}

void VKPreferencesController::addExcludedFolderSheetDidEnd(int returnCode, const QStringList& folders)
{
    if (returnCode != QDialog::Accepted)
        return;
    // Folders listed already are skipped one by one, so the rest of a multiple choice is still
    // added.
    for (const QString& folder : folders)
        VKIndexPrivacy::addExcludedFolder(folder);
}

void VKPreferencesController::removeExcludedFolderAction()
{
    // The row numbers are used as positions in storedFolders(), so the view must show the stored
    // entries in their stored order. With nothing selected the default is not written.
    QList<int> rows;
    for (const QModelIndex& index : excludedFoldersView->selectionModel()->selectedRows())
        rows.append(index.row());
    VKIndexPrivacy::removeExcludedFolders(rows);
}

void VKPreferencesController::rebuildSpotlightIndexAfterConfirmingAction()
{
    auto* alert = new QMessageBox(this);
    alert->setIcon(QMessageBox::Critical);
    // Shows the localized text as it stands, so a "<" in it is not read as markup.
    alert->setTextFormat(Qt::PlainText);
    alert->setText(text("VKConfirmRebuildSpotlightIndexTitle"));
    alert->setInformativeText(text("VKConfirmRebuildSpotlightIndexComments"));
    QPushButton* rebuild = alert->addButton(text("VKConfirmRebuildSpotlightIndexOK"), QMessageBox::AcceptRole);
    alert->addButton(text("VKCancel"), QMessageBox::RejectRole);
    // Return confirms the rebuild; Escape goes to the button with the reject role.
    alert->setDefaultButton(rebuild);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    // Compares the clicked button because the result code of a message box with custom buttons
    // does not tell which role was chosen. The alert is still valid here: deletion on close is
    // deferred until control returns to the event loop.
    connect(alert, &QMessageBox::finished, this, [this, alert, rebuild] {
        confirmRebuildSpotlightIndexSheetDidEnd(alert->clickedButton() == rebuild);
    });
    sheet = alert;
    PreferenceSheets::openSheet(alert);
}

void VKPreferencesController::confirmRebuildSpotlightIndexSheetDidEnd(bool confirmed)
{
    // Cancelling or dismissing the alert leaves the index untouched.
    if (confirmed)
        zibUtils::rebuildAllSpotlightDBs();
}

#include "moc_VKPreferencesController.cpp"
