// The browser window's menu bar (one per window, as Linux desktops show them): the application's
// actions, going about the search, the panes, and help. Items are enabled as the window validates
// them, each time their menu opens.

#include "app/VKBrowserWindowController.h"

#include "app/AppTexts.h"
#include "app/VKAppDelegate.h"
#include "app/VKServerManager.h"

#include <QAction>
#include <QApplication>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>

// Builds the whole bar in one pass. Items appear in the order of the add calls, so moving a call
// moves its item.
void VKBrowserWindowController::setupMenus()
{
    QMenuBar* bar = menuBar();
    // The slot's type is left open so that both member functions of the window and captureless
    // lambdas fit. The action belongs to its menu; it is returned for the one item that needs a
    // further connection.
    const auto add = [this](QMenu* menu, const char* key, const QKeySequence& shortcut, auto slot, Action validation) {
        QAction* action = menu->addAction(appText(key));
        action->setShortcut(shortcut);
        // The window is the context object, so the connection ends with it, for lambdas as well.
        connect(action, &QAction::triggered, this, slot);
        // Action::Other means no validation: such an item stays enabled. For the rest,
        // validateAction is asked just before the menu shows, and its answer holds until the menu
        // is opened again.
        if (validation != Action::Other)
            connect(menu, &QMenu::aboutToShow, action, [this, action, validation] { action->setEnabled(validateAction(validation)); });
        return action;
    };

    QMenu* file = bar->addMenu(appText("VKMenuFile"));
    // The lambdas that reach the application delegate test gAppDelegate when triggered, not when
    // the menu is built, so an item does nothing while there is no delegate.
    add(file, "VKMenuNewWindow", QKeySequence::New, [] { if (gAppDelegate) gAppDelegate->newBrowserAction(); }, Action::Other);
    QAction* networkWindow = add(file, "VKMenuNewNetworkWindow", QKeySequence(),
                                 [] { if (gAppDelegate) gAppDelegate->newBrowserOnNetworkServerAction(); }, Action::Other);
    // This item depends on the server manager instead of validateAction. Asking remoteServer() is
    // more than a look: when the user chose no server, the first one found is kept from then on.
    connect(file, &QMenu::aboutToShow, networkWindow,
            [networkWindow] { networkWindow->setEnabled(gAppDelegate && gAppDelegate->servers().remoteServer()); });
    add(file, "VKMenuOpenImage", QKeySequence(Qt::CTRL | Qt::Key_O), &VKBrowserWindowController::openImageAction, Action::OpenImage);
    // Shares the validation of the item above, so a change to the rule for Action::OpenImage
    // affects both items.
    add(file, "VKMenuEditTags", QKeySequence(Qt::CTRL | Qt::Key_T), &VKBrowserWindowController::editTagsForSelectedFilesAction,
        Action::OpenImage);
    file->addSeparator();
    add(file, "VKMenuRestoreMetadata", QKeySequence(), [] { if (gAppDelegate) gAppDelegate->restoreMetadataAction(); }, Action::Other);
    add(file, "VKMenuPreferences", QKeySequence::Preferences, [] { if (gAppDelegate) gAppDelegate->preferencesAction(); },
        Action::Other);
    file->addSeparator();
    // Closes this window alone, through its close event.
    add(file, "VKMenuCloseWindow", QKeySequence::Close, &QWidget::close, Action::Other);
    // Quitting asks each window to close, so a window that refuses its close event keeps the
    // program running; QApplication::quit() would not go through the windows this way.
    add(file, "VKMenuQuit", QKeySequence::Quit, [] { QApplication::closeAllWindows(); }, Action::Other);

    QMenu* go = bar->addMenu(appText("VKMenuGo"));
    add(go, "VKMenuBack", QKeySequence::Back, &VKBrowserWindowController::backAction, Action::Back);
    add(go, "VKMenuForward", QKeySequence::Forward, &VKBrowserWindowController::forwardAction, Action::Forward);
    add(go, "VKMenuEnclosingFolder", QKeySequence(Qt::ALT | Qt::Key_Up), &VKBrowserWindowController::parentFolderAction,
        Action::ParentFolder);
    add(go, "VKMenuHome", QKeySequence(Qt::ALT | Qt::Key_Home), &VKBrowserWindowController::homeAction, Action::Home);
    go->addSeparator();
    // Refresh has no validation, unlike the other items of this menu.
    add(go, "VKMenuRefresh", QKeySequence::Refresh, &VKBrowserWindowController::refreshAction, Action::Other);

    QMenu* view = bar->addMenu(appText("VKMenuView"));
    add(view, "VKMenuFilters", QKeySequence(Qt::CTRL | Qt::Key_1), &VKBrowserWindowController::filtersViewAction, Action::Other);
    add(view, "VKMenuSelection", QKeySequence(Qt::CTRL | Qt::Key_2), &VKBrowserWindowController::selectionsViewAction, Action::Other);
    add(view, "VKMenuFullScreen", QKeySequence::FullScreen, &VKBrowserWindowController::fullscreenAction, Action::Other);

    QMenu* help = bar->addMenu(appText("VKMenuHelp"));
    add(help, "VKMenuAbout", QKeySequence(), [] { if (gAppDelegate) gAppDelegate->aboutAction(); }, Action::Other);
}
